#include "eventlog/LevelsFile.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace kalvo {
namespace {

LevelSecond Second(std::int64_t endMs, double lufs)
{
    LevelSecond s;
    s.EndUniversalMs = endMs;
    s.Momentary = lufs;
    s.ShortTerm = lufs - 0.5;
    s.SamplePeak = {lufs + 3, NoLoudness};
    s.TruePeak = {lufs + 3.4, -120.25};
    s.Pieces.fill(lufs);
    s.Pieces[9] = NoLoudness;
    return s;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class LevelsFileTest : public ::testing::Test {
protected:
    std::string Base() const { return dir.Folder() + "kalvorec"; }
    const TDateTime day = EncodeDateTime(2026, 12, 13);
    std::string Path() const { return LevelsFileName(Base(), day); }
    test::TempDir dir;
};

TEST_F(LevelsFileTest, WhatIsWrittenReadsBackToTheHundredth)
{
    std::vector<std::string> said;
    {
        LevelsWriter writer(Base(), [&](const std::string& line) { said.push_back(line); });
        writer.Post(Second(1'765'000'001'000, -23.456), day);
        writer.Post(Second(1'765'000'002'000, NoLoudness), day);
    }
    EXPECT_EQ(Path(), dir.Folder() + "kalvorec 13.12.2026.levels");
    EXPECT_EQ(std::filesystem::file_size(Path()), LevelsHeaderSize + 2 * LevelsRecordSize);
    const LevelsReadResult r = ReadLevelsFile(Path());
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Seconds.size(), 2u);
    const LevelSecond& s = r.Seconds[0];
    EXPECT_EQ(s.EndUniversalMs, 1'765'000'001'000);
    EXPECT_NEAR(s.Momentary, -23.46, 1e-9);
    EXPECT_NEAR(s.ShortTerm, -23.96, 1e-9);
    EXPECT_NEAR(s.SamplePeak[0], -20.46, 1e-9);
    EXPECT_EQ(s.SamplePeak[1], NoLoudness);
    EXPECT_NEAR(s.TruePeak[1], -120.25, 1e-9);
    EXPECT_NEAR(s.Pieces[0], -23.46, 1e-9);
    EXPECT_EQ(s.Pieces[9], NoLoudness);
    EXPECT_EQ(r.Seconds[1].Momentary, NoLoudness);
    EXPECT_TRUE(said.empty());
}

// A crash can leave a torn last record: it is skipped, and the next writer
// pads it to a whole record before it appends, so what follows stays readable.
TEST_F(LevelsFileTest, ATornTailIsSkippedAndWhatComesAfterItStaysAligned)
{
    {
        LevelsWriter writer(Base(), nullptr);
        writer.Post(Second(1000, -20), day);
        writer.Post(Second(2000, -21), day);
    }
    const auto third = EncodeLevelSecond(Second(3000, -22));
    std::ofstream(Path(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(third.data()), 20);
    LevelsReadResult r = ReadLevelsFile(Path());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Seconds.size(), 2u);
    EXPECT_EQ(r.Skipped, 1u);
    {
        LevelsWriter writer(Base(), nullptr);
        writer.Post(Second(4000, -24), day);
    }
    r = ReadLevelsFile(Path());
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Seconds.size(), 3u);
    EXPECT_EQ(r.Seconds[2].EndUniversalMs, 4000);
    EXPECT_EQ(r.Skipped, 1u) << "the padded record, and nothing after it";
}

TEST_F(LevelsFileTest, SecondsGoToTheirDaysFiles)
{
    {
        LevelsWriter writer(Base(), nullptr);
        writer.Post(Second(1000, -20), day);
        writer.Post(Second(2000, -20), day + 1);
        writer.Post(Second(3000, -20), day + 1);
    }
    EXPECT_EQ(ReadLevelsFile(Path()).Seconds.size(), 1u);
    EXPECT_EQ(ReadLevelsFile(LevelsFileName(Base(), day + 1)).Seconds.size(), 2u);
}

