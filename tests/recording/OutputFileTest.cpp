#include "tests/recording/PipelineFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace kalvo {
namespace {

using test::FileNames;
using test::ReadBytes;
using test::ScanMp3;

class OutputFailureTest : public test::PipelineFixture {
protected:
    OutputFailureTest() { settings.SaveFiles = true; }
};

// Each output fault for a few seconds, then gone: every file holds whole
// frames, and the audio in the files plus the audio said to be lost is the
// audio supplied. A backlog past its limit was once dropped whole.
enum class OutputFault { Deleted, CannotOpen, FullThenFreed, FullPastTheLimit };

class OutputFaultTest : public test::PipelineFixture, public ::testing::WithParamInterface<OutputFault> {
protected:
    OutputFaultTest() { settings.SaveFiles = true; }

    // A file size limit makes writes fail as a full disk does.
    void Full(bool on)
    {
        if (on)
            full.emplace(100);
        else
            full.reset();
    }
    std::optional<test::FileSizeLimit> full;
};

TEST_P(OutputFaultTest, FilesHoldWholeFramesAndWhatIsMissingIsSaid)
{
    const auto blocker = dir.Path() / "blocker";
    const TDateTime start = EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400;
    StartAt(start);
    FeedSeconds(2);
    switch (GetParam()) {
    case OutputFault::Deleted:
        std::filesystem::remove_all(dir.Path());
        FeedSeconds(4);
        break;
    case OutputFault::CannotOpen:
        output.CloseOutputFile();
        {
            std::ofstream(blocker) << "x";
        }
        pipeline.SetOutputFolder(blocker.string() + "/");
        FeedSeconds(4);
        std::filesystem::remove(blocker);
        break;
    case OutputFault::FullThenFreed:
        Full(true);
        FeedSeconds(4);
        Full(false);
        break;
    case OutputFault::FullPastTheLimit:
        output.Limit = 40000; // about 2.5 s of MP3
        Full(true);
        FeedSeconds(4);
        Full(false);
        break;
    }
    FeedSeconds(2);
    pipeline.EncoderFinish();

    // D59: the file opened after the outage begins with audio older than its
    // name: its tag says when that audio was captured. Worked out from the
    // first file alone: the audio frames it holds, then LAME's delay (576) and
    // the decoder's (529), from the run's first sample at the start.
    if (GetParam() == OutputFault::CannotOpen) {
        std::vector<std::filesystem::path> files;
        for (const auto& folder : {dir.Path(), blocker})
            if (std::filesystem::is_directory(folder))
                for (const auto& name : FileNames(folder))
                    if (name.size() > 4 && name.substr(name.size() - 4) == ".mp3")
                        files.push_back(folder / name);
        ASSERT_EQ(files.size(), 2u);
        const auto first = ScanMp3(ReadBytes(files[0]));
        ASSERT_TRUE(first.InfoTag);
        const double seconds = (static_cast<double>(first.Bitrates.size()) * 1152 - 1105) / 44100;
        const TDateTime expected = start + seconds / 86400;
        const DateTimeParts e = DecodeDateTime(expected);
        char text[40];
        std::snprintf(text, sizeof text, "2024-05-01T%02d:%02d:%02d.%03d+00:00", e.Hour, e.Minute, e.Second,
                      e.Millisecond);
        EXPECT_EQ(test::FfprobeTag(files[1], "KALVO_START"), text) << "the audio of " << files[1];
    }

    double inFilesMs = 0;
    for (const auto& folder : {dir.Path(), blocker}) {
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& name : FileNames(folder)) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".mp3")
                continue;
            const auto bytes = ReadBytes(folder / name);
            EXPECT_TRUE(ScanMp3(bytes).WholeFramesOnly) << name;
            inFilesMs += ScanMp3(bytes).Bitrates.size() * 1152 * 1000.0 / 44100;
        }
    }
    // A deleted file takes its audio with them, but for the frames still
    // pending when it went (up to 4 frames and a chunk), which the next file holds.
    const double suppliedMs = GetParam() == OutputFault::Deleted ? 6000 + 100 : 8000;
    const double lostMs = static_cast<double>(pipeline.AudioLostMs());
    EXPECT_NEAR(inFilesMs + lostMs, suppliedMs, 3 * 26.2 + 30) << "in files " << inFilesMs << ", lost " << lostMs;
    if (GetParam() == OutputFault::FullPastTheLimit) {
        EXPECT_GT(lostMs, 1000) << "the oldest audio went, the newest stayed";
        EXPECT_LT(lostMs, 3000);
        const auto drops = std::count_if(journal.begin(), journal.end(), [](const std::string& l) {
            return l.find("мс звука: записать их некуда") != std::string::npos;
        });
        EXPECT_GE(drops, 1) << "each drop is said with its length";
        // D56: and written to the day's log as gaps, in the time of the audio they held:
        // the oldest of the outage (from 2 s on), never the newest, kept.
        double gapsMs = 0;
        for (const LogMessage& m : TakeLog()) {
            if (!m.Event || m.Event->Code != EventCaptureLost)
                continue;
            const double endMs = (m.Event->Time - start) * MsPerDay;
            const double lengthMs = m.Event->Duration * MsPerDay;
            gapsMs += lengthMs;
            EXPECT_GE(endMs - lengthMs, 2000 - 200) << "a gap before the outage";
            EXPECT_LE(endMs, 6000 - 2000) << "a gap over the newest audio, which was kept";
        }
        EXPECT_NEAR(gapsMs, lostMs, 1.0 * drops) << "every drop is in the log with its length";
    } else {
        EXPECT_EQ(lostMs, 0) << "nothing lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, OutputFaultTest,
                         ::testing::Values(OutputFault::Deleted, OutputFault::CannotOpen, OutputFault::FullThenFreed,
                                           OutputFault::FullPastTheLimit));

