// The buffer handler of a whole recorder session, as the capture component
// calls it, with no hooks and with all five hooks set (each a shell that
// appends a line to a file), while
// a file closes every five seconds and a silence comes and goes every six: the
// hooks run off this thread, so the handler's time must not change.

#include "capture/FakeCaptureService.h"
#include "session/RecorderSession.h"
#include "session/StationListeners.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace {

using namespace kalvo;

std::vector<std::int16_t> Second(bool loud)
{
    std::vector<std::int16_t> pcm(44100 * 2, 0);
    if (loud)
        for (int i = 0; i < 44100; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(6000 *
                                                                    std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
    return pcm;
}

void BM_BufferHandler(benchmark::State& state)
{
    const bool hooks = state.range(0) != 0;
    const auto folder = std::filesystem::temp_directory_path() / "kalvo-hooks-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SettingsStore store((folder / "none.ini").string());
    Parametrs params = LoadParametrs(store, "kalvorec\\", folder.string() + "/");
    if (hooks) {
        for (auto* command : {&params.OnFileClosed, &params.OnSilenceStart, &params.OnSilenceEnd, &params.OnCaptureLost,
                              &params.OnCaptureBack})
            *command = "/bin/sh -c \"echo run >> '" + (folder / "runs").string() + "'\"";
        params.SilenceAlarmSeconds = 1;
    }
    ManualClock clock(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    FakeCaptureService capture;
    std::uint64_t journaled = 0;
    {
        StationListeners station(params, clock, StationListeners::HookLines::Printed);
        RecorderSession session(params, clock, capture,
                                SessionOptions{(folder / "kalvorec").string(), std::chrono::milliseconds(1000)});
        const auto journal = session.Events.JournalLine.Add([&](const std::string&) { ++journaled; });
        station.Attach(session);
        session.SetEvenHour(false);
        session.SetInterval("00:00:05");
        session.SetDcRemoval(false);
        session.SetDeletion(false);
        session.SetOutputFolder(folder.string() + "/");
        session.Record(); // the fake device captures from here on; buffers are handed in below
        const auto loud = Second(true), quiet = Second(false);
        std::vector<std::int16_t> buffer;
        std::int64_t n = 0;
        for (auto _ : state) {
            buffer = (n++ % 6) < 3 ? loud : quiet;
            clock.AdvanceMs(1000);
            std::int32_t size = static_cast<std::int32_t>(buffer.size() * 2);
            session.AudioIn1BufferFilled(buffer.data(), size);
        }
        session.Stop();
    } // the hooks still running are waited for here, outside the timing
    state.counters["journal_lines"] = static_cast<double>(journaled);
    std::ifstream runs(folder / "runs");
    state.counters["hook_runs"] = static_cast<double>(
        std::count(std::istreambuf_iterator<char>(runs), std::istreambuf_iterator<char>(), '\n'));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BufferHandler)->Arg(0)->Arg(1)->ArgName("hooks")->Unit(benchmark::kMillisecond)->MinTime(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
