#include "common/Clock.h"
#include "eventlog/LevelsFile.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fstream>
#include <mutex>
#include <random>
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
        {
            const test::FileSizeLimit full(std::filesystem::file_size(Path()));
            for (int s = 4; s <= 8; ++s)
                writer.Post(Second(s * 1000, -22), day);
            writer.WaitWritten();
        }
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

// D115: the Fletcher check alone read 3 of 100,000 random records as seconds
// (306.8 LUFS, the year 1899). Random records and a record with any bit
// flipped are never read, in files with the CRC-32 and without; the CRC-32 is
// zlib's, as Python computes it; a file from before the mark still reads.
TEST_F(LevelsFileTest, ForeignAndDamagedRecordsAreNeverReadAndTheCrcIsZlibs)
{
    std::mt19937_64 random(20261214);
    std::array<std::uint8_t, LevelsRecordSize> bytes{};
    int read[2] = {0, 0};
    for (int i = 0; i < 100'000; ++i) {
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        LevelSecond s;
        read[0] += DecodeLevelSecond(bytes.data(), s, true);
        read[1] += DecodeLevelSecond(bytes.data(), s, false);
    }
    EXPECT_EQ(read[0], 0) << "with the CRC-32";
    EXPECT_EQ(read[1], 0) << "without it";

    const std::int64_t at = FirstReadingOf(day).UniversalMs() + 5000;
    for (const bool crc : {true, false}) {
        const auto record = EncodeLevelSecond(Second(at, -23.5), crc);
        LevelSecond s;
        ASSERT_TRUE(DecodeLevelSecond(record.data(), s, crc));
        EXPECT_EQ(s.EndUniversalMs, at);
        for (std::size_t bit = 0; bit < 8 * LevelsRecordSize; ++bit) {
            auto flipped = record;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            ASSERT_FALSE(DecodeLevelSecond(flipped.data(), s, crc)) << "bit " << bit << (crc ? " with" : " without");
        }
    }

    const auto record = EncodeLevelSecond(Second(at, -23.5));
    QString hex;
    for (std::size_t i = 0; i < 40; ++i)
        hex += QString::asprintf("%02x", record[i]);
    QProcess python;
    python.start("python3", {"-c", "import sys, zlib; print(zlib.crc32(bytes.fromhex(sys.argv[1])))", hex});
    ASSERT_TRUE(python.waitForFinished(10000));
    const std::uint32_t stored = std::uint32_t{record[40]} | std::uint32_t{record[41]} << 8 |
                                 std::uint32_t{record[42]} << 16 | std::uint32_t{record[43]} << 24;
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toULongLong(), stored);

    // A file from before the mark: its header's bytes 8 to 15 and its records' CRC bytes 0.
    auto header = LevelsHeader();
    std::fill(header.begin() + 8, header.end(), 0);
    const auto old = EncodeLevelSecond(Second(at, -19.0), false);
    {
        std::ofstream out(Path(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.write(reinterpret_cast<const char*>(old.data()), old.size());
    }
    {
        LevelsWriter writer(Base(), nullptr); // goes on in the file's own way
        writer.Post(Second(at + 1000, -18.0), day);
    }
    const LevelsReadResult r = ReadLevelsFile(Path());
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Seconds.size(), 2u);
    EXPECT_NEAR(r.Seconds[1].Momentary, -18.0, 1e-9);
    EXPECT_EQ(Bytes(Path()).substr(LevelsHeaderSize + LevelsRecordSize + 40, 4), std::string(4, '\0'));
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
