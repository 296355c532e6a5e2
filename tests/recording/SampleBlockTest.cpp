#include "tests/recording/PipelineFixture.h"
#include "recording/SampleBlock.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

using test::Constant;

TEST(SampleBlock, DbToAmplitudeTable)
{
    const struct {
        int db;
        int amplitude;
    } cases[] = {{0, 32768}, {-1, 29192}, {-6, 16384}, {-10, 10321}, {-60, 32},
                 {-90, 1},   {-91, 0},    {-96, 0},    {-12, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(DbToAmplitude(c.db), c.amplitude) << c.db;
    EXPECT_EQ(MsToFrames(100), 4410);
    EXPECT_EQ(MsToFrames(1), 44);
    EXPECT_EQ(MsToFrames(1000), 44100);
}

TEST(SampleBlock, ElapsedTextShowsWholeSecondsPastADayAndPast2GiB)
{
    EXPECT_EQ(ElapsedText(176400), "0:00:01");
    EXPECT_EQ(ElapsedText(176400LL * 59), "0:00:59");
    EXPECT_EQ(ElapsedText(176400LL * (3 * 3600 + 5 * 60 + 9)), "3:05:09");
    EXPECT_EQ(ElapsedText(176400LL * (7 * 3600 + 30 * 60)), "7:30:00"); // past 2^31 bytes
    EXPECT_EQ(ElapsedText(176400LL * 30 * 3600), "30:00:00");
}

TEST(SampleBlock, FirstBufferSubtractsItsOwnMeanAndShowsTheOffsets)
{
    RecordingState s;
    auto pcm = Constant(44100, 100, -50);
    EXPECT_EQ(RemoveDcOffset(s, pcm.data(), 44100), "L= 100    R= -50");
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t v) { return v == 0; }));
}

TEST(SampleBlock, DcEstimateIsTheMeanOfUpTo101BufferMeans)
{
    RecordingState s;
    // Buffer k (from 1) has mean 10 * k on the left and -k on the right.
    auto feed = [&](int k) {
        auto pcm = Constant(44100, static_cast<std::int16_t>(10 * k), static_cast<std::int16_t>(-k));
        RemoveDcOffset(s, pcm.data(), 44100);
    };
    feed(1);
    EXPECT_EQ(s.DcOffsetLeft, 10);
    feed(2);
    EXPECT_EQ(s.DcOffsetLeft, 15);  // (10 + 20) / 2
    EXPECT_EQ(s.DcOffsetRight, -1); // (-1 - 2) / 2 truncated toward zero
    for (int k = 3; k <= 101; ++k)
        feed(k);
    EXPECT_EQ(s.DcOffsetLeft, 510); // mean of 10..1010
    EXPECT_EQ(s.DcHistoryCount, 100);
    feed(102);
    EXPECT_EQ(s.DcOffsetLeft, 520); // buffer 1 has fallen off: mean of 20..1020
}

// A wrap would turn a loud sample into a full-scale click of the other sign.
TEST(SampleBlock, SubtractionClampsToTheSampleRange)
{
    RecordingState s;
    auto pcm = Constant(44100, -1000, 1000);
    pcm[0] = 32767;  // minus a negative offset: above the range
    pcm[1] = -32768; // minus a positive offset: below it
    pcm[2] = 30000;
    RemoveDcOffset(s, pcm.data(), 44100);
    ASSERT_LT(s.DcOffsetLeft, 0);
    ASSERT_GT(s.DcOffsetRight, 0);
    EXPECT_EQ(pcm[0], 32767);
    EXPECT_EQ(pcm[1], -32768);
    EXPECT_EQ(pcm[2], 30000 - s.DcOffsetLeft) << "within range nothing changes but the offset";
}

TEST(SampleBlock, FullScaleNegativeIsAPeakOf32768AndLoudAt0dB)
{
    RecordingState s;
    s.SilenceThreshold = DbToAmplitude(0);
    s.SilenceMinFrames = 10;
    auto pcm = Constant(44100, 0, 0);
    pcm[2 * 20000 + 1] = -32768; // right channel, segment 2
    int reports = 0;
    std::uint64_t reported = 0;
    std::int64_t backAt = -1;
    SegmentPeaksAndSilence(s, pcm.data(), 44100, true, [&](std::uint64_t n, std::int64_t at) {
        ++reports;
        reported = n;
        backAt = at;
    });
    EXPECT_EQ(backAt, 20000) << "where the sound came back";
    EXPECT_EQ(s.SegmentPeaks[1][2], 32768);
    EXPECT_EQ(s.SegmentPeaks[0][2], 0);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reported, 20000u);
    EXPECT_EQ(s.SilentFrames, 44097u - 20001u); // the last three frames are not counted
}

