// The archive server over a machine of 24 stations, each with 90 or 365 days
// of hour files (links to one hour of frames): the days page, a day page with
// 2,000 log events, /metrics, a 10 s clip, a one-hour clip and its evidence
// beside reading the same bytes straight from the disk, and requests a second
// over one kept-alive connection.

#include "archive/ArchiveServer.h"
#include "eventlog/LogRecord.h"
#include "recording/Id3Tag.h"
#include "recording/InfoTag.h"
#include "recording/Mp3Frames.h"
#include "recording/RecordingPipeline.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace kalvo;
namespace fs = std::filesystem;

// A short recording made by the pipeline: its frames, repeated, make an hour.
std::string HourOfFrames(const fs::path& folder)
{
    RecorderSettings settings;
    settings.EvenHours = false;
    settings.Interval = EvenHourInterval;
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
    // Audio frames only: the file's ID3 tag and Info frame hold its own start and length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frames.data());
    std::size_t skip = Id3TagSize(bytes, frames.size());
    Mp3FrameHeader header;
    if (ParseMp3FrameHeader(bytes + skip, frames.size() - skip, header) && ReadInfoTag(bytes + skip, header.Length))
        skip += header.Length;
    frames.erase(0, skip);
    std::string hour;
    while (hour.size() < 3600 * 16000)
        hour += frames;
    return hour;
}

constexpr int Stations = 24;

struct Archive {
    explicit Archive(int days)
    {
        root = fs::temp_directory_path() / ("kalvo-archive-bench-" + std::to_string(days));
        fs::remove_all(root);
        fs::create_directories(root / "hour");
        const std::string hour = HourOfFrames(root / "hour");
        std::ofstream(root / "hour" / "frames.mp3", std::ios::binary) << hour;
        // Every station's folder, the last day being 01.12.2026. The one served
        // links the hour of frames; the others (a file may have only so many
        // links) each a short file of their own.
        const TDateTime last = EncodeDateTime(2026, 12, 1);
        for (int station = 0; station < Stations; ++station) {
            const fs::path out = root / ("station" + std::to_string(station)) / "out";
            fs::create_directories(out);
            const fs::path source = root / "hour" /
                                    (station == 0 ? std::string("frames.mp3")
                                                  : "short" + std::to_string(station) + ".mp3");
            if (station > 0)
                std::ofstream(source, std::ios::binary) << hour.substr(0, 65536);
            for (int d = 0; d < days; ++d) {
                const DateTimeParts p = DecodeDateTime(last - d);
                for (int h = 0; h < 24; ++h) {
                    char name[40];
                    std::snprintf(name, sizeof name, "%02d.%02d.%04d %02d_00_00.mp3", p.Day, p.Month, p.Year, h);
                    fs::create_hard_link(source, out / name);
                }
            }
        }
        const fs::path logs = root / "station0" / "logs";
        fs::create_directories(logs);
        // 2,000 silences over the last day, enciphered as the writer does.
        std::ofstream logFile(logs / "kalvorec 01.12.2026.log", std::ios::binary);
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
            ArchiveFiles((root / "station0" / "out").string() + "/", logs.string() + "/", "kalvorec", keys), "");
        std::string error;
        server->Start(ListenAddress{"127.0.0.1", 0}, error);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
        client->set_keep_alive(true);
        // D126: the connections the client opened, so a keep-alive figure is one.
        client->set_socket_options([this](socket_t) { ++opened; });
    }
    ~Archive()
    {
        server->Stop();
        fs::remove_all(root);
    }
    fs::path root;
    std::unique_ptr<ArchiveServer> server;
    std::unique_ptr<httplib::Client> client;
    int opened = 0;
};

Archive& Shared(int days)
{
    static std::map<int, std::unique_ptr<Archive>> archives;
    auto& a = archives[days];
    if (!a)
        a = std::make_unique<Archive>(days);
    return *a;
}

