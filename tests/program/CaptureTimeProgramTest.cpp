// The built program capturing from a sound server whose source the test feeds
// itself, so that it knows the moment each sample entered the server: beeps
// must be stamped where they were sent, and an outage of the server must be
// logged as the audio it cost, measured on the decoded files.
#include "common/LogChannel.h"
#include "eventlog/LogReader.h"
#include "tests/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

constexpr int Rate = 44100;
constexpr std::int64_t ChunkFrames = Rate / 100; // 10 ms
constexpr std::int64_t BeepEvery = Rate / 2;     // a beep each half second
constexpr std::int64_t BeepFrames = Rate * 3 / 100;

// A private sound server whose default source is a FIFO (the script's pipe
// source), kept running by a listener of its own as a sound card's converter
// runs: an idle pipe source reads nothing, and its FIFO would hand the next
// listener stale sound.
class PipeServer {
public:
    explicit PipeServer(const TempDir& dir) : runtime_(dir.Path() / "pulse"), fifo_(dir.Path() / "source.fifo") {}
    ~PipeServer() { Stop(); }
    bool Start()
    {
        if (!Script({"start", QString::fromStdString(runtime_.string()), QString::fromStdString(fifo_.string())}))
            return false;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.string()));
        listener_.setProcessEnvironment(env);
        listener_.setStandardOutputFile(QProcess::nullDevice());
        listener_.start("parec", {"--device=pipe", "--raw"});
        return listener_.waitForStarted();
    }
    void Stop()
    {
        Script({"stop", QString::fromStdString(runtime_.string())});
        listener_.waitForFinished(5000);
    }
    const std::filesystem::path& Fifo() const { return fifo_; }
    const std::filesystem::path& Runtime() const { return runtime_; }

private:
    static bool Script(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("bash", QStringList{KALVO_SOUND_SERVER} + args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    std::filesystem::path runtime_;
    std::filesystem::path fifo_;
    QProcess listener_;
};

// Writes the source's audio into the FIFO in real time, 10 ms at a time, on a
// thread of its own: silence with a short 1 kHz beep every half second. What
// cannot be written (the server is down, or not reading) is dropped, as a
// microphone's sound is while nobody records it; the time runs on.
class PacedFeeder {
public:
    explicit PacedFeeder(std::filesystem::path fifo)
        : fifo_(std::move(fifo)),
          steady0_(std::chrono::steady_clock::now()),
          wall0_(std::chrono::system_clock::now()),
          thread_([this] { Run(); })
    {
    }
    ~PacedFeeder()
    {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    // When frame n of the feed entered the server, in ms since the epoch.
    double WallMsOf(std::int64_t frame) const
    {
        const double ms0 = std::chrono::duration<double, std::milli>(wall0_.time_since_epoch()).count();
        return ms0 + static_cast<double>(frame) * 1000.0 / Rate;
    }
    // The beep nearest a moment, by its number.
    std::int64_t BeepNear(double wallMs) const
    {
        return std::llround((wallMs - WallMsOf(BeepEvery / 2)) * Rate / 1000.0 / BeepEvery);
    }
    static std::int64_t BeepFrame(std::int64_t beep) { return beep * BeepEvery + BeepEvery / 2; }

private:
    void Run()
    {
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(ChunkFrames) * 2);
        for (std::int64_t at = 0; !stop_; at += ChunkFrames) {
            // As a sound card's converter does: the chunk goes once its last sample is due.
            std::this_thread::sleep_until(steady0_ + std::chrono::microseconds((at + ChunkFrames) * 1000000 / Rate));
            for (std::int64_t i = 0; i < ChunkFrames; ++i) {
                const std::int64_t n = at + i;
                const std::int64_t intoBeep = (n + BeepEvery / 2) % BeepEvery;
                const std::int16_t v = intoBeep < BeepFrames
                                           ? static_cast<std::int16_t>(
                                                 8000 *
                                                 std::sin(2 * M_PI * 1000.0 * static_cast<double>(intoBeep) / Rate))
                                           : std::int16_t{0};
                chunk[static_cast<std::size_t>(2 * i)] = chunk[static_cast<std::size_t>(2 * i + 1)] = v;
            }
            Write(chunk);
        }
    }

    void Write(const std::vector<std::int16_t>& chunk)
    {
        if (fd_ < 0) {
            fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0)
                return; // no server to take it
            // A small pipe: while the server does not read, it holds little stale sound.
            ::fcntl(fd_, F_SETPIPE_SZ, 16384);
        }
        const auto bytes = chunk.size() * sizeof(std::int16_t); // below PIPE_BUF: all or nothing
        if (::write(fd_, chunk.data(), bytes) < 0 && errno != EAGAIN) {
            ::close(fd_); // the server went away: its FIFO is another once it is back
            fd_ = -1;
        }
    }

    std::filesystem::path fifo_;
    std::chrono::steady_clock::time_point steady0_;
    std::chrono::system_clock::time_point wall0_;
    std::atomic<bool> stop_{false};
    int fd_ = -1;
    std::thread thread_;
};

