// The built program as a service manager and a station's scripts meet it: the
// notify protocol on a socket of the test's own, and the event hooks of a run.
#include "tests/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

class ServiceProgramTest : public ::testing::Test {
protected:
    ServiceProgramTest() { std::ofstream(Folder("KalvoRec.ini")).close(); } // the defaults
    std::string Folder(const char* name) const { return (dir.Path() / name).string(); }
    QStringList Common(const std::vector<std::string>& sets = {}) const
    {
        QStringList args{"--config",  QString::fromStdString(Folder("KalvoRec.ini")),
                         "--log-dir", QString::fromStdString(Folder("logs")),
                         "--set",     QString::fromStdString("PathWav=" + Folder("out"))};
        for (const auto& s : sets)
            args << "--set" << QString::fromStdString(s);
        return args;
    }
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir;
};

// A datagram socket standing in for the service manager's.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() { ::close(fd_); }
    bool Bound() const { return bound_; }

    // Every message that arrives within the time, in order.
    std::vector<std::string> Collect(std::chrono::milliseconds time)
    {
        std::vector<std::string> messages;
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                messages.emplace_back(buffer, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(20ms);
        }
        return messages;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

int Count(const std::vector<std::string>& messages, const std::string& line)
{
    int n = 0;
    for (const auto& m : messages) {
        std::istringstream lines(m);
        for (std::string l; std::getline(lines, l);)
            n += l == line;
    }
    return n;
}

// The first bytes of a WAV file of 16-bit stereo at 44100 Hz that says it holds an hour.
std::vector<std::uint8_t> WavHeaderOfAnHour()
{
    const std::uint32_t data = 44100u * 4 * 3600;
    std::vector<std::uint8_t> h;
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(s[i]));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        h.push_back(static_cast<std::uint8_t>(v));
        h.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    text("data");
    u32(data);
    return h;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

TEST_F(ServiceProgramTest, ReadyOnceAudioFlowsAndTheWatchdogFallsSilentWhenCaptureHangs)
{
    NotifySocket notify(Folder("notify"));
    ASSERT_TRUE(notify.Bound());
    const std::string fifo = Folder("in.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NOTIFY_SOCKET", QString::fromStdString(Folder("notify")));
    env.insert("WATCHDOG_USEC", "1000000"); // a tick every half second
    p.setProcessEnvironment(env);
    p.setProgram(KALVO_PROGRAM);
    p.setArguments(QStringList{"--headless", "--input", QString::fromStdString("file:" + fifo)} +
                   Common(test::OneFileInRealTime));
    p.start();
    ASSERT_TRUE(p.waitForStarted());

    // The capture reads the FIFO as a sound card delivers: four seconds of tone,
    // then nothing, with no error, for as long as the writer keeps it open.
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(fd, 0) << "the program did not open its input";
    ::fcntl(fd, F_SETFL, 0); // blocking from now on: the reader sets the pace
    const auto header = WavHeaderOfAnHour();
    const auto tone = test::Tone(4 * 44100, 1000, 8000);
    std::thread writer([&] {
        WriteAll(fd, header.data(), header.size());
        WriteAll(fd, tone.data(), tone.size() * 2);
    });

    const auto flowing = notify.Collect(4s);
    writer.join();
    EXPECT_EQ(Count(flowing, "READY=1"), 1);
    EXPECT_GE(Count(flowing, "WATCHDOG=1"), 2) << "pings while buffers arrive";
    bool statusNamesTheFile = false;
    for (const auto& m : flowing)
        statusNamesTheFile |= m.find("STATUS=Запись: " + Folder("out") + "/") != std::string::npos;
    EXPECT_TRUE(statusNamesTheFile) << "the status names the file being written";

    notify.Collect(2s); // the last buffers of the tone drain
    const auto hung = notify.Collect(3s);
    EXPECT_EQ(Count(hung, "WATCHDOG=1"), 0) << "no ping while capture hangs";
    EXPECT_GE(hung.size(), 3u) << "the status goes on";

    ::close(fd); // the end of the input ends the run
    ASSERT_TRUE(p.waitForFinished(30000));
    const auto last = notify.Collect(200ms);
    EXPECT_EQ(Count(last, "STOPPING=1"), 1);
    EXPECT_EQ(test::FileNames(Folder("out")).size(), 1u) << p.readAllStandardError().toStdString();
}

TEST_F(ServiceProgramTest, WithoutAWatchdogTheManagerHearsReadinessButNoPings)
{
    NotifySocket notify(Folder("notify"));
    ASSERT_TRUE(notify.Bound());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NOTIFY_SOCKET", QString::fromStdString(Folder("notify")));
    env.remove("WATCHDOG_USEC"); // a unit without WatchdogSec
    p.setProcessEnvironment(env);
    p.start(KALVO_PROGRAM, QStringList{"--headless", "--input", "tone"} + Common());
    ASSERT_TRUE(p.waitForStarted());
    const auto messages = notify.Collect(6s); // past the 5 s status period
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(Count(messages, "READY=1"), 1);
    EXPECT_EQ(Count(messages, "WATCHDOG=1"), 0);
    int statuses = 0;
    for (const auto& m : messages)
        statuses += m.find("STATUS=Запись: ") != std::string::npos;
    EXPECT_GE(statuses, 2) << "with readiness, and again after its period";
}

TEST_F(ServiceProgramTest, HooksHearOfEachFileAndOfADeadAirStretchWhileItRuns)
{
    // 3 s of tone, 6 s of silence, 3 s of tone across the hour: two files.
    auto pcm = test::Tone(3 * 44100, 1000, 8000);
    pcm.resize(pcm.size() + 6 * 44100 * 2, 0);
    const auto after = test::Tone(3 * 44100, 1000, 8000);
    pcm.insert(pcm.end(), after.begin(), after.end());
    test::WriteWav(Folder("in.wav"), pcm);
    const std::string hook = Folder("hook");
    std::ofstream(hook)
        << "#!/bin/sh\necho \"$KALVO_EVENT|$KALVO_STATION|$KALVO_FILE|$KALVO_LENGTH_MS|$KALVO_LEVEL_DB|$#\" >> "
        << Folder("events") << "\n";
    ::chmod(hook.c_str(), 0755);

    QProcess p;
    p.start(KALVO_PROGRAM,
            QStringList{"--replay", QString::fromStdString(Folder("in.wav")), "--start", "12.12.2026 10:59:54"} +
                Common({"OnFileClosed=" + hook, "OnSilenceStart=" + hook, "OnSilenceEnd=" + hook,
                        "SilenceAlarmSeconds=2", "StationName=Радио 1"}));
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const auto files = test::FileNames(Folder("out"));
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> events;
    std::istringstream lines(Read(Folder("events")));
    for (std::string l; std::getline(lines, l);)
        events.push_back(l);
    std::sort(events.begin(), events.end()); // each hook runs on its own
    ASSERT_EQ(events.size(), 4u) << Read(Folder("events"));
    EXPECT_EQ(events[0], "FileClosed|Радио 1|" + Folder("out") + "/" + files[0] + "|||0");
    EXPECT_EQ(events[1], "FileClosed|Радио 1|" + Folder("out") + "/" + files[1] + "|||0");
    EXPECT_EQ(events[2], "SilenceEnd|Радио 1||5999|-60|0") << "the whole stretch, when the audio is back";
    EXPECT_EQ(events[3], "SilenceStart|Радио 1||2999|-60|0") << "while it still ran";
}

// D97: loudness limits passed for their seconds raise OnLoudnessAlarm, kept to
// again OnLoudnessNormal, each with the limit and the values, and a journal
// line; a limit that is no number is said and left off.
TEST_F(ServiceProgramTest, LoudnessLimitsRaiseTheirHooksAndJournalLines)
{
    // 5 s quiet (-36 dBFS), 6 s loud (-10 dBFS), 8 s quiet.
    auto pcm = test::Tone(5 * 44100, 1000, 32767 * std::pow(10.0, -36 / 20.0));
    for (const auto& [seconds, dbfs] : {std::pair{6, -10.0}, std::pair{8, -36.0}}) {
        const auto part = test::Tone(seconds * 44100, 1000, 32767 * std::pow(10.0, dbfs / 20.0));
        pcm.insert(pcm.end(), part.begin(), part.end());
    }
    test::WriteWav(Folder("in.wav"), pcm);
    const std::string hook = Folder("hook");
    std::ofstream(hook)
        << "#!/bin/sh\necho \"$KALVO_EVENT|$KALVO_ALARM|$KALVO_LIMIT|$KALVO_SECONDS|$KALVO_STATION\" >> "
        << Folder("events") << "\nprintf '%s\\n' \"$KALVO_VALUE\" \"$KALVO_SHORTTERM_LUFS\" >> " << Folder("values")
        << "\n";
    ::chmod(hook.c_str(), 0755);

    QProcess p;
    p.start(
        KALVO_PROGRAM,
        QStringList{"--replay", QString::fromStdString(Folder("in.wav")), "--start", "12.12.2026 10:00:00"} +
            Common({"OnLoudnessAlarm=" + hook, "OnLoudnessNormal=" + hook, "LoudnessMaxLUFS=-20.5",
                    "LoudnessMaxSeconds=3", "TruePeakMaxDBTP=-12", "LoudnessMinLUFS=soft", "ChkSignalLowDetect=No"}));
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    const std::string out = p.readAllStandardOutput().toStdString(), err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("LoudnessMinLUFS=soft"), std::string::npos) << err;

    std::vector<std::string> events;
    std::istringstream lines(Read(Folder("events")));
    for (std::string l; std::getline(lines, l);)
        events.push_back(l);
    std::sort(events.begin(), events.end()); // each hook runs on its own
    EXPECT_EQ(events, (std::vector<std::string>{
                          "LoudnessAlarm|loud|-20.5|3|KalvoRec", "LoudnessAlarm|peak|-12.0|1|KalvoRec",
                          "LoudnessNormal|loud|-20.5|3|KalvoRec", "LoudnessNormal|peak|-12.0|1|KalvoRec"}))
        << Read(Folder("events"));
    std::istringstream values(Read(Folder("values")));
    for (std::string v; std::getline(values, v);)
        EXPECT_TRUE(!v.empty() && (std::isdigit(static_cast<unsigned char>(v.back())) != 0)) << "a number: " << v;

    for (const char* line :
         {"  Громкость выше -20.5 LUFS 3 с подряд: ", "  Громкость снова не выше -20.5 LUFS: ",
          "  Истинный пик выше -12.0 dBTP 1 с подряд: ", "  Истинный пик снова не выше -12.0 dBTP: "})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

TEST_F(ServiceProgramTest, TheArchiveIsServedOnAnOpenAddressOnlyWithAToken)
{
    const QString port = QString::number(test::FreeTcpPort());
    QProcess p;
    p.start(KALVO_PROGRAM, QStringList{"--serve", "--listen", "0.0.0.0:" + port} + Common());
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 78) << "refused by its settings, like any other";
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("только с ключом: задайте HttpToken"), std::string::npos) << err;

    QProcess usage;
    usage.start(KALVO_PROGRAM, QStringList{"--headless", "--listen", "127.0.0.1:" + port} + Common());
    ASSERT_TRUE(usage.waitForFinished(20000));
    EXPECT_EQ(usage.exitCode(), 2);
}

