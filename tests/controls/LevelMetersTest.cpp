/*
 * Checks where levels land in the two meter boxes, what a tick paints, and how the timer steps
 * through a buffer. The tests write peaks, holds and the silence threshold into a MeterReadings
 * that the meters look at. A tick paints the segment at MeterPosition for both channels and moves
 * on by one. EnableTimer starts again from the first segment, and Stop ends the ticking and clears
 * the boxes. Colours are read back from each box's picture.
 */
#include "controls/LevelMeters.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kalvo;

namespace {

const QColor Black(0, 0, 0), Yellow(255, 255, 0), Lime(0, 255, 0), Red(255, 0, 0);

TEST(LevelMetersRows, LevelsLandOnTheirRowsOfA385RowBox)
{
    // Decibels below full scale lose their fraction: 3277 is 19.9995 dB down and counts as 19. The
    // rows match 385 * dB / 96 rounded up, so 6 dB gives 24.06 and row 25. Zero and negative
    // amplitudes count as 96 dB, one row past the last, which is 384.
    const struct {
        std::int32_t amplitude;
        int db;
        int row;
    } cases[] = {
        {32768, 0, 0}, {32767, 0, 0}, {16384, 6, 25}, {3277, 19, 77},
        {32, 60, 241}, {1, 90, 361},  {0, 96, 385},   {-7, 96, 385},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AmplitudeToDb(c.amplitude), c.db) << c.amplitude;
        EXPECT_EQ(LevelRow(c.amplitude, 385), c.row) << c.amplitude;
    }
}

class LevelMetersTest : public ::testing::Test {
protected:
    // Gives all segments of both channels the same levels, so a test need not care which segment
    // is painted, and goes back to the first one.
    void SetLevels(std::int32_t peak, std::int32_t hold, std::int32_t threshold)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < MeterSegments; ++s) {
                state.SegmentPeaks[ch][s] = peak;
                state.PeakHold[ch][s] = hold;
            }
        state.SilenceThreshold = threshold;
        meters.MeterPosition = 0;
    }

    // The colour of each row in the middle column of a box.
    static std::vector<QColor> Rows(TMeterBox* box)
    {
        std::vector<QColor> rows;
        for (int y = 0; y < box->height(); ++y)
            rows.push_back(box->Picture().pixelColor(8, y));
        return rows;
    }

    QColor Window() const { return meters.palette().color(QPalette::Window); }

    // Declared before the meters, which are built on it and must see the changes the tests make
    // later.
    MeterReadings state;
    TLevelMeters meters{state};
};

TEST_F(LevelMetersTest, FullScaleMovesTheHoldMarkOffTheTopRow)
{
    // Full scale belongs on row 0, but the two-row hold mark is expected on rows 1 and 2, with the
    // bar from row 3 down.
    SetLevels(32768, 32768, 0);
    meters.TimerPLevelTimer();
    for (TMeterBox* box : {meters.WaveL, meters.WaveR}) {
        const auto rows = Rows(box);
        EXPECT_EQ(rows[0], Black);
        EXPECT_EQ(rows[1], Yellow);
        EXPECT_EQ(rows[2], Yellow);
        for (int y = 3; y < 384; ++y)
            ASSERT_EQ(rows[y], Lime) << y;
        EXPECT_EQ(rows[384], Window()) << "the last row keeps what it showed";
        EXPECT_EQ(box->Picture().pixelColor(0, 100), Window()) << "edge columns are never painted";
        EXPECT_EQ(box->Picture().pixelColor(15, 100), Window());
    }
}

TEST_F(LevelMetersTest, SilenceBlacksTheBoxButItsLastRow)
{
    SetLevels(0, 0, 0);
    meters.TimerPLevelTimer();
    const auto rows = Rows(meters.WaveL);
    for (int y = 0; y < 384; ++y)
        ASSERT_EQ(rows[y], Black) << y;
    EXPECT_EQ(rows[384], Lime);
}

TEST_F(LevelMetersTest, ThresholdMarkSitsOnItsRowInBothBoxesOrBelowSight)
{
    // 16384 is 6 dB down and puts the hold mark at row 25; 32 is 60 dB down and puts the two-row
    // red mark at 241 and 242.
    SetLevels(16384, 16384, 32); // -60 dB
    meters.TimerPLevelTimer();
    for (TMeterBox* box : {meters.WaveL, meters.WaveR}) {
        const auto rows = Rows(box);
        EXPECT_EQ(rows[25], Yellow);
        EXPECT_EQ(rows[28], Lime);
        EXPECT_EQ(rows[240], Lime);
        EXPECT_EQ(rows[241], Red);
        EXPECT_EQ(rows[242], Red);
        EXPECT_EQ(rows[243], Lime);
    }

    SetLevels(16384, 16384, 0); // -96 dB: row 385, outside the box
    // Wipes the first picture, so any red found below can come from this tick alone.
    meters.Clear();
    meters.TimerPLevelTimer();
    for (TMeterBox* box : {meters.WaveL, meters.WaveR})
        for (const QColor& c : Rows(box))
            ASSERT_NE(c, Red);
}

TEST_F(LevelMetersTest, EachChannelShowsItsOwnSegment)
{
    SetLevels(0, 0, 0);
    // Channel 0 alone has a level, and in segment 2 alone, so a mix-up of channels or segments
    // would show at row 25.
    state.SegmentPeaks[0][2] = 16384;
    state.PeakHold[0][2] = 16384;
    meters.MeterPosition = 2;
    meters.TimerPLevelTimer();
    EXPECT_EQ(Rows(meters.WaveL)[25], Yellow);
    EXPECT_EQ(Rows(meters.WaveR)[25], Black);
    EXPECT_EQ(meters.MeterPosition, 3);
}

TEST_F(LevelMetersTest, TimerTicksFiveTimesPerBufferThenStops)
{
    SetLevels(16384, 16384, 32);
    meters.EnableTimer();
    // Five ticks of 190 ms take 950 ms, just under a second.
    EXPECT_EQ(meters.TimerPLevel->interval(), 190);
    // The wait runs the event loop, without which the timer would not fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !meters.TimerPLevel->isActive(); }, 5000));
    EXPECT_EQ(meters.MeterPosition, 5);
    meters.TimerPLevelTimer(); // a stray tick past the fifth paints nothing
    EXPECT_EQ(meters.MeterPosition, 5);
    meters.EnableTimer(); // the next buffer is shown from its first segment
    EXPECT_EQ(meters.MeterPosition, 0);
    EXPECT_TRUE(meters.TimerPLevel->isActive());
}

TEST_F(LevelMetersTest, StopHaltsTheTimerAndClearsBothBoxes)
{
    SetLevels(16384, 16384, 32);
    // Paints a picture first, so that there is something for Stop to clear.
    meters.TimerPLevelTimer();
    meters.EnableTimer();
    meters.Stop();
    EXPECT_FALSE(meters.TimerPLevel->isActive());
    for (TMeterBox* box : {meters.WaveL, meters.WaveR})
        for (const QColor& c : Rows(box))
            ASSERT_EQ(c, Window());
}

} // namespace
