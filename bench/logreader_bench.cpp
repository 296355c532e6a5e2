// Reading an event log of 1,000,000 records (about three years of a busy
// detector) into the viewer's lines.

#include "eventlog/LogReader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace kalvo;

// Returns the path only after the stream's destructor has flushed and closed the file; the caller
// deletes it.
std::string MakeLog(int records)
{
    const auto file = std::filesystem::temp_directory_path() / "kalvo-bench-1M.log";
    std::ofstream out(file, std::ios::binary);
    const auto keys = LogKeys::Defaults();
    for (int i = 0; i < records; ++i) {
        LogRecord r;
        r.Marker = keys.RecordMarker;
        r.Code = i % 50 == 0 ? EventStart : EventSilence;
        r.Level = 60;
        // Times count in days, so records lie 86.4 seconds apart and a million of them span 1000
        // days.
        r.Time = EncodeDateTime(2024, 1, 1) + i / 1000.0;
        // Lengths cycle from 800 to 5799 ms, stored as fractions of a day.
        r.Duration = (800 + i % 5000) / MsPerDay;
        ManualClock clock(EncodeDateTime(2024, 1, 1, 0, 0, i % 60));
        // Encrypts the record in place, so every field must be set before this call.
        EnCryptRecord(&r, LogRecordSize, keys, clock);
        out.write(reinterpret_cast<const char*>(&r), LogRecordSize);
    }
    return file.string();
}

void BM_ReadMillionRecords(benchmark::State& state)
{
    // Built before the loop, so writing and encrypting stay out of the timing.
    const auto file = MakeLog(1'000'000);
    const auto keys = LogKeys::Defaults();
    for (auto _ : state) {
        auto result = ReadLogFile(file, keys);
        benchmark::DoNotOptimize(result.Lines.data());
        if (result.Lines.size() != 1'000'000)
            state.SkipWithError("records lost");
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReadMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