TEST_F(ServiceProgramTest, ARecorderWithHttpListenServesItsOwnFigures)
{
    const int port = test::FreeTcpPort();
    QProcess p;
    p.start(KALVO_PROGRAM,
            QStringList{"--headless", "--input", "tone"} +
                Common({"HttpListen=127.0.0.1:" + std::to_string(port), "HttpToken=t0ken-for-tests-0123456789"}));
    // D62: the station is the settings file's base name unless StationName says otherwise: here KalvoRec.
    ASSERT_TRUE(p.waitForStarted());
    httplib::Client client("127.0.0.1", port);
    std::string metrics;
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            const auto res = client.Get("/metrics", {{"Authorization", "Bearer t0ken-for-tests-0123456789"}});
            metrics = res && res->status == 200 ? res->body : std::string();
            return metrics.find("kalvorec_bytes_written_total{station=\"KalvoRec\"} 0\n") == std::string::npos &&
                   metrics.find("kalvorec_bytes_written_total") != std::string::npos &&
                   metrics.find("kalvorec_loudness_shortterm_lufs") != std::string::npos;
        },
        20s))
        << metrics;
    EXPECT_NE(metrics.find("kalvorec_recording{station=\"KalvoRec\"} 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("kalvorec_current_file_info{station=\"KalvoRec\",file=\"" + Folder("out") + "/"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("kalvorec_peak_dbfs{station=\"KalvoRec\",channel=\"left\"} -"), std::string::npos)
        << metrics;
    // D96: the last second's loudness and true peaks.
    EXPECT_NE(metrics.find("\nkalvorec_loudness_momentary_lufs{station=\"KalvoRec\"} "), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nkalvorec_true_peak_dbtp{station=\"KalvoRec\",channel=\"right\"} "), std::string::npos)
        << metrics;
    // D73: a silence running now, and the room left, for an alert rule.
    EXPECT_NE(metrics.find("\nkalvorec_silence_in_progress{station=\"KalvoRec\"} "), std::string::npos) << metrics;
    const auto free = metrics.find("\nkalvorec_output_free_bytes{station=\"KalvoRec\"} ");
    ASSERT_NE(free, std::string::npos) << metrics;
    EXPECT_GT(
        std::stoull(metrics.substr(free + std::string("\nkalvorec_output_free_bytes{station=\"KalvoRec\"} ").size())),
        0u);
    // Prometheus's own checker takes it as it is, lint and all.
    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    ASSERT_TRUE(promtool.waitForStarted()) << "promtool (Debian's prometheus) is missing";
    promtool.write(QByteArray::fromStdString(metrics));
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(20000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString() << metrics;
    EXPECT_EQ(client.Get("/metrics")->status, 401);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const std::string out = p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
    EXPECT_EQ(out.find("t0ken"), std::string::npos) << "the token is never shown";
}

// D81: the recorder's archive is a process of its own. Clients that flood it
// with header lines, hold every connection it has or stall it, and even its
// death, leave the recording untouched, and the recorder stops on time.
TEST_F(ServiceProgramTest, TheRecordingGoesOnWhateverTheArchivesClientsDo)
{
    const std::string token = "t0ken-for-tests-0123456789";
    const int port = test::FreeTcpPort();
    QProcess p;
    p.start(KALVO_PROGRAM, QStringList{"--headless", "--input", "tone"} +
                               Common({"HttpListen=127.0.0.1:" + std::to_string(port), "HttpToken=" + token}));
    ASSERT_TRUE(p.waitForStarted());
    httplib::Client client("127.0.0.1", port);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    auto served = [&] {
        const auto res = client.Get("/metrics", auth);
        return res && res->status == 200 &&
               res->body.find("kalvorec_recording{station=\"KalvoRec\"} 1") != std::string::npos;
    };
    ASSERT_TRUE(test::PumpUntil(served, 20s)) << p.readAllStandardError().toStdString();

    // Its server is its child, not a thread of its own.
    const auto children = [&] {
        const std::string pid = std::to_string(p.processId());
        return Read("/proc/" + pid + "/task/" + pid + "/children");
    };
    const std::string first = children();
    ASSERT_FALSE(first.empty());
    const std::string serverPid = first.substr(0, first.find(' '));
    std::string command = Read("/proc/" + serverPid + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    EXPECT_NE(command.find("--serve --figures-on-stdin"), std::string::npos) << command;
    EXPECT_EQ(command.find(token), std::string::npos) << "the token stays out of the process list";

    // D83: a span in the file being recorded is the same frames at each request once they are written;
    // one reaching past its last written frame ends there and says so.
    std::this_thread::sleep_for(6s);
    auto moment = [](std::chrono::seconds back) {
        const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - back);
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
        return std::string(text);
    };
    const std::string past = "/clip?from=" + moment(5s) + "&to=" + moment(3s);
    const auto once = client.Get(past, auth);
    std::this_thread::sleep_for(1500ms);
    const auto again = client.Get(past, auth);
    ASSERT_TRUE(once && again);
    ASSERT_EQ(once->status, 200) << once->body;
    EXPECT_EQ(once->body, again->body) << "the same frames, whenever asked";
    const auto ahead = client.Get("/clip.txt?from=" + moment(2s) + "&to=" + moment(-10s), auth);
    ASSERT_TRUE(ahead);
    EXPECT_NE(ahead->body.find("ещё не записано: фрагмент кончается на последнем записанном кадре"), std::string::npos)
        << ahead->body;

    const auto recorded = [&] {
        std::uintmax_t bytes = 0;
        for (const auto& name : test::FileNames(Folder("out")))
            bytes += std::filesystem::file_size(Folder("out") + "/" + name);
        return bytes;
    };
    const auto before = recorded();
    {
        std::vector<std::unique_ptr<test::RawClient>> attackers;
        // Heads that never end, idle connections to use up the server's room, heads sent a byte at a time.
        std::string lines;
        for (int i = 0; i < 2000; ++i)
            lines += "X-Flood-" + std::to_string(i) + ": aaaaaaaaaaaaaaaaaaaaaaaa\r\n";
        for (int i = 0; i < 8; ++i) {
            attackers.push_back(std::make_unique<test::RawClient>(port));
            attackers.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines);
        }
        for (int i = 0; i < 96; ++i) {
            attackers.push_back(std::make_unique<test::RawClient>(port));
            attackers.back()->Send(i % 2 ? "GET /metrics HTTP/1.1\r\n" : "G");
        }
        std::this_thread::sleep_for(3s);
        EXPECT_GT(recorded(), before) << "the recording went on";
        // With the server at its bound, the recorder is stopped: on time, and whole.
        const auto before2 = recorded();
        std::this_thread::sleep_for(2s);
        EXPECT_GT(recorded(), before2);
    }

    // A server that dies is said and started again; recording goes on.
    ASSERT_EQ(::kill(std::stoi(serverPid), SIGKILL), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !children().empty() && children() != first; }, 20s));
    ASSERT_TRUE(test::PumpUntil(served, 20s));

    // Clients hold connections while the recorder is asked to stop.
    std::vector<std::unique_ptr<test::RawClient>> holding;
    for (int i = 0; i < 8; ++i) {
        holding.push_back(std::make_unique<test::RawClient>(port));
        holding.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000)) << "the stop waited for web clients";
    EXPECT_EQ(p.exitCode(), 0);
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(out.find("Архив в браузере остановился (сигнал 9), новый запуск через 1 с; запись идёт"),
              std::string::npos)
        << out;
    EXPECT_EQ((out + err).find(token), std::string::npos) << "the token is never shown";
    EXPECT_NE(err.find("archive: 127.0.0.1 \"GET /metrics\" 200"), std::string::npos) << "each request logged";
    // Every file of the run decodes whole.
    for (const auto& name : test::FileNames(Folder("out")))
        EXPECT_GT(test::DecodeMp3(test::ReadBytes(Folder("out") + "/" + name)).size(), 0u) << name;
    EXPECT_EQ(::kill(std::stoi(children().empty() ? serverPid : children()), 0), -1) << "the server ended with it";
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// D101: /live opened by a real player: ffmpeg reads 20 s of what is being
// recorded (the test tone: 1 kHz with 2 s of silence every 10 s) and decodes
// all of it, the tone unbroken but for its own silences.
TEST_F(ServiceProgramTest, TheLiveStreamPlaysInARealPlayer)
{
    const int port = test::FreeTcpPort();
    QProcess p;
    p.start(KALVO_PROGRAM,
            QStringList{"--headless", "--input", "tone"} + Common({"HttpListen=127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(p.waitForStarted());
    httplib::Client client("127.0.0.1", port);
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            const auto res = client.Get("/metrics");
            return res && res->status == 200 &&
                   res->body.find("kalvorec_recording{station=\"KalvoRec\"} 1") != std::string::npos;
        },
        20s));
    QProcess player;
    player.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-t", "20", "-i", QString("http://127.0.0.1:%1/live").arg(port),
                  "-f", "s16le", "-ac", "1", "-ar", "44100", "-"});
    ASSERT_TRUE(player.waitForFinished(60000));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    const QByteArray raw = player.readAllStandardOutput();
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(raw.size()) / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    EXPECT_EQ(pcm.size(), 20u * 44100) << "20 s decoded";
    // Quiet stretches of 1 ms; those not part of a silence of the tone's own (2 s) are breaks.
    std::vector<std::pair<std::size_t, std::size_t>> quiet; // first and last millisecond
    for (std::size_t ms = 0; (ms + 1) * 44 <= pcm.size(); ++ms) {
        int peak = 0;
        for (std::size_t i = ms * 44; i < (ms + 1) * 44; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        if (peak > 1000)
            continue;
        if (!quiet.empty() && quiet.back().second + 1 == ms)
            quiet.back().second = ms;
        else
            quiet.emplace_back(ms, ms);
    }
    std::size_t silent = 0;
    for (const auto& [first, last] : quiet) {
        const bool edge = first == 0 || (last + 1) * 44 + 44 > pcm.size();
        silent += last - first + 1;
        EXPECT_TRUE(edge || last - first + 1 > 1500) << "a break of " << last - first + 1 << " ms at " << first;
    }
    EXPECT_NEAR(static_cast<double>(silent), 4000, 2200) << "the tone's own silences, some 2 s in every 10";
    // Its frequency, by the zero crossings of the tone's loud stretches.
    std::size_t crossings = 0, loud = 0;
    for (std::size_t ms = 1; (ms + 1) * 44 <= pcm.size(); ++ms) {
        const auto begin = pcm.begin() + static_cast<std::ptrdiff_t>(ms * 44);
        if (std::abs(static_cast<int>(*std::max_element(begin, begin + 44))) <= 1000)
            continue;
        loud += 44;
        for (std::size_t i = ms * 44; i < (ms + 1) * 44; ++i)
            crossings += (pcm[i - 1] < 0) != (pcm[i] < 0) ? 1 : 0;
    }
    ASSERT_GT(loud, 0u);
    EXPECT_NEAR(crossings / 2.0 / (static_cast<double>(loud) / 44100), 1000, 30);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
} // namespace kalvo
