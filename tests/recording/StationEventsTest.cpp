// What the pipeline tells a station beyond the journal: a running silence once
// it has lasted SilenceAlarmSeconds, its end, and each finished file.
#include "tests/recording/PipelineFixture.h"

namespace kalvo {
namespace {

using test::Constant;

// Feeds one-second buffers of loud or silent samples into a recording and checks what comes back
// in alarms, silencesOver, closed and the journal. The constructor has the recording running
// before a test body begins, so the silence settings a test changes act on a recording under way,
// while the file test starts again after turning saving on. Silence is counted in frames of audio
// fed, so the number of buffers decides when an alarm is due.
class StationEventsTest : public test::PipelineFixture {
protected:
    StationEventsTest()
    {
        settings.SilenceAlarmSeconds = 3;
        settings.RemoveDc = false; // the loud buffers' offset would make the quiet ones loud
        clock.Set(EncodeDateTime(2006, 3, 14, 10, 15, 0));
        StartAt(clock.Now());
    }
    void Quiet(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            Feed(Constant(44100, 0, 0));
    }
};

TEST_F(StationEventsTest, ARunningSilenceIsAnnouncedOnceAfterItsTimeAndItsEndWithTheWholeLength)
{
    Feed(Constant(44100, 1000, 1000));
    Quiet(2);
    EXPECT_TRUE(alarms.empty()) << "two seconds are not yet three";
    Quiet(1);
    EXPECT_TRUE(alarms.empty()) << "44097 frames a buffer are looked at: 2999 ms";
    Quiet(1);
    ASSERT_EQ(alarms.size(), 1u) << "announced while it still runs, before the detector's report";
    // Four buffers give 4 * 44097 = 176388 frames, which at 44100 a second is 3999.7 ms, cut to
    // 3999.
    EXPECT_EQ(alarms[0], 3999u);
    EXPECT_TRUE(journal.empty());
    Quiet(4);
    EXPECT_EQ(alarms.size(), 1u) << "once per silence";
    EXPECT_TRUE(silencesOver.empty());
    Feed(Constant(44100, 1000, 1000));
    ASSERT_EQ(silencesOver.size(), 1u);
    // The end carries the whole silence, not the time since the alarm: eight buffers, 352776
    // frames, 7999 ms.
    EXPECT_EQ(silencesOver[0], 7999u);
    ASSERT_EQ(journal.size(), 1u) << "the detector's own report is unchanged";

    Quiet(4); // a second silence is announced afresh
    EXPECT_EQ(alarms.size(), 2u);
}

// D73: once it came only once, and an operator who missed it heard no more.
TEST_F(StationEventsTest, ARepeatedAlarmComesAgainEveryRepeatWhileTheSilenceLasts)
{
    settings.SilenceAlarmRepeatSeconds = 2;
    Feed(Constant(44100, 1000, 1000));
    Quiet(10);
    // The first alarm still waits for the three seconds; the repeats then follow 2000 ms apart, up
    // to the tenth buffer at 9999 ms.
    EXPECT_EQ(alarms, (std::vector<std::uint64_t>{3999, 5999, 7999, 9999}));
    Feed(Constant(44100, 1000, 1000));
    ASSERT_EQ(silencesOver.size(), 1u);
    Quiet(6);
    EXPECT_EQ(alarms.size(), 6u) << "a new silence starts the count afresh: 3999, 5999";
}

TEST_F(StationEventsTest, AShortSilenceAnnouncesNothingAndAStopEndsTheWatchWithoutAnEnd)
{
    Feed(Constant(44100, 1000, 1000));
    Quiet(2);
    Feed(Constant(44100, 1000, 1000));
    EXPECT_TRUE(alarms.empty());
    // An end is told only for a silence that was announced.
    EXPECT_TRUE(silencesOver.empty());
    EXPECT_EQ(journal.size(), 1u) << "reported by the detector all the same";

    Quiet(4);
    ASSERT_EQ(alarms.size(), 1u);
    pipeline.ReportRunningSilence();
    EXPECT_TRUE(silencesOver.empty()) << "the audio did not come back; the recording ended";
    ASSERT_EQ(pipeline.PrepareRecording(), RecordingPipeline::StartResult::Started);
    // If the announced mark outlived the new start, this silence would bring no second alarm.
    Quiet(4);
    EXPECT_EQ(alarms.size(), 2u) << "the next recording watches afresh";
}

TEST_F(StationEventsTest, WithTheDetectorOffNoSilenceIsAnnounced)
{
    Quiet(2);
    settings.DetectSilence = false;  // switched off two seconds into a silence
    // 441000 frames are ten seconds, so only the switched-off detector can hold the alarm back
    // here.
    state.SilentFrames = 10 * 44100; // a count left past the alarm's time
    Quiet(2);
    EXPECT_TRUE(alarms.empty());
    settings.DetectSilence = true;
    Quiet(1);
    EXPECT_EQ(alarms.size(), 1u) << "on again, the running silence is announced";
}

TEST_F(StationEventsTest, EachFinishedFileIsToldWithItsPathAndADeletedOneIsNot)
{
    settings.SaveFiles = true;
    settings.EvenHours = false;
    settings.Interval = "00:00:02";
    ASSERT_EQ(pipeline.PrepareRecording(), RecordingPipeline::StartResult::Started);
    // Buffers end at 10:15:01 to 10:15:05 and splits fall at :02 and :04, so files closed by a
    // split are checked as well as the last one.
    FeedSeconds(5);
    pipeline.EncoderFinish();
    const auto files = test::FileNames(dir.Path());
    ASSERT_EQ(closed.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(closed[i], dir.Folder() + files[i]);

    closed.clear();
    ASSERT_EQ(pipeline.PrepareRecording(), RecordingPipeline::StartResult::Started);
    FeedSeconds(1);
    // The file goes while it is still being recorded, so its path no longer exists when
    // EncoderFinish closes it.
    std::filesystem::remove(output.Path());
    pipeline.EncoderFinish();
    for (const auto& path : closed)
        EXPECT_TRUE(std::filesystem::exists(path)) << path << " was told but is gone";
}

} // namespace
} // namespace kalvo
