// The log writer's throughput in records a second, and the close wait with
// 10,000 events queued (WM_QUIT behind them), as a station's stop meets it.

#include "eventlog/LogRecord.h"
#include "eventlog/LogWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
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

const auto Folder = std::filesystem::temp_directory_path() / "kalvo-bench-log";

// One writer's surroundings: a fresh log folder, a clock and a published channel.
struct WriterBench {
    WriterBench()
    {
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        channel.Publish(1);
    }
    ~WriterBench() { std::filesystem::remove_all(Folder); }
    void Queue(int events)
    {
        for (int i = 0; i < events; ++i)
            channel.Post(WM_LOG_EVENT, Silence(clock.Now()));
    }
    // The writer's body as the worker thread runs it, with its usual one-second pause.
    void Run()
    {
        LogWriter w(
            LogWriterOptions{(Folder / "kalvorec").string(), std::chrono::milliseconds(1000), LogKeys::Defaults()},
            clock, channel, running);
        w.ThreadSaveLogExecute();
    }

    ManualClock clock{EncodeDateTime(2026, 12, 12, 10, 0, 0)};
    LogChannel channel;
    std::atomic<bool> running{true};
};

// Posts `events` silences and WM_QUIT to a running writer, then times until it
// has written them all and ended.
void BM_CloseWithEventsQueued(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<WriterBench>();
        std::thread writer([&] { bench->Run(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // past its start record
        bench->Queue(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        bench->channel.Post(WM_QUIT);
        while (bench->running.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        writer.join();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseWithEventsQueued)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Records written a second when the queue is full: all of them queued before
// the writer starts, WM_QUIT last.
void BM_WriterThroughput(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<WriterBench>();
        bench->Queue(static_cast<int>(state.range(0)));
        bench->channel.Post(WM_QUIT);
        state.ResumeTiming();
        bench->Run();
        state.PauseTiming();
        bench.reset(); // the folder's removal is not the writer's
        state.ResumeTiming();
    }
    state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterThroughput)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
