/*
 * Writes log records to a temporary file and checks the text lines and counts that ReadLogFile
 * gives for it. Records are enciphered in blocks of 20 bytes, and the reader takes the file block
 * by block with the default keys. A block that does not decipher is counted in Skipped and the
 * reading goes on, while a path that cannot be read as a regular file clears Ok and sets Error.
 * LogLine, which words a single record, is tested without a file.
 */
#include "tests/LogFiles.h"
#include "eventlog/LogReader.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace kalvo {
namespace {

using test::Enciphered;

LogRecord Record(std::uint8_t code, TDateTime t, int level = 0, double duration = 0)
{
    return test::MakeLogRecord(code, t, level, duration);
}

class LogReaderTest : public ::testing::Test {
protected:
    // Each call replaces the same file, so a test can read twice. The stream is a temporary that
    // closes at the end of its statement, so the bytes are on file before the path is returned.
    std::string Write(const std::vector<std::uint8_t>& bytes)
    {
        const auto file = (dir.Path() / "kalvorec 03.02.2024.log").string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    LogReadResult Read(const std::vector<std::uint8_t>& bytes)
    {
        return ReadLogFile(Write(bytes), LogKeys::Defaults());
    }
    test::TempDir dir;
    const TDateTime t = EncodeDateTime(2024, 2, 3, 14, 5, 9);
};

TEST_F(LogReaderTest, EachCodeHasItsLine)
{
    // Durations are fractions of a day, so 5250 / MsPerDay prints as 5.250 seconds. 37230400 ms is
    // 10:20:30.400, and 25.0 / 24 shows that hours run past 24 instead of turning into days. The
    // minus sign is part of the text, hence "-0 dB" for level 0. A code without a text of its own,
    // such as 7, still gives its date and time.
    const struct {
        LogRecord record;
        const char* line;
    } cases[] = {
        {Record(0, t), "03.02.2024  14:05:09  Запуск программы"},
        {Record(1, t), "03.02.2024  14:05:09  Выход из программы"},
        {Record(2, t, 60, 5250 / MsPerDay), "03.02.2024  14:05:09  Сигнал меньше -60 dB, длина промежутка 5.250  "},
        {Record(2, t, 96, 0), "03.02.2024  14:05:09  Сигнал меньше -96 dB, длина промежутка 0.000  "},
        {Record(2, t, 0, 37230400 / MsPerDay),
         "03.02.2024  14:05:09  Сигнал меньше -0 dB, длина промежутка 10:20:30.400  "},
        {Record(2, t, 60, 25.0 / 24), "03.02.2024  14:05:09  Сигнал меньше -60 dB, длина промежутка 25:00:00.000  "},
        {Record(3, t, 0, 12100 / MsPerDay), "03.02.2024  14:05:09  Пропуск записи, длина промежутка 12.100  "},
        {Record(4, t), "03.02.2024  14:05:09  Устройство записи снова работает"},
        {Record(7, t), "03.02.2024  14:05:09  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogLine(c.record), c.line);
}

TEST_F(LogReaderTest, AnEmptyFileGivesNoLines)
{
    const auto read = Read({});
    EXPECT_TRUE(read.Ok);
    EXPECT_TRUE(read.Lines.empty());
}

TEST_F(LogReaderTest, ATrailingPieceIsIgnoredAndADamagedRecordLeftOut)
{
    auto bytes = Enciphered({Record(0, t), Record(7, t), Record(1, t)});
    bytes[20] ^= 0x01; // the marker of the middle record
    bytes.push_back(0x55);
    const auto read = Read(bytes); // 61 bytes
    EXPECT_EQ(read.Lines, (std::vector<std::string>{"03.02.2024  14:05:09  Запуск программы",
                                                    "03.02.2024  14:05:09  Выход из программы"}));
    // Only the damaged record counts as skipped; the single byte after the 60 bytes of records is
    // not counted.
    EXPECT_EQ(read.Skipped, 1u);

    const auto two = Read(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 41));
    EXPECT_EQ(two.Lines.size(), 1u); // 41 bytes: two records, the second damaged, and one byte
}

TEST_F(LogReaderTest, AFileOfAnotherKindGivesAnEmptyListing)
{
    std::vector<std::uint8_t> text(4000, 'a');
    const auto read = Read(text);
    EXPECT_TRUE(read.Ok);
    EXPECT_TRUE(read.Lines.empty());
    // 4000 bytes make 200 whole records, none of which deciphers. That is no error: Ok stays true
    // and the listing is empty.
    EXPECT_EQ(read.Skipped, 200u);
}

TEST_F(LogReaderTest, RecordsCutByTheReadBlockAreJoined)
{
    // 70001 records are 1,400,020 bytes. Losing the record that lies across a block boundary would
    // lower the count, and the different last record shows that the reading stays aligned to the
    // end.
    std::vector<LogRecord> records(70001, Record(0, t)); // more than one read block
    records.back() = Record(1, t);
    const auto read = Read(Enciphered(records));
    ASSERT_EQ(read.Lines.size(), 70001u);
    EXPECT_EQ(read.Lines.back(), "03.02.2024  14:05:09  Выход из программы");
}

TEST_F(LogReaderTest, AMissingFileOrAFolderIsAnError)
{
    const auto missing = ReadLogFile((dir.Path() / "none.log").string(), LogKeys::Defaults());
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Error.find("none.log"), std::string::npos);
    // A folder exists and may even open, so it needs its own refusal apart from the missing file.
    EXPECT_FALSE(ReadLogFile(dir.Path().string(), LogKeys::Defaults()).Ok);
}

// /dev/zero never ended and a FIFO could hang in open: only regular files are read.
TEST_F(LogReaderTest, WhatIsNoRegularFileIsRefusedAtOnce)
{
    // Nobody writes to this FIFO, so a blocking open would wait for ever; the kind of file has to
    // be found out without one.
    const std::string fifo = (dir.Path() / "pipe.log").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        const auto result = ReadLogFile(path, LogKeys::Defaults());
        EXPECT_FALSE(result.Ok) << path;
        EXPECT_NE(result.Error.find("is not a regular file"), std::string::npos) << result.Error;
    }
}

TEST_F(LogReaderTest, TheDialogFolderDropsItsTrailingSeparatorExceptAtTheRoot)
{
    EXPECT_EQ(LogDialogFolder("/var/log/kalvo/"), "/var/log/kalvo");
    EXPECT_EQ(LogDialogFolder("/var/log/kalvo"), "/var/log/kalvo");
    // Dropping the separator here would leave an empty path, so the root keeps it.
    EXPECT_EQ(LogDialogFolder("/"), "/");
}

} // namespace
} // namespace kalvo
