/*
 * Builds plain event log records, enciphers them with the default keys and writes them to a file.
 * The records lie end to end, LogRecordSize bytes each, with nothing before or between them.
 * Enciphering works in place on a copy of the caller's list, which stays plain.
 */
#pragma once
// Enciphered event log files made for tests and benchmarks.

#include "eventlog/LogRecord.h"

#include <fstream>
#include <string>
#include <vector>

namespace kalvo::test {

inline LogRecord MakeLogRecord(std::uint8_t code, TDateTime t, int level = 0, double duration = 0)
{
    LogRecord r;
    r.Marker = LogKeys::Defaults().RecordMarker;
    r.Code = code;
    r.Level = static_cast<std::uint8_t>(level);
    r.Time = t;
    r.Duration = duration;
    return r;
}

// Each record enciphered at its own second, so that several keys are in play.
inline std::vector<std::uint8_t> Enciphered(std::vector<LogRecord> records)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(records.size() * LogRecordSize);
    int second = 0;
    for (auto& r : records) {
        ManualClock clock(EncodeDateTime(2024, 2, 3, 12, 0, second));
        // The seconds run 0, 10, 20, 30, 40, 50 and start again, so the seventh record is
        // enciphered at the same time as the first.
        second = (second + 10) % 60;
        EnCryptRecord(&r, LogRecordSize, LogKeys::Defaults(), clock);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
        bytes.insert(bytes.end(), p, p + LogRecordSize);
    }
    return bytes;
}

inline void WriteLogFile(const std::string& path, std::vector<LogRecord> records)
{
    const std::vector<std::uint8_t> bytes = Enciphered(std::move(records));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kalvo::test