// KALVO_START as ms since the epoch; NaN when it does not read.
double StartTagMs(const std::filesystem::path& file)
{
    const std::string tag = test::FfprobeTag(file, "KALVO_START");
    std::tm tm{};
    int ms = 0, offH = 0, offM = 0;
    char sign = '+';
    if (std::sscanf(tag.c_str(), "%d-%d-%dT%d:%d:%d.%d%c%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &ms, &sign, &offH, &offM) != 10)
        return NAN;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const double offsetMs = (sign == '-' ? -1 : 1) * (offH * 60 + offM) * 60000.0;
    return static_cast<double>(timegm(&tm)) * 1000.0 + ms - offsetMs;
}

// Where each beep begins in decoded audio: the first loud frame after a quiet
// stretch (not one the audio begins inside).
std::vector<std::int64_t> BeepOnsets(const std::vector<std::int16_t>& pcm)
{
    std::vector<std::int64_t> onsets;
    std::int64_t lastLoud = -Rate;
    for (std::size_t f = 0; 2 * f < pcm.size(); ++f) {
        if (std::abs(pcm[2 * f]) < 2000)
            continue;
        const auto frame = static_cast<std::int64_t>(f);
        if (frame - lastLoud > Rate / 5 && frame > Rate / 5)
            onsets.push_back(frame);
        lastLoud = frame;
    }
    return onsets;
}

// What a stretch of recording holds: the files in time order, each decoded as a
// listener's player decodes it, placed by its start tag.
struct RecordedFile {
    std::string Name;
    double StartMs = NAN;
    std::int64_t Frames = 0;
    std::vector<std::int64_t> Beeps;
};

std::vector<RecordedFile> Recorded(const std::filesystem::path& folder)
{
    std::vector<RecordedFile> files;
    for (const auto& name : test::FileNames(folder)) {
        const auto path = folder / name;
        const auto pcm = test::DecodeWithProgram("mpg123", path);
        files.push_back({name, StartTagMs(path), static_cast<std::int64_t>(pcm.size() / 2), BeepOnsets(pcm)});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
    return files;
}

class CaptureTimeTest : public ::testing::Test {
protected:
    CaptureTimeTest()
    {
        std::signal(SIGPIPE, SIG_IGN); // a FIFO whose server went away
        std::ofstream(Ini()).close();
    }
    std::string Ini() const { return (dir.Path() / "KalvoRec.ini").string(); }
    std::filesystem::path Out() const { return dir.Path() / "out"; }
    std::filesystem::path Logs() const { return dir.Path() / "logs"; }

    QProcessEnvironment Env() const
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(server.Runtime().string()));
        env.insert("TZ", "UTC");
        return env;
    }

    void StartRecorder(QProcess& p)
    {
        p.setProcessEnvironment(Env());
        QStringList args{"--headless",
                         "--config",
                         QString::fromStdString(Ini()),
                         "--log-dir",
                         QString::fromStdString(Logs().string()),
                         "--set",
                         QString::fromStdString("PathWav=" + Out().string())};
        for (const auto& s : test::OneFileInRealTime)
            args << "--set" << QString::fromStdString(s);
        p.start(KALVO_PROGRAM, args);
        ASSERT_TRUE(p.waitForStarted());
    }

    static void StopRecorder(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
    }

    std::string ReadLog() const
    {
        std::string text;
        for (const auto& f : std::filesystem::directory_iterator(Logs())) {
            if (f.path().extension() != ".log")
                continue;
            QProcess p;
            p.start(KALVO_PROGRAM, {"--read-log", QString::fromStdString(f.path().string()), "--config",
                                    QString::fromStdString(Ini())});
            p.waitForFinished(30000);
            text += p.readAllStandardOutput().toStdString();
        }
        return text;
    }

    // Every whole beep in a file is stamped within 50 ms of when it entered the
    // server (measured: about 1 ms after a start, 3 to 44 ms after the server's
    // return, whose new stream begins with a burst); answers how many there were.
    static std::size_t ExpectBeepsStampedWhenSent(const RecordedFile& file, const PacedFeeder& feed)
    {
        EXPECT_FALSE(std::isnan(file.StartMs)) << file.Name;
        for (const std::int64_t at : file.Beeps) {
            const double stampedMs = file.StartMs + static_cast<double>(at) * 1000.0 / Rate;
            const double sentMs = feed.WallMsOf(PacedFeeder::BeepFrame(feed.BeepNear(stampedMs)));
            EXPECT_NEAR(stampedMs, sentMs, 50.0) << "the beep at frame " << at << " of " << file.Name;
        }
        return file.Beeps.size();
    }

    // The capture gaps of the day's log (device outages), in ms, in time order.
    std::vector<double> LoggedOutagesMs() const
    {
        std::vector<double> gaps;
        for (const auto& f : std::filesystem::directory_iterator(Logs())) {
            if (f.path().extension() != ".log")
                continue;
            ScanLogRecords(f.path().string(), LogKeys::Defaults(), [&](const LogRecord& r) {
                if (r.Code == EventCaptureLost && r.Level == 0)
                    gaps.push_back(r.Duration * 86400.0 * 1000.0);
            });
        }
        return gaps;
    }

    // The server, its feed and a recorder of its source, started in that order;
    // back once the recorder has made its first file (a slow build starts late).
    void StartAll()
    {
        ASSERT_TRUE(server.Start());
        feeder.emplace(server.Fifo());
        StartRecorder(recorder);
        ASSERT_TRUE(test::PumpUntil(
            [&] { return std::filesystem::is_directory(Out()) && !test::FileNames(Out()).empty(); }, 20s));
    }

    TempDir dir;
    PipeServer server{dir};
    std::optional<PacedFeeder> feeder;
    QProcess recorder;
};

// D124: a beep is stamped when it entered the sound server: what
// the capture path holds back is taken off the first sample's time.
TEST_F(CaptureTimeTest, EachBeepIsStampedWhenItEnteredTheSoundServer)
{
    StartAll();
    std::this_thread::sleep_for(6s);
    StopRecorder(recorder);

    const auto files = Recorded(Out());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(ExpectBeepsStampedWhenSent(files[0], *feeder), 10u);
}

// The server stopped for 1, 5 and 60 s (D117, D125): each outage is logged as
// the audio it cost, measured on the decoded files from the beeps either side
// (from the end of the last one's file to the start of the first one's), and
// the audio after it begins a file whose start tag places it.
TEST_F(CaptureTimeTest, EachOutageOfTheServerIsLoggedAsTheAudioItCost)
{
    StartAll();
    std::this_thread::sleep_for(3s);
    const std::vector<std::chrono::seconds> outages{1s, 5s, 60s};
    for (std::size_t i = 0; i < outages.size(); ++i) {
        server.Stop();
        std::this_thread::sleep_for(outages[i]);
        ASSERT_TRUE(server.Start());
        // Back once the recorder has found the server again (after a long outage it
        // tries every 5 s, D68), then a few beeps into its new file.
        EXPECT_TRUE(test::PumpUntil([&] { return test::FileNames(Out()).size() == i + 2; }, 20s))
            << "no file after the outage of " << outages[i].count() << " s";
        std::this_thread::sleep_for(3s);
    }
    StopRecorder(recorder);

    const auto files = Recorded(Out());
    ASSERT_EQ(files.size(), outages.size() + 1);
    for (const auto& file : files)
        ASSERT_GE(ExpectBeepsStampedWhenSent(file, *feeder), 2u) << file.Name;
    const auto logged = LoggedOutagesMs();
    ASSERT_EQ(logged.size(), outages.size());
    for (std::size_t i = 0; i < outages.size(); ++i) {
        const RecordedFile& before = files[i];
        const RecordedFile& after = files[i + 1];
        const std::int64_t lastBeep = before.Beeps.back(), firstBeep = after.Beeps.front();
        const auto sentAt = [&](const RecordedFile& f, std::int64_t at) {
            return feeder->WallMsOf(PacedFeeder::BeepFrame(feeder->BeepNear(f.StartMs + at * 1000.0 / Rate)));
        };
        const double endBefore = sentAt(before, lastBeep) +
                                 static_cast<double>(before.Frames - lastBeep) * 1000.0 / Rate;
        const double startAfter = sentAt(after, firstBeep) - static_cast<double>(firstBeep) * 1000.0 / Rate;
        const double missing = startAfter - endBefore;
        const double outageMs = std::chrono::duration<double, std::milli>(outages[i]).count();
        EXPECT_GT(missing, outageMs);
        // Within a tenth of a second: on a loaded 2-core machine the first buffer after a return
        // was once placed 67 ms off (the fault this guards against was 0.3 to 3.9 s).
        EXPECT_NEAR(logged[i], missing, 100.0) << "the outage of " << outages[i].count() << " s";
    }
}

} // namespace
} // namespace kalvo