TEST_F(OutputFailureTest, AFileThatCannotBeOpenedIsSaidOnceAndItsAudioWaitsForTheNextFile)
{
    // A plain file where the folder should be: no open can succeed, even as root.
    const auto blocker = dir.Path() / "blocker";
    {
        std::ofstream(blocker) << "x";
    }
    pipeline.SetOutputFolder(blocker.string() + "/");
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(3);
    ASSERT_EQ(journal.size(), 1u) << "said once, not every buffer";
    EXPECT_EQ(journal[0].rfind("Ошибка открытия файла " + blocker.string() + "/01.05.2024 12_00_01.mp3", 0), 0u)
        << journal[0];
    std::filesystem::remove(blocker);
    FeedSeconds(2);
    pipeline.EncoderFinish();
    const auto names = FileNames(blocker);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "01.05.2024 12_00_04.mp3");
    EXPECT_EQ(journal.back(), "Запись в файлы снова идёт: " + names[0]) << "D118: the end of the failures said";
    const auto scan = ScanMp3(ReadBytes(blocker / names[0]));
    EXPECT_TRUE(scan.StartsWithHeader);
    EXPECT_TRUE(scan.WholeFramesOnly);
    EXPECT_NEAR(double(scan.Bitrates.size()), 5 * 44100 / 1152.0, 3);
}

// D122: splits that fall while a full disk holds the audio back. Each stream
// that began then gets a file of its own, named as it would have been, with
// its own head, so each decodes alone to exactly its audio and checks clean.
// The files written after such an outage once held every stream of it, with
// an empty Info frame and each split's padding and lead inside.
TEST_F(OutputFailureTest, StreamsThatBeganWhileTheDiskWasFullGetFilesOfTheirOwn)
{
    settings.RemoveDc = false;
    settings.EvenHours = false;
    settings.Interval = "00:00:02"; // splits as buffers 2, 4, 6 and 8 arrive
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(2, 440, 12000);
    {
        const test::FileSizeLimit full(100); // the open file's head cannot be written either
        FeedSeconds(5, 440, 12000);
    }
    FeedSeconds(3, 440, 12000);
    pipeline.EncoderFinish();

    const auto names = FileNames(dir.Path());
    for (const auto& name : names)
        EXPECT_EQ(test::Mp3valProblems(dir.Path() / name), "") << name;
    // Streams of two buffers that began during the outage: whole files of their own.
    struct Stream {
        const char* name;
        const char* start;
    };
    for (const Stream& s : {Stream{"01.05.2024 12_00_04.mp3", "2024-05-01T12:00:03.300+00:00"},
                            Stream{"01.05.2024 12_00_06.mp3", "2024-05-01T12:00:05.300+00:00"}}) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(std::find(names.begin(), names.end(), s.name), names.end()) << ::testing::PrintToString(names);
        EXPECT_EQ(test::DecodeWithProgram("mpg123", dir.Path() / s.name).size(), 2u * 2 * 44100);
        EXPECT_EQ(test::DecodeWithProgram("ffmpeg", dir.Path() / s.name).size(), 2u * 2 * 44100);
        EXPECT_EQ(test::FfprobeTag(dir.Path() / s.name, "KALVO_START"), s.start);
    }
    // No audio is missing or doubled: the files' decoded audio is all that was fed, but for
    // the padding of the one that began inside a stream, which has no head to cut it.
    std::size_t samples = 0;
    for (const auto& name : names)
        samples += test::DecodeWithProgram("mpg123", dir.Path() / name).size() / 2;
    EXPECT_GE(samples, 10u * 44100);
    EXPECT_LE(samples, 10u * 44100 + 2 * 1152);
    EXPECT_EQ(pipeline.AudioLostMs(), 0u);
    EXPECT_EQ(closed.size(), names.size()) << "each file told closed once its head is written";
}