TEST(SampleBlock, SegmentsAreFifthsAndOddBuffersNeverMakeASixth)
{
    const struct {
        std::int64_t frames;
        std::int64_t loudFrame;
        int segment;
    } cases[] = {{44100, 8819, 0}, {44100, 8820, 1}, {44100, 44096, 4}, {44104, 44100, 4}, {9, 5, 4}, {4, 0, 0}};
    for (const auto& c : cases) {
        RecordingState s;
        auto pcm = Constant(c.frames, 0, 0);
        pcm[2 * c.loudFrame] = 1234;
        SegmentPeaksAndSilence(s, pcm.data(), c.frames, false, [](std::uint64_t, std::int64_t) {});
        EXPECT_EQ(s.SegmentPeaks[0][c.segment], 1234) << c.frames << " " << c.loudFrame;
    }
    RecordingState tiny;
    std::int16_t three[6] = {5, 5, 5, 5, 5, 5};
    SegmentPeaksAndSilence(tiny, three, 3, true, [](std::uint64_t, std::int64_t) {}); // nothing to look at
    EXPECT_EQ(tiny.SegmentPeaks[0][0], 0);
}

TEST(SampleBlock, HoldMarksStayFor20BuffersAndFallOnThe21st)
{
    RecordingState s;
    auto setPeaks = [&](std::int32_t left, std::int32_t right) {
        for (int k = 0; k < 5; ++k) {
            s.SegmentPeaks[0][k] = left + k;
            s.SegmentPeaks[1][k] = right + k;
        }
    };
    setPeaks(20000, 10000);
    UpdateHoldMarks(s);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.PeakHold[0][k], 20000 + k); // each mark takes its peak, then the rest follow
    setPeaks(100, 50);
    for (int i = 1; i <= 20; ++i) {
        UpdateHoldMarks(s);
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(s.PeakHold[0][k], 20004) << "buffer " << i;
            ASSERT_EQ(s.PeakHold[1][k], 10004) << "buffer " << i;
        }
    }
    UpdateHoldMarks(s); // the 21st quiet buffer
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(s.PeakHold[0][k], 100 + k);
        EXPECT_EQ(s.PeakHold[1][k], 50 + k);
    }
}

TEST(SampleBlock, ANewPeakInOneChannelRestartsTheCountdownForBoth)
{
    RecordingState s;
    s.SegmentPeaks[0][4] = 20000;
    s.SegmentPeaks[1][4] = 20000;
    UpdateHoldMarks(s);
    for (int i = 0; i < 15; ++i) {
        s.SegmentPeaks[0][4] = 0;
        s.SegmentPeaks[1][4] = 0;
        UpdateHoldMarks(s);
    }
    s.SegmentPeaks[1][4] = 25000; // right only
    UpdateHoldMarks(s);
    s.SegmentPeaks[1][4] = 0;
    for (int i = 0; i < 20; ++i)
        UpdateHoldMarks(s);
    EXPECT_EQ(s.PeakHold[0][4], 20000); // left held by the right channel's new peak
    UpdateHoldMarks(s);
    EXPECT_EQ(s.PeakHold[0][4], 0);
}

// Silence as the pipeline reports it: journal line and log event.
class SilenceTest : public test::PipelineFixture {
protected:
    void SetUp() override
    {
        settings.SilenceLevelDb = -60; // threshold 32
        settings.SilenceMinMs = 100;   // 4410 frames
        settings.RemoveDc = false;     // constant test signals would become silence
        StartAt(EncodeDateTime(2006, 3, 14, 10, 15, 41));
    }
    // A buffer that is silent for its first `silent` frames and loud after.
    static std::vector<std::int16_t> SilentThenLoud(std::int64_t frames, std::int64_t silent)
    {
        auto pcm = Constant(frames, 1000, -1000);
        for (std::int64_t i = 0; i < silent; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = 31;
        return pcm;
    }
};

TEST_F(SilenceTest, ExactlyTheMinimumIsNotReportedOneFrameMoreIs)
{
    Feed(Constant(44100, 1000, 1000));
    Feed(SilentThenLoud(44100, 4410));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(TakeLog().empty());
    Feed(SilentThenLoud(44100, 4411));
    ASSERT_EQ(journal.size(), 1u);
    // 4411 frames are 100 ms
    EXPECT_EQ(journal[0], "14.03.2006 10:15:44  Сигнал меньше -60 dB, длина пауза 0.100");
    auto taken = TakeLog();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Message, WM_LOG_EVENT);
    EXPECT_EQ(taken[0].LParam, 0);
    EXPECT_EQ(taken[0].Event->Code, EventSilence);
    EXPECT_EQ(taken[0].Event->Level, 60);
    const double time = taken[0].Event->Time; // packed fields: read by value
    const double duration = taken[0].Event->Duration;
    // D84: dated where the sound came back, 39,689 frames (900 ms) before the buffer arrived.
    EXPECT_EQ(ToMs(time), ToMs(clock.Now()) - 900);
    EXPECT_DOUBLE_EQ(duration, 100 / MsPerDay);
}