TEST_F(LevelsFileTest, AFileOfAnotherKindIsLeftAsItIsAndSaidOnce)
{
    std::ofstream(Path()) << "someone else's notes\n";
    std::vector<std::string> said;
    {
        LevelsWriter writer(Base(), [&](const std::string& line) { said.push_back(line); });
        writer.Post(Second(1000, -20), day);
        writer.Post(Second(2000, -20), day);
    }
    EXPECT_EQ(Bytes(Path()), "someone else's notes\n");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(Path()), std::string::npos) << said[0];
}

// D114: on a full disk a day's file that could not be opened stayed unopened
// for the rest of the day, and a write that kept failing was said once a
// second (50 lines in 50 s). Each second tries again; a trouble is said once
// while it lasts and its end once. A full disk is played by a file size limit.
TEST_F(LevelsFileTest, AFailingFileIsTriedAgainEachSecondAndItsTroubleSaidOnceAndItsEnd)
{
    std::mutex m;
    std::vector<std::string> said;
    const auto journal = [&](const std::string& line) {
        std::lock_guard lock(m);
        said.push_back(line);
    };
    const auto lines = [&] {
        std::lock_guard lock(m);
        return said;
    };
    {
        // Not to be opened: a folder where the file goes, taken away later.
        std::filesystem::create_directory(Path());
        LevelsWriter writer(Base(), journal);
        writer.Post(Second(1000, -20), day);
        writer.WaitWritten();
        std::filesystem::remove(Path());
        writer.Post(Second(3000, -21), day);
        writer.WaitWritten();
        ASSERT_EQ(lines().size(), 2u);

        // No room for a second more: five seconds fail, said once.
        struct rlimit was {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = was;
        full.rlim_cur = std::filesystem::file_size(Path());
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        for (int s = 4; s <= 8; ++s)
            writer.Post(Second(s * 1000, -22), day);
        writer.WaitWritten();
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, previous);
        ASSERT_EQ(lines().size(), 3u);
        writer.Post(Second(9000, -23), day);
    }
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u) << ::testing::PrintToString(all);
    EXPECT_NE(all[0].find("не записываются"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("снова записываются"), std::string::npos) << all[1];
    EXPECT_NE(all[2].find("Ошибка записи уровней"), std::string::npos) << all[2];
    EXPECT_NE(all[3].find("снова записываются"), std::string::npos) << all[3];
    const LevelsReadResult r = ReadLevelsFile(Path());
    ASSERT_TRUE(r.Ok) << r.Error;
    std::vector<std::int64_t> ends;
    for (const LevelSecond& s : r.Seconds)
        ends.push_back(s.EndUniversalMs);
    EXPECT_EQ(ends, (std::vector<std::int64_t>{3000, 9000})) << "each second that could be written";
}

TEST_F(LevelsFileTest, WhatIsNoLevelsFileIsRefusedSayingWhy)
{
    std::ofstream(dir.Folder() + "notes.levels") << "some text that is long enough";
    auto header = LevelsHeader();
    header[4] = 2; // version 2
    std::ofstream(dir.Folder() + "v2.levels", std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    ASSERT_EQ(::mkfifo((dir.Folder() + "fifo.levels").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* said;
    } cases[] = {
        {dir.Folder() + "missing.levels", "Cannot open"},
        {dir.Folder(), "not a regular file"},
        {dir.Folder() + "fifo.levels", "not a regular file"},
        {dir.Folder() + "notes.levels", "is not a levels file"},
        {dir.Folder() + "v2.levels", "version 2"},
    };
    for (const auto& c : cases) {
        const LevelsReadResult r = ReadLevelsFile(c.path);
        EXPECT_FALSE(r.Ok) << c.path;
        EXPECT_NE(r.Error.find(c.said), std::string::npos) << r.Error;
    }
}

} // namespace
} // namespace kalvo
