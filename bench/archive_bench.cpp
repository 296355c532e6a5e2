// The archive server: a day page over 24 hour files and 2,000 log events, and
// a one-hour clip across two files beside reading the same bytes straight
// from the disk.

#include "archive/ArchiveServer.h"
#include "eventlog/LogRecord.h"
#include "recording/RecordingPipeline.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace kalvo;
namespace fs = std::filesystem;

// A short recording made by the pipeline: its frames, repeated, make an hour.
std::string HourOfFrames(const fs::path& folder)
{
    RecorderSettings settings;
    settings.CBox1H = false;
    settings.MaskEdit1 = EvenHourInterval;
    ManualClock clock(EncodeDateTime(2026, 12, 1, 12, 0, 0));
    LogChannel log;
    log.Publish(1);
    RecordingPipeline pipeline(settings, clock, log, PipelineOutputs{});
    pipeline.SetOutputFolder(folder.string() + "/");
    pipeline.PrepareRecording();
    std::vector<std::int16_t> pcm(44100 * 2);
    for (int s = 0; s < 30; ++s) {
        for (int i = 0; i < 44100; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(i * 0.0627));
        clock.AdvanceMs(1000);
        std::int32_t size = static_cast<std::int32_t>(pcm.size() * 2);
        pipeline.AudioIn1BufferFilled(pcm.data(), size);
    }
    pipeline.EncoderFinish();
    const auto made = fs::directory_iterator(folder)->path();
    std::ifstream in(made, std::ios::binary);
    std::string frames((std::istreambuf_iterator<char>(in)), {});
    fs::remove(made);
    std::string hour;
    while (hour.size() < 3600 * 16000)
        hour += frames;
    return hour;
}

struct Archive {
    Archive()
    {
        root = fs::temp_directory_path() / "kalvo-archive-bench";
        fs::remove_all(root);
        fs::create_directories(root / "out");
        fs::create_directories(root / "logs");
        const std::string hour = HourOfFrames(root / "out");
        for (int h = 0; h < 24; ++h) {
            char name[40];
            std::snprintf(name, sizeof name, "01.12.2026 %02d_00_00.mp3", h);
            std::ofstream(root / "out" / name, std::ios::binary) << hour;
        }
        // 2,000 silences over the day, enciphered as the writer does.
        std::ofstream logFile(root / "logs" / "kalvorec 01.12.2026.log", std::ios::binary);
        const LogKeys keys = LogKeys::Defaults();
        for (int i = 0; i < 2000; ++i) {
            LogRecord r;
            r.Marker = keys.RecordMarker;
            r.Code = EventSilence;
            r.Level = 60;
            r.Time = EncodeDateTime(2026, 12, 1) + (i * 43.0 + 20) / 86400.0;
            r.Duration = 5.0 / 86400.0;
            ManualClock at(r.Time);
            EnCryptRecord(&r, LogRecordSize, keys, at);
            logFile.write(reinterpret_cast<const char*>(&r), LogRecordSize);
        }
        logFile.close();
        server = std::make_unique<ArchiveServer>(
            ArchiveFiles((root / "out").string() + "/", (root / "logs").string() + "/", "kalvorec", keys), "");
        std::string error;
        server->Start(ListenAddress{"127.0.0.1", 0}, error);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }
    ~Archive()
    {
        server->Stop();
        fs::remove_all(root);
    }
    fs::path root;
    std::unique_ptr<ArchiveServer> server;
    std::unique_ptr<httplib::Client> client;
};

Archive& Shared()
{
    static Archive archive;
    return archive;
}

void BM_DayPage(benchmark::State& state)
{
    Archive& a = Shared();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto res = a.client->Get("/day/2026-12-01");
        if (!res || res->status != 200)
            state.SkipWithError("the day page failed");
        else
            bytes = res->body.size();
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DayPage)->Unit(benchmark::kMillisecond);

void BM_OneHourClip(benchmark::State& state)
{
    Archive& a = Shared();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::uint64_t got = 0;
        const auto res = a.client->Get("/clip?from=2026-12-01T05:29:00&to=2026-12-01T06:29:00",
                                       [&](const char*, std::size_t n) {
                                           got += n;
                                           return true;
                                       });
        if (!res || res->status != 200)
            state.SkipWithError("the clip failed");
        bytes = got;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_OneHourClip)->Unit(benchmark::kMillisecond);

// The disk's own speed for the same amount: one hour file read straight.
void BM_ReadAnHourFromDisk(benchmark::State& state)
{
    Archive& a = Shared();
    std::vector<char> buffer(1 << 16);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(a.root / "out" / "01.12.2026 05_00_00.mp3", std::ios::binary);
        bytes = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            bytes += static_cast<std::uint64_t>(in.gcount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ReadAnHourFromDisk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