TEST_F(SilenceTest, SilenceOverSeveralBuffersIsReportedOnceWithItsWholeLength)
{
    Feed(Constant(44100, 1000, 1000));
    Feed(SilentThenLoud(44100, 44100)); // 44097 counted
    Feed(SilentThenLoud(44100, 44100));
    EXPECT_TRUE(journal.empty());
    Feed(SilentThenLoud(44100, 22050));
    ASSERT_EQ(journal.size(), 1u);
    // 44097 + 44097 + 22050 = 110244 frames = 2499.9 ms: the last three frames of each buffer
    // are not looked at
    EXPECT_NE(journal[0].find("длина пауза 2.499"), std::string::npos) << journal[0];
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(SilenceTest, SwitchingTheDetectorOffFreezesTheCount)
{
    Feed(Constant(44100, 1000, 1000));
    Feed(SilentThenLoud(44100, 44100));
    const auto frozen = state.SilentFrames;
    settings.DetectSilence = false;
    Feed(Constant(44100, 1000, 1000)); // loud, but nobody is listening
    EXPECT_EQ(state.SilentFrames, frozen);
    EXPECT_TRUE(journal.empty());
    settings.DetectSilence = true;
    Feed(SilentThenLoud(44100, 100));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(state.SilentFrames, 0u);
    EXPECT_NE(journal[0].find("длина пауза 1.002"), std::string::npos) << journal[0];
}

// A silence still running at Stop was once reported by the next recording,
// with the old length and the new time.
TEST_F(SilenceTest, ASilenceRunningAtStopIsReportedThenAndTheNextRecordingStartsAfresh)
{
    Feed(Constant(44100, 1000, 1000));
    Feed(SilentThenLoud(44100, 44100));
    ASSERT_TRUE(journal.empty());
    pipeline.ReportRunningSilence();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("длина пауза 0.999"), std::string::npos) << journal[0];
    EXPECT_EQ(TakeLog().size(), 1u);
    pipeline.ReportRunningSilence(); // nothing is running any more
    EXPECT_EQ(journal.size(), 1u);

    Feed(SilentThenLoud(44100, 44100)); // silent up to a new Stop, too short to report
    ASSERT_EQ(pipeline.PrepareRecording(), RecordingPipeline::StartResult::Started);
    EXPECT_EQ(state.SilentFrames, 0u) << "each recording's detector starts afresh";
}

// Silences of a day or more were once journaled as 0.000 and logged with Duration 0.
TEST_F(SilenceTest, ASilenceOfADayOrMoreKeepsItsLength)
{
    state.SilentFrames = 44100ull * 3600 * 25; // 25 hours, as after a long quiet weekend
    Feed(Constant(44100, 1000, 1000));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("длина пауза 25:00:00.000"), std::string::npos) << journal[0];
    auto taken = TakeLog();
    ASSERT_EQ(taken.size(), 1u);
    const double duration = taken[0].Event->Duration;
    EXPECT_DOUBLE_EQ(duration, 25.0 / 24);
}

TEST_F(SilenceTest, AtMinus91dBNothingIsEverSilent)
{
    settings.SilenceLevelDb = -91;
    Feed(Constant(44100, 0, 0));
    Feed(Constant(44100, 1000, 1000));
    EXPECT_EQ(state.SilentFrames, 0u);
    EXPECT_TRUE(journal.empty());
}

TEST_F(SilenceTest, ALostEventIsFreedWhenTheWriterIsGone)
{
    log.Close();
    Feed(Constant(44100, 1000, 1000));
    Feed(SilentThenLoud(44100, 10000)); // reported in the journal; the refused event is freed
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(SilenceTest, EachBufferUpdatesTheDisplaysAndStartsTheMeter)
{
    settings.RemoveDc = true;
    Feed(Constant(44100, 7, -3));
    EXPECT_EQ(pipeline.PanelDcText(), "L= 7    R= -3");
    EXPECT_EQ(pipeline.Panel1Text(), "0:00:01");
    EXPECT_EQ(meterStarts, 1);
    settings.RemoveDc = false;
    Feed(Constant(44100, 9, 9));
    EXPECT_EQ(pipeline.PanelDcText(), "L= 7    R= -3"); // keeps its last text
    EXPECT_EQ(pipeline.Panel1Text(), "0:00:02");
}

TEST_F(SilenceTest, ABufferAfterCaptureStoppedIsIgnored)
{
    pipeline.Capturing = [] { return false; };
    Feed(Constant(44100, 0, 0));
    EXPECT_EQ(pipeline.Panel1Text(), "00:00:00");
    EXPECT_EQ(meterStarts, 0);
}

} // namespace
} // namespace kalvo