// A page's time, its answer read whole, over the kept-alive connection.
void Page(benchmark::State& state, const std::string& target)
{
    Archive& a = Shared(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto res = a.client->Get(target);
        if (!res || res->status != 200) {
            state.SkipWithError(("failed: " + target).c_str());
            break;
        }
        bytes = res->body.size();
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.counters["files"] = static_cast<double>(state.range(0) * 24);
}

void BM_DaysPage(benchmark::State& state)
{
    Page(state, "/");
}
BENCHMARK(BM_DaysPage)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

// D134: a whole month of days (November), as a days page shows at most.
void BM_DaysPageFullMonth(benchmark::State& state)
{
    Page(state, "/?month=2026-11");
}
BENCHMARK(BM_DaysPageFullMonth)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

// The first days page of a server just started over the archive: nothing kept yet.
void BM_FirstDaysPageAfterAStart(benchmark::State& state)
{
    Archive& a = Shared(static_cast<int>(state.range(0)));
    const fs::path station = a.root / "station0";
    for (auto _ : state) {
        ArchiveServer fresh(ArchiveFiles((station / "out").string() + "/", (station / "logs").string() + "/",
                                         "kalvorec", LogKeys::Defaults()),
                            "");
        std::string error;
        fresh.Start(ListenAddress{"127.0.0.1", 0}, error);
        httplib::Client client("127.0.0.1", fresh.Port());
        const auto res = client.Get("/");
        if (!res || res->status != 200) {
            state.SkipWithError("the first page failed");
            break;
        }
        fresh.Stop();
    }
}
BENCHMARK(BM_FirstDaysPageAfterAStart)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_Metrics(benchmark::State& state)
{
    Page(state, "/metrics");
}
BENCHMARK(BM_Metrics)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_TenSecondClip(benchmark::State& state)
{
    Page(state, "/clip?from=2026-12-01T05:29:55&to=2026-12-01T05:30:05");
}
BENCHMARK(BM_TenSecondClip)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

// The first clip of a file finds its frames (each iteration another day's file).
void BM_TenSecondClipUncached(benchmark::State& state)
{
    Archive& a = Shared(static_cast<int>(state.range(0)));
    int day = 0;
    for (auto _ : state) {
        const DateTimeParts p = DecodeDateTime(EncodeDateTime(2026, 12, 1) - (++day % state.range(0)));
        char target[96];
        std::snprintf(target, sizeof target, "/clip?from=%04d-%02d-%02dT05:29:55&to=%04d-%02d-%02dT05:30:05", p.Year,
                      p.Month, p.Day, p.Year, p.Month, p.Day);
        const auto res = a.client->Get(target);
        if (!res || res->status != 200) {
            state.SkipWithError("the clip failed");
            break;
        }
    }
}
BENCHMARK(BM_TenSecondClipUncached)->Arg(90)->Unit(benchmark::kMillisecond);

// A stop while 8 clients send their heads a byte at a time and 8 have stopped
// reading a large answer: how long Stop takes.
void BM_StopWithHeldConnections(benchmark::State& state)
{
    Archive& a = Shared(90);
    for (auto _ : state) {
        ArchiveServer server(ArchiveFiles((a.root / "station0" / "out").string() + "/",
                                          (a.root / "station0" / "logs").string() + "/", "kalvorec",
                                          LogKeys::Defaults()),
                             "");
        std::string error;
        server.Start(ListenAddress{"127.0.0.1", 0}, error);
        std::vector<int> held;
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
            const std::string head = i < 8 ? "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "
                                           : "GET /audio/01.12.2026%2005_00_00.mp3 HTTP/1.1\r\nHost: x\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            held.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto begin = std::chrono::steady_clock::now();
        server.Stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        for (int fd : held)
            ::close(fd);
    }
}
BENCHMARK(BM_StopWithHeldConnections)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Requests a second over one connection, as a browser reuses it.
void BM_KeepAliveRequests(benchmark::State& state)
{
    Archive& a = Shared(static_cast<int>(state.range(0)));
    a.client->Get("/favicon.ico"); // the connection, opened before the timing
    const int opened = a.opened;
    for (auto _ : state) {
        const auto res = a.client->Get("/favicon.ico");
        if (!res || res->status != 204) {
            state.SkipWithError("the request failed");
            break;
        }
    }
    // D138: a client that reconnects behind the bench's back is no keep-alive figure.
    if (a.opened != opened)
        state.SkipWithError("the connection was not kept: the client opened another");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeepAliveRequests)->Arg(90)->Unit(benchmark::kMillisecond);

// The evidence of an hour's clip: its SHA-256 over some 57 MB.
void BM_OneHourEvidence(benchmark::State& state)
{
    Page(state, "/clip.txt?from=2026-12-01T05:29:00&to=2026-12-01T06:29:00");
}
BENCHMARK(BM_OneHourEvidence)->Arg(90)->Unit(benchmark::kMillisecond);

void BM_DayPage(benchmark::State& state)
{
    Page(state, "/day/2026-12-01");
}
BENCHMARK(BM_DayPage)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

// D135: a day before the newest file's, its data kept while its files, log and levels stay.
void BM_ClosedDayPage(benchmark::State& state)
{
    Page(state, "/day/2026-11-30");
}
BENCHMARK(BM_ClosedDayPage)->Arg(90)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_OneHourClip(benchmark::State& state)
{
    Archive& a = Shared(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_OneHourClip)->Arg(90)->Unit(benchmark::kMillisecond);

// The disk's own speed for the same amount: one hour file read straight.
void BM_ReadAnHourFromDisk(benchmark::State& state)
{
    Archive& a = Shared(static_cast<int>(state.range(0)));
    std::vector<char> buffer(1 << 16);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(a.root / "station0" / "out" / "01.12.2026 05_00_00.mp3", std::ios::binary);
        bytes = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            bytes += static_cast<std::uint64_t>(in.gcount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ReadAnHourFromDisk)->Arg(90)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
