// The log writer's throughput in records a second, and the close wait with
// 10,000 events queued (WM_QUIT behind them), as a station's stop meets it.

#include "LogRecord.h"
#include "LogWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using namespace kalvo;

std::unique_ptr<LogEvent> Silence(TDateTime t)
{
    auto e = std::make_unique<LogEvent>();
    e->Code = EventSilence;
    e->Level = 60;
    e->Time = t;
    e->Duration = 1500 / MsPerDay;
    return e;
}

// Posts `events` silences and WM_QUIT to a running writer (its usual one-second
// pause between wake-ups), then times until it has written them all and ended.
void BM_CloseWithEventsQueued(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / "kalvo-bench-log";
    const int events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ManualClock clock(EncodeDateTime(2026, 12, 12, 10, 0, 0));
        LogChannel channel;
        channel.Publish(1);
        std::atomic<bool> running{true};
        std::thread writer([&] {
            LogWriter w(LogWriterOptions{(folder / "kalvorec").string(), std::chrono::milliseconds(1000),
                                         LogKeys::Defaults()},
                        clock, channel, running);
            w.ThreadSaveLogExecute();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // past its start record
        for (int i = 0; i < events; ++i)
            channel.Post(WM_LOG_EVENT, Silence(clock.Now()));
        state.ResumeTiming();
        channel.Post(WM_QUIT);
        while (running.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        writer.join();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CloseWithEventsQueued)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Records written a second when the queue is full: all of them queued before
// the writer starts, WM_QUIT last.
void BM_WriterThroughput(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / "kalvo-bench-log";
    const int events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ManualClock clock(EncodeDateTime(2026, 12, 12, 10, 0, 0));
        LogChannel channel;
        channel.Publish(1);
        for (int i = 0; i < events; ++i)
            channel.Post(WM_LOG_EVENT, Silence(clock.Now()));
        channel.Post(WM_QUIT);
        std::atomic<bool> running{true};
        state.ResumeTiming();
        LogWriter w(LogWriterOptions{(folder / "kalvorec").string(), std::chrono::milliseconds(1000),
                                     LogKeys::Defaults()},
                    clock, channel, running);
        w.ThreadSaveLogExecute();
    }
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(events) * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriterThroughput)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
