#include "tests/recording/PipelineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kalvo {
namespace {

using test::FileNames;

class SplitTest : public test::PipelineFixture {
protected:
    SplitTest() { settings.SaveFiles = true; }
    // The files in the folder, as the journal named them.
    std::vector<std::string> Files() { return FileNames(dir.Path()); }
    void ExpectSplitAt(TDateTime t) { EXPECT_NEAR(state.NextSplitTime, t, 0.001 / 86400); }
    // Buffers then end 0.3 s past whole seconds, clear of the split times.
    void StartOffWholeSeconds(TDateTime t)
    {
        StartAt(t);
        clock.AdvanceMs(300);
    }
};

TEST_F(SplitTest, EvenHourSplitsAtTheFirstBufferInMinuteZero)
{
    StartAt(EncodeDateTime(2006, 3, 14, 9, 59, 57));
    FeedSeconds(5); // buffers end 09:59:58 ... 10:00:02
    pipeline.EncoderFinish();
    EXPECT_EQ(Files(), (std::vector<std::string>{"14.03.2006 09_59_58.mp3", "14.03.2006 10_00_00.mp3"}));
    EXPECT_EQ(journal, Files());
}

// D57: the clock changes under a time zone with summer time (Europe/Berlin in
// 2026): the hour that autumn repeats is a file of its own, an interval file
// lasts its interval of real time, and spring's missing hour names no file.
TEST_F(SplitTest, ClockChangesSplitAtEachRealHourAndKeepIntervalsTrue)
{
    const struct {
        const char* name;
        bool evenHour;
        TDateTime start;     // local, at the first offset
        std::int32_t before; // offset from UTC before the change, s
        TDateTime jumpTo;    // local, at the second offset: the same instant as the last buffer
        std::int32_t after;
        int buffersBefore, buffersAfter;
        std::vector<std::string> files;
    } cases[] = {
        {"autumn, even hours",
         true,
         EncodeDateTime(2026, 10, 25, 2, 59, 57),
         7200,
         EncodeDateTime(2026, 10, 25, 1, 59, 59),
         3600,
         2,
         2,
         {"25.10.2026 02_59_58.mp3", "25.10.2026 02_00_00.mp3"}},
        {"autumn, 5 s intervals",
         false,
         EncodeDateTime(2026, 10, 25, 2, 59, 57),
         7200,
         EncodeDateTime(2026, 10, 25, 1, 59, 59),
         3600,
         2,
         4,
         {"25.10.2026 02_59_58.mp3", "25.10.2026 02_00_02.mp3"}},
        {"spring, even hours",
         true,
         EncodeDateTime(2026, 3, 29, 1, 59, 58),
         3600,
         EncodeDateTime(2026, 3, 29, 2, 59, 59),
         7200,
         1,
         2,
         {"29.03.2026 01_59_59.mp3", "29.03.2026 03_00_00.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        pipeline.SetOutputFolder(folder.Folder());
        journal.clear();
        settings.EvenHours = c.evenHour;
        settings.Interval = c.evenHour ? EvenHourInterval : "00:00:05";
        clock.SetUtcOffset(c.before);
        StartAt(c.start);
        FeedSeconds(c.buffersBefore);
        clock.Set(c.jumpTo);
        clock.SetUtcOffset(c.after);
        FeedSeconds(c.buffersAfter);
        pipeline.EncoderFinish();
        EXPECT_EQ(journal, c.files) << "the files in the order they were opened";
        EXPECT_EQ(FileNames(folder.Path()).size(), c.files.size());
    }
}

TEST_F(SplitTest, AStartInMinuteZeroWaitsForTheNextHour)
{
    StartAt(EncodeDateTime(2006, 3, 14, 10, 0, 30));
    FeedSeconds(3);
    clock.Set(EncodeDateTime(2006, 3, 14, 10, 59, 58));
    FeedSeconds(3); // 10:59:59, 11:00:00, 11:00:01
    pipeline.EncoderFinish();
    EXPECT_EQ(Files(), (std::vector<std::string>{"14.03.2006 10_00_31.mp3", "14.03.2006 11_00_00.mp3"}));
}

// An outage across minute 0 (a device gone, a held-up handler) once left one
// file of two hours or more.
TEST_F(SplitTest, AnHourWithoutABufferInMinuteZeroSplitsAtItsFirstBuffer)
{
    const struct {
        const char* name;
        TDateTime resume;
        const char* second;
    } cases[] = {
        {"held up past minute 0", EncodeDateTime(2006, 3, 14, 11, 1, 0), "14.03.2006 11_01_01.mp3"},
        {"a day-long outage", EncodeDateTime(2006, 3, 15, 10, 59, 0), "15.03.2006 10_59_01.mp3"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        StartAt(EncodeDateTime(2006, 3, 14, 10, 58, 0));
        FeedSeconds(1);
        clock.Set(c.resume);
        FeedSeconds(2);
        pipeline.EncoderFinish();
        EXPECT_EQ(Files(), (std::vector<std::string>{"14.03.2006 10_58_01.mp3", c.second})) << c.name;
    }
}

TEST_F(SplitTest, IntervalSplitsAdvanceFromTheSeedNotFromTheBuffer)
{
    settings.EvenHours = false;
    settings.Interval = "00:30:00";
    StartAt(EncodeDateTime(2006, 3, 14, 10, 15, 0));
    ExpectSplitAt(EncodeDateTime(2006, 3, 14, 10, 45, 0));
    FeedSeconds(1);
    clock.Set(EncodeDateTime(2006, 3, 14, 10, 45, 1, 500)); // a late buffer
    FeedSeconds(1);
    ExpectSplitAt(EncodeDateTime(2006, 3, 14, 11, 15, 0));
    clock.Set(EncodeDateTime(2006, 3, 14, 11, 14, 59, 200));
    FeedSeconds(1);
    pipeline.EncoderFinish();
    EXPECT_EQ(Files(), (std::vector<std::string>{"14.03.2006 10_15_01.mp3", "14.03.2006 10_45_02.mp3",
                                                 "14.03.2006 11_15_00.mp3"}));
}

TEST_F(SplitTest, ZeroIntervalSplitsAtEveryBuffer)
{
    settings.EvenHours = false;
    settings.Interval = "00:00:00";
    StartOffWholeSeconds(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    FeedSeconds(4);
    pipeline.EncoderFinish();
    EXPECT_EQ(Files().size(), 4u);
    // The first buffer's split ends a stream that took no audio: its frames once began the first file.
    for (const auto& name : Files())
        EXPECT_EQ(test::Mp3valProblems(dir.Path() / name), "") << name;
}

// A clock synchronised after start once made one file per buffer until the
// split time caught up (3 days: 74 files in 125 buffers).
TEST_F(SplitTest, AClockJumpForwardSplitsOnceAndKeepsTheGrid)
{
    settings.EvenHours = false;
    settings.Interval = "00:00:10";
    StartOffWholeSeconds(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    FeedSeconds(1);
    clock.Set(EncodeDateTime(2006, 3, 14, 10, 0, 40)); // four intervals ahead
    for (int i = 0; i < 6; ++i) {
        const auto before = Files().size();
        FeedSeconds(1);
        EXPECT_EQ(Files().size(), before + (i == 0 ? 1 : 0)) << "buffer " << i;
    }
    ExpectSplitAt(EncodeDateTime(2006, 3, 14, 10, 0, 50));
    clock.Set(EncodeDateTime(2006, 3, 17, 10, 0, 40)); // three days on
    FeedSeconds(5);
    ExpectSplitAt(EncodeDateTime(2006, 3, 17, 10, 0, 50));
    pipeline.EncoderFinish();
    EXPECT_EQ(Files().size(), 3u);
}

// A clock set back by more than an interval once left a file running until the
// old split moment came round again.
TEST_F(SplitTest, AClockSetBackReseedsTheGridFromTheBuffer)
{
    settings.EvenHours = false;
    settings.Interval = "00:30:00";
    StartAt(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    FeedSeconds(1);
    clock.Set(EncodeDateTime(2006, 3, 12, 9, 0, 0)); // two days back
    FeedSeconds(1);
    ExpectSplitAt(EncodeDateTime(2006, 3, 12, 9, 30, 1));
    clock.Set(EncodeDateTime(2006, 3, 12, 9, 20, 0)); // back within one interval: the grid stays
    FeedSeconds(1);
    ExpectSplitAt(EncodeDateTime(2006, 3, 12, 9, 30, 1));
}

// Day fractions summed once drifted: 10:15:20, 10:15:41, 10:16:01 for 20 s.
TEST_F(SplitTest, SplitMomentsAreExactToTheMillisecond)
{
    settings.EvenHours = false;
    settings.Interval = "00:00:20";
    StartAt(EncodeDateTime(2006, 3, 14, 10, 15, 0));
    FeedSeconds(61);
    pipeline.EncoderFinish();
    EXPECT_EQ(Files(), (std::vector<std::string>{"14.03.2006 10_15_01.mp3", "14.03.2006 10_15_20.mp3",
                                                 "14.03.2006 10_15_40.mp3", "14.03.2006 10_16_00.mp3"}));
}

TEST_F(SplitTest, AnIntervalEditedDuringRecordingTakesEffectAfterTheNextSplit)
{
    settings.EvenHours = false;
    settings.Interval = "00:00:10";
    StartOffWholeSeconds(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    settings.Interval = "00:00:05";
    FeedSeconds(10); // split at 10:00:10 as set at the start; the next at 10:00:15
    ExpectSplitAt(EncodeDateTime(2006, 3, 14, 10, 0, 15));
    settings.Interval = "99:99:99"; // not valid: the 5 s in force stay
    FeedSeconds(5);
    ExpectSplitAt(EncodeDateTime(2006, 3, 14, 10, 0, 20));
}

TEST_F(SplitTest, AnInvalidIntervalRefusesTheStartBeforeTheEncoderRuns)
{
    settings.EvenHours = false;
    settings.Interval = "01:75:00";
    clock.Set(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    EXPECT_EQ(pipeline.PrepareRecording(), RecordingPipeline::StartResult::BadInterval);
    EXPECT_FALSE(encoder.IsOpen());
}

TEST_F(SplitTest, EveryNewFileAsksForDeletionWhenItIsOn)
{
    settings.EvenHours = false;
    settings.Interval = "00:00:02";
    StartOffWholeSeconds(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    FeedSeconds(4); // files at 10:00:01 and 10:00:02, 10:00:04
    auto taken = TakeLog();
    EXPECT_EQ(taken.size(), Files().size());
    for (const auto& m : taken) {
        EXPECT_EQ(m.Message, WM_ROTATE_FILES);
        ASSERT_TRUE(m.Rotate);
        EXPECT_EQ(m.Rotate->OutputFolder, dir.Folder());
        EXPECT_EQ(m.Rotate->Count, 30);
    }
    settings.DeleteOld = false;
    FeedSeconds(2);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SplitTest, ByteCountRestartsWithEachFile)
{
    StartAt(EncodeDateTime(2006, 3, 14, 9, 59, 57));
    FeedSeconds(3); // 09:59:58, 09:59:59, 10:00:00 (split)
    // The display counts up to the buffer before the file opened: 0:00:01 shows twice.
    EXPECT_EQ(pipeline.Panel1Text(), "0:00:01");
    FeedSeconds(1);
    EXPECT_EQ(pipeline.Panel1Text(), "0:00:01");
    FeedSeconds(1);
    EXPECT_EQ(pipeline.Panel1Text(), "0:00:02");
}

TEST_F(SplitTest, SavingOffWritesNothingAndCountsFromTheStart)
{
    settings.SaveFiles = false;
    StartAt(EncodeDateTime(2006, 3, 14, 9, 59, 57));
    FeedSeconds(5);
    pipeline.EncoderFinish();
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(pipeline.Panel1Text(), "0:00:05");
}

TEST_F(SplitTest, AnExistingRecordingIsNeverTruncated)
{
    {
        std::ofstream(dir.Path() / "14.03.2006 10_00_01.mp3") << "older recording";
    }
    {
        std::ofstream(dir.Path() / "14.03.2006 10_00_01 (2).mp3") << "older still";
    }
    StartAt(EncodeDateTime(2006, 3, 14, 10, 0, 0));
    FeedSeconds(2);
    pipeline.EncoderFinish();
    EXPECT_EQ(test::ReadBytes(dir.Path() / "14.03.2006 10_00_01.mp3").size(), 15u);
    EXPECT_EQ(test::ReadBytes(dir.Path() / "14.03.2006 10_00_01 (2).mp3").size(), 11u);
    EXPECT_GT(test::ReadBytes(dir.Path() / "14.03.2006 10_00_01 (3).mp3").size(), 10000u);
    EXPECT_EQ(journal, (std::vector<std::string>{"14.03.2006 10_00_01 (3).mp3"}));
}

} // namespace
} // namespace kalvo
