// The log viewer listing an event log of 1,000,000 records into its memo, as
// the operator's "Читать лог" does, in the real window (offscreen). Besides the
// time, max_stall_ms is the longest the window went without handling its
// events meanwhile: how long it would not answer the operator; listed_mb is
// how much more memory the process holds with the listing shown (its lines
// drawn) and closed_mb once the viewer has given it back.

#include "capture/FakeCaptureService.h"
#include "mixer/FakeMixerService.h"
#include "tests/LogFiles.h"
#include "window/LogListing.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace {

using namespace kalvo;

// The process's resident memory, in MiB.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string MakeLog(const QTemporaryDir& dir, int records)
{
    std::vector<LogRecord> all;
    all.reserve(records);
    for (int i = 0; i < records; ++i)
        all.push_back(test::MakeLogRecord(i % 50 == 0 ? EventStart : EventSilence,
                                          EncodeDateTime(2024, 1, 1) + i / 1000.0, 60, (800 + i % 5000) / MsPerDay));
    const std::string path = dir.path().toStdString() + "/kalvorec 01.01.2024.log";
    test::WriteLogFile(path, std::move(all));
    return path;
}

void BM_ViewerListsMillionRecords(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string log = MakeLog(dir, 1'000'000);
    SettingsStore store(dir.path().toStdString() + "/KalvoRec.ini");
    store.SetReadOnly(true);
    ManualClock clock(EncodeDateTime(2026, 12, 12));
    FakeCaptureService capture;
    FakeMixerService mixers;
    TForm1 form(FormServices{
        store, "kalvorec\\", dir.path().toStdString() + "/", clock, capture, mixers,
        SessionOptions{dir.path().toStdString() + "/kalvorec", std::chrono::milliseconds(10), false, true}});
    form.Timer1->stop();

    const double before = ResidentMb();
    double listed = 0, closed = 0;
    qint64 maxStall = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { maxStall = std::max(maxStall, sinceTick.restart()); });
    for (auto _ : state) {
        sinceTick.start();
        tick.start(1);
        std::string error;
        if (!form.ListLog(log, error))
            state.SkipWithError(error.c_str());
        maxStall = std::max(maxStall, sinceTick.elapsed());
        tick.stop();
        // Shown, so that the lines in view are made and drawn.
        form.Memo2->resize(400, 300);
        form.Memo2->scrollToBottom();
        (void)form.Memo2->grab();
        listed = std::max(listed, ResidentMb() - before);
        state.counters["lines"] = form.Memo2->LineCount();
        form.Memo2->Clear();
        closed = ResidentMb() - before;
    }
    state.counters["max_stall_ms"] = static_cast<double>(maxStall);
    state.counters["listed_mb"] = listed;
    state.counters["closed_mb"] = closed;
}
BENCHMARK(BM_ViewerListsMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