// D112: a new file's name is told (for the run's note) before the file is
// made, so a kill never leaves a file that no note names; a taken name is never
// told, so a note never names someone else's file.
TEST_F(OutputFailureTest, ANewFilesNameIsToldBeforeItIsMadeAndATakenNameNever)
{
    settings.SaveFiles = true;
    const std::string taken = dir.Folder() + "01.05.2024 12_00_01.mp3";
    std::ofstream(taken) << "someone's";
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(2);
    pipeline.EncoderFinish();
    const std::string made = dir.Folder() + "01.05.2024 12_00_01 (2).mp3";
    EXPECT_EQ(creating, (std::vector<std::pair<std::string, bool>>{{made, false}}));
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(ReadBytes(taken).size(), 9u);
}

TEST_F(OutputFailureTest, AVanishedFolderIsMadeAgainAndNothingIsLost)
{
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    settings.EvenHours = true;
    FeedSeconds(2);
    std::filesystem::remove_all(dir.Path()); // the folder goes away under an open file
    FeedSeconds(2);
    pipeline.EncoderFinish();
    ASSERT_TRUE(std::filesystem::exists(dir.Path()));
    const auto names = FileNames(dir.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(journal.front(), "01.05.2024 12_00_01.mp3");
    EXPECT_NE(journal[1].find("удалён во время записи"), std::string::npos) << journal[1];
    EXPECT_EQ(journal.back(), "Запись в файлы снова идёт: " + names[0]);
    const auto scan = ScanMp3(ReadBytes(dir.Path() / names[0]));
    EXPECT_TRUE(scan.StartsWithHeader);
    EXPECT_TRUE(scan.WholeFramesOnly);
}

TEST_F(OutputFailureTest, AFullFileKeepsWholeFramesAndTheRestGoesToTheNextFile)
{
    // A file size limit makes writes fail as a full disk does.
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(2);
    const auto firstName = journal.at(0);
    const auto firstSize = ReadBytes(dir.Path() / firstName).size();
    ASSERT_GT(firstSize, 0u);

    {
        const test::FileSizeLimit full(100);
        FeedSeconds(3); // the open file and each new one tried after it take no whole frame
    }
    FeedSeconds(2);
    pipeline.EncoderFinish();

    const auto failures = std::count_if(journal.begin(), journal.end(), [](const std::string& l) {
        return l.find("Ошибка записи") != std::string::npos;
    });
    EXPECT_EQ(failures, 1) << "said once, not every buffer";
    EXPECT_EQ(FileNames(dir.Path()).size(), 2u) << "a failed try leaves no empty file behind";
    std::size_t total = 0;
    for (const auto& name : FileNames(dir.Path())) {
        const auto bytes = ReadBytes(dir.Path() / name);
        const auto scan = ScanMp3(bytes);
        EXPECT_TRUE(scan.StartsWithHeader) << name;
        EXPECT_TRUE(scan.WholeFramesOnly) << name << ": no frame torn between the files";
        total += scan.Bitrates.size();
    }
    // Seven seconds less at most one pending chunk, plus the flush: no frame lost.
    EXPECT_NEAR(double(total), 7 * 44100 / 1152.0, 3);
}

// D118: with 3 MB freed and 5 MB waiting, a full disk took nothing for over a
// minute: each file's write failed partway and was cut back to nothing. What
// fits is kept, the oldest audio first, and the end of the failures is said.
// Room for about 1.5 s of MP3 a file is played by a file size limit.
TEST_F(OutputFailureTest, WhatFitsIsWrittenOldestFirstWhileTheRestWaits)
{
    settings.RemoveDc = false;
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(1, 440, 12000);
    output.CloseOutputFile(); // the room to come is smaller than what waits
    output.Limit = 1u << 20;
    std::size_t whileFull = 0;
    {
        const test::FileSizeLimit room(25000);
        FeedSeconds(3, 440, 12000); // each second a file takes what fits
        for (const auto& name : FileNames(dir.Path()))
            whileFull += ReadBytes(dir.Path() / name).size();
    }
    FeedSeconds(1, 440, 12000);
    pipeline.EncoderFinish();

    EXPECT_GT(whileFull, 16000u + 2 * 20000u) << "files took what fit while the rest waited";
    EXPECT_EQ(pipeline.AudioLostMs(), 0u);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& l) { return l.starts_with("Запись в файлы снова идёт: "); }),
              1);
    // The files hold the five seconds, each a whole one, each beginning where
    // the one before it ended (its tag's time: when its first audio was captured).
    double seconds = 0;
    std::string lastStart;
    const auto names = FileNames(dir.Path());
    EXPECT_GE(names.size(), 3u);
    for (const auto& name : names) {
        const auto bytes = ReadBytes(dir.Path() / name);
        const auto scan = ScanMp3(bytes);
        EXPECT_TRUE(scan.WholeFramesOnly) << name;
        seconds += scan.Bitrates.size() * 1152 / 44100.0;
        const std::string start = test::FfprobeTag(dir.Path() / name, "KALVO_START");
        EXPECT_GT(start, lastStart) << name;
        lastStart = start;
    }
    EXPECT_NEAR(seconds, 5.0, 0.2);
}

} // namespace
} // namespace kalvo
