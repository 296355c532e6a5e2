/*
 * Reads an encrypted event log in large blocks and turns its records into lines of text.
 * ScanLogRecords does the reading and decrypting and hands each good record to a callback;
 * ScanLogFile puts LogLine in between to deliver text, and ReadLogFile collects that text into a
 * list. The callbacks run during the call, in file order, so a caller of the scans may already
 * have received records when an error is returned.
 */
#include "eventlog/LogReader.h"

#include "common/ClockState.h"
#include "common/FileDescriptor.h"
#include "common/Translation.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

constexpr std::size_t BlockRecords = 65536; // 1.25 MiB a read

} // namespace

std::string LogLine(const LogRecord& record)
{
    const double time = record.Time, duration = record.Duration;
    std::string line = FormatDateParts(DecodeDateTime(time), "  ", true);
    line += "  ";
    switch (record.Code) {
    case EventStart: line += Tr("LogReader", "Запуск программы"); break;
    case EventExit: line += Tr("LogReader", "Выход из программы"); break;
    case EventSilence:
        // Level holds the threshold without its sign, and the text supplies the minus: 40 is shown
        // as -40 dB.
        line += Fill(Tr("LogReader", "Сигнал меньше -%1 dB, длина промежутка %2  "),
                     {std::to_string(record.Level), LengthText(duration)});
        break;
    // D31: a capture gap with its length, and the device back.
    case EventCaptureLost:
        // D112: level 1 or 2: nothing recorded between two runs, the last one ended cleanly or was cut off.
        if (record.Level == 1)
            line += Fill(Tr("LogReader", "Пропуск записи между запусками, длина промежутка %1 (прошлый запуск "
                                         "закончился штатно)  "),
                         {LengthText(duration)});
        else if (record.Level == 2)
            line += Fill(Tr("LogReader", "Пропуск записи между запусками, длина промежутка %1 (прошлый запуск "
                                         "прервался)  "),
                         {LengthText(duration)});
        else
            line += Fill(Tr("LogReader", "Пропуск записи, длина промежутка %1  "), {LengthText(duration)});
        break;
    case EventCaptureBack: line += Tr("LogReader", "Устройство записи снова работает"); break;
    // D70: the day is as far back from the record's time as its length says.
    case EventRecordingsDeleted:
        // A record of time 46010.5 with duration 3 names day 46007; here Level is the number of
        // files.
        line += Fill(Tr("LogReader", "Удалены записи за %1, файлов %2"),
                     {FormatDateText(time - duration), std::to_string(record.Level)});
        break;
    case EventClock: {
        // D123: a damaged record's error (negative, huge, not a number) is no time: 0.
        const double us = duration * 86400.0 * 1e6;
        // Duration is in days, so half a second comes out as 500000 microseconds; adding 0.5
        // rounds to the nearest. The limit of 1e15, some 31 years, also keeps the cast within
        // int64_t.
        const std::int64_t error = std::isfinite(us) && us >= 0 && us < 1e15 ? static_cast<std::int64_t>(us + 0.5) : 0;
        line += Fill(Tr("LogReader", "Часы %1"), {ClockStateText(record.Level == 1, error)});
        break;
    }
    // An unknown code still gives a line, with the date and time alone.
    default: break;
    }
    return line;
}

LogReadResult ScanLogFile(const std::string& path, const LogKeys& keys,
                          const std::function<void(std::string&& line)>& onLine, const std::function<void()>& progress)
{
    return ScanLogRecords(
        path, keys, [&](const LogRecord& record) { onLine(LogLine(record)); }, progress);
}

LogReadResult ScanLogRecords(const std::string& path, const LogKeys& keys,
                             const std::function<void(const LogRecord& record)>& onRecord,
                             const std::function<void()>& progress)
{
    LogReadResult result;
    // Non-blocking, so that a FIFO named by mistake is refused, not waited on.
    const RegularFile file = OpenRegularFile(path, O_RDONLY, FinalLink::Follow); // D106
    if (file.Error) {
        result.Error = Fill(TrEn("LogReader", "Cannot open %1: %2"), {path, std::strerror(file.Error)});
        return result;
    }
    if (!file) {
        // D39: /dev/zero or a FIFO would never end.
        result.Error = path + (S_ISDIR(file.Stat.st_mode) ? " is a folder, not a log file"
                                                          : " is not a regular file, not a log file");
        return result;
    }
    const int fd = file.Fd.Get();

    // A whole number of records, so a read that fills the block leaves nothing over.
    std::vector<std::uint8_t> block(BlockRecords * LogRecordSize);
    std::size_t held = 0; // bytes of a record cut by the end of the previous read
    for (;;) {
        // Reads in behind the held bytes. They are always fewer than one record, so there is room
        // left and a result of 0 can only mean the end of the file.
        const ssize_t n = ::read(fd, block.data() + held, block.size() - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.Error = Fill(TrEn("LogReader", "Cannot read %1: %2"), {path, std::strerror(errno)});
            return result;
        }
        if (n == 0)
            break;
        const std::size_t available = held + static_cast<std::size_t>(n);
        // A read may end inside a record: with records of 20 bytes, 50 available give 40 to decode
        // and 10 to hold for the next round.
        const std::size_t whole = available - available % LogRecordSize;
        for (std::size_t at = 0; at < whole; at += LogRecordSize) {
            LogRecord record;
            // Copied out because the bytes in the block need not be aligned for a LogRecord, and
            // so that decrypting leaves the block as it was read.
            std::memcpy(&record, block.data() + at, LogRecordSize);
            if (DeCryptRecord(&record, LogRecordSize, keys))
                onRecord(record);
            else
                ++result.Skipped;
        }
        held = available - whole;
        // When less than one record has arrived, source and target are the same place, which
        // memmove allows and memcpy does not.
        if (held)
            std::memmove(block.data(), block.data() + whole, held);
        // Called once per block read, not per record; an empty function is accepted.
        if (progress)
            progress();
    }
    result.Ok = true;
    return result;
}

LogReadResult ReadLogFile(const std::string& path, const LogKeys& keys, const std::function<void()>& progress)
{
    std::vector<std::string> lines;
    LogReadResult result = ScanLogFile(
        path, keys, [&](std::string&& line) { lines.push_back(std::move(line)); }, progress);
    // Lines are handed over only after a complete read, so a failed one returns its error without
    // a partial list.
    if (result.Ok)
        result.Lines = std::move(lines);
    return result;
}

std::string LogDialogFolder(const std::string& folder)
{
    std::string kept = folder;
    // "/var/log//" becomes "/var/log", while "/" stays as the root. The size is tested first, so
    // back() is never called on an empty string.
    while (kept.size() > 1 && kept.back() == '/')
        kept.pop_back();
    return kept;
}

} // namespace kalvo
