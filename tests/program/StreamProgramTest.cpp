// The built program recording what stations send over a network: real
// senders (the ffmpeg program reading a feed the test writes in real time)
// through a real Icecast server, an HLS folder served over HTTP, and RTP
// described by an SDP file. The recordings are decoded by mpg123, the beeps
// found at their sample positions and placed by the files' start tags
// against when the test wrote them.
#include "common/LogChannel.h"
#include "eventlog/LogReader.h"
#include "tests/program/PrivateSoundServer.h"
#include "tests/program/ProgramFixture.h"
#include "tests/program/TimedAudio.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t BeepEvery = 2 * test::FeedRate; // wider than any bound checked below
constexpr int IcecastPort = KALVO_ICECAST_PORT;

// A port of this process's own for a sender, so that the suites of two locales
// running side by side do not meet.
int OwnPort(int offset)
{
    return 30000 + static_cast<int>(::getpid() % 1000) * 10 + offset;
}

enum class Carriage { IcecastMp3, IcecastOpus, IcecastVorbis, IcecastFlac, Hls, RtpSdp, Srt };

struct SenderCase {
    const char* Name;
    Carriage How;
    double BoundMs; // how far a beep may be stamped from when it was sent
};

// D143: a web server for an HLS folder whose segments each take 0.7 s to come
// (a long way, a busy server), while its playlist comes at once: a player
// that came for each segment as soon as it was listed would still have it
// 0.7 s late.
const char* const SlowSegmentServer = R"(
import functools, http.server, sys, time
class Slow(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if not self.path.split('?')[0].endswith('.m3u8'):
            time.sleep(0.7)
        super().do_GET()
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])),
                                functools.partial(Slow, directory=sys.argv[2])).serve_forever()
)";

// The ffmpeg program sending the feed, and for HLS a web server for its folder.
class Sender {
public:
    Sender(Carriage how, const std::filesystem::path& dir, int icecastPort)
        : how_(how), dir_(dir), fifo_(dir / "feed.fifo"), icecastPort_(icecastPort)
    {
        ::mkfifo(fifo_.c_str(), 0600);
        mount_ = "st" + std::to_string(::getpid()) +
                 (how == Carriage::IcecastMp3    ? ".mp3"
                  : how == Carriage::IcecastOpus ? ".opus"
                                                 : ".ogg");
    }
    ~Sender()
    {
        Stop();
        if (web_.state() != QProcess::NotRunning) {
            web_.kill();
            web_.waitForFinished(5000);
        }
    }

    const std::filesystem::path& Fifo() const { return fifo_; }

    void Start()
    {
        QStringList args{"-nostdin",
                         "-loglevel",
                         "error",
                         "-f",
                         "s16le",
                         "-ar",
                         "44100",
                         "-ac",
                         "2",
                         "-i",
                         QString::fromStdString(fifo_.string())};
        const QString icecast = QString("icecast://source:kalvo-test@127.0.0.1:%1/").arg(icecastPort_) +
                                QString::fromStdString(mount_);
        switch (how_) {
        case Carriage::IcecastMp3:
            args << "-c:a"
                 << "libmp3lame"
                 << "-b:a"
                 << "128k"
                 << "-flush_packets"
                 << "1"
                 << "-content_type"
                 << "audio/mpeg"
                 << "-f"
                 << "mp3" << icecast;
            break;
        case Carriage::IcecastOpus:
        case Carriage::IcecastVorbis:
        case Carriage::IcecastFlac:
            // Pages of a fifth of a second, as streaming encoders send them: the
            // muxer's own second-long pages (each held until the next begins)
            // are the sender's delay, which no listener can see.
            args << "-c:a"
                 << (how_ == Carriage::IcecastOpus     ? "libopus"
                     : how_ == Carriage::IcecastVorbis ? "libvorbis"
                                                       : "flac");
            if (how_ != Carriage::IcecastFlac)
                args << "-b:a"
                     << "96k";
            args << "-flush_packets"
                 << "1"
                 << "-page_duration"
                 << "200000"
                 << "-content_type"
                 << "audio/ogg"
                 << "-f"
                 << "ogg" << icecast;
            break;
        case Carriage::Hls:
            std::filesystem::create_directories(dir_ / "hls");
            args << "-c:a"
                 << "aac"
                 << "-b:a"
                 << "128k"
                 << "-f"
                 << "hls"
                 << "-hls_time"
                 << "1"
                 << "-hls_list_size"
                 << "6"
                 << "-hls_flags"
                 << "delete_segments" << QString::fromStdString((dir_ / "hls" / "live.m3u8").string());
            if (web_.state() == QProcess::NotRunning) {
                web_.setStandardOutputFile(QProcess::nullDevice());
                web_.setStandardErrorFile(QProcess::nullDevice());
                web_.start("python3", {"-c", SlowSegmentServer, QString::number(OwnPort(0)),
                                       QString::fromStdString((dir_ / "hls").string())});
            }
            break;
        case Carriage::RtpSdp:
            // AES67's own: 24-bit PCM at 48 kHz.
            args << "-ar"
                 << "48000"
                 << "-c:a"
                 << "pcm_s24be"
                 << "-f"
                 << "rtp"
                 << "-sdp_file" << QString::fromStdString(Sdp().string())
                 << QString("rtp://127.0.0.1:%1").arg(OwnPort(2));
            break;
        case Carriage::Srt:
            // The sender listens, as a station's encoder offering SRT does; the recorder calls.
            args << "-c:a"
                 << "aac"
                 << "-b:a"
                 << "128k"
                 << "-f"
                 << "mpegts" << QString("srt://127.0.0.1:%1?mode=listener").arg(OwnPort(8));
            break;
        }
        ffmpeg_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg_.start("ffmpeg", args);
        ASSERT_TRUE(ffmpeg_.waitForStarted());
        ASSERT_TRUE(test::PumpUntil([&] { return Answers(); }, 20s)) << "the sender did not come up";
    }

    void Stop()
    {
        if (ffmpeg_.state() == QProcess::NotRunning)
            return;
        ffmpeg_.kill();
        ffmpeg_.waitForFinished(5000);
    }

    std::string Address() const
    {
        switch (how_) {
        case Carriage::IcecastMp3:
        case Carriage::IcecastOpus:
        case Carriage::IcecastVorbis:
        case Carriage::IcecastFlac: return "http://127.0.0.1:" + std::to_string(icecastPort_) + "/" + mount_;
        case Carriage::Hls: return "http://127.0.0.1:" + std::to_string(OwnPort(0)) + "/live.m3u8";
        case Carriage::RtpSdp: return Sdp().string();
        case Carriage::Srt: return "srt://127.0.0.1:" + std::to_string(OwnPort(8));
        }
        return {};
    }

private:
    std::filesystem::path Sdp() const { return dir_ / "stream.sdp"; }

    // Whether a listener would find the stream now.
    bool Answers() const
    {
        switch (how_) {
        case Carriage::IcecastMp3:
        case Carriage::IcecastOpus:
        case Carriage::IcecastVorbis:
        case Carriage::IcecastFlac: {
            QProcess curl;
            curl.start("curl", {"-sf", QString("http://127.0.0.1:%1/status-json.xsl").arg(icecastPort_)});
            curl.waitForFinished(5000);
            return curl.readAllStandardOutput().contains(QByteArray::fromStdString("/" + mount_ + "\""));
        }
        case Carriage::Hls: {
            std::ifstream in(dir_ / "hls" / "live.m3u8");
            std::string text((std::istreambuf_iterator<char>(in)), {});
            std::size_t segments = 0;
            for (auto at = text.find("#EXTINF"); at != std::string::npos; at = text.find("#EXTINF", at + 1))
                ++segments;
            return segments >= 3;
        }
        case Carriage::RtpSdp: return std::filesystem::exists(Sdp()) && std::filesystem::file_size(Sdp()) > 0;
        case Carriage::Srt: {
            // Its UDP port bound: the kernel's table names it in hex.
            std::ifstream in("/proc/net/udp");
            std::string text((std::istreambuf_iterator<char>(in)), {});
            char port[8];
            std::snprintf(port, sizeof port, ":%04X ", OwnPort(8));
            return text.find(port) != std::string::npos;
        }
        }
        return false;
    }

    Carriage how_;
    std::filesystem::path dir_;
    std::filesystem::path fifo_;
    int icecastPort_;
    std::string mount_;
    QProcess ffmpeg_;
    QProcess web_;
};

class StreamSourceTest : public ProgramTest {
protected:
    StreamSourceTest() { std::signal(SIGPIPE, SIG_IGN); }

    QStringList Recorder(const std::string& address, bool bySetting) const
    {
        QStringList args = QStringList{"--headless"} + Common(test::OneFileInRealTime);
        if (bySetting)
            args << "--set" << QString::fromStdString("RecDevice=" + address);
        else
            args << "--input" << QString::fromStdString(address);
        return args;
    }

    static void Stop(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
    }

    // Every beep of a file within bound of when it was written, and each one
    // beep period after the one before to the sample (give or take a decoder's
    // rounding): the audio decodes to what was sent.
    static void ExpectBeepsWhereSent(const test::RecordedFile& file, const test::PacedFeeder& feed, double boundMs,
                                     std::size_t atLeast)
    {
        EXPECT_FALSE(std::isnan(file.StartMs)) << file.Name;
        ASSERT_GE(file.Beeps.size(), atLeast) << file.Name;
        const auto errors = test::BeepStampErrorsMs(file, feed);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            // Each whole beep known by its length, so that an error of a period or more shows.
            if (i + 1 < errors.size()) {
                EXPECT_GE(file.BeepKindsHeard[i], 0) << "the beep at frame " << file.Beeps[i] << " of " << file.Name;
            }
            EXPECT_NEAR(errors[i], 0.0, boundMs) << "the beep at frame " << file.Beeps[i] << " of " << file.Name;
            std::printf("beep at frame %lld of %s stamped %+.1f ms from when it was sent\n",
                        static_cast<long long>(file.Beeps[i]), file.Name.c_str(), errors[i]);
            if (i > 0) {
                EXPECT_NEAR(file.Beeps[i] - file.Beeps[i - 1], BeepEvery, 3) << file.Name;
            }
        }
    }
};

class StreamCarriageTest : public StreamSourceTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(StreamCarriageTest, EachBeepIsStampedWhereItWasSent)
{
    Sender sender(GetParam().How, dir.Path(), IcecastPort);
    // A sender that stops reading for a moment (connecting, writing a page)
    // sends that audio late rather than never: a gap in what it sent would
    // misplace every beep after it.
    test::PacedFeeder feed(sender.Fifo(), BeepEvery, 1 << 20);
    sender.Start();
    QProcess recorder;
    // The Icecast stream is named by the settings, the others on the command line.
    Start(recorder, Recorder(sender.Address(), GetParam().How == Carriage::IcecastMp3));
    ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    std::this_thread::sleep_for(9s);
    Stop(recorder);
    const std::string said = recorder.readAllStandardError().toStdString();
    EXPECT_EQ(recorder.exitCode(), 0) << said;
    EXPECT_NE(said.find("запись потока " + sender.Address()), std::string::npos) << said;

    const auto files = test::Recorded(Out());
    ASSERT_EQ(files.size(), 1u) << said;
    ExpectBeepsWhereSent(files[0], feed, GetParam().BoundMs, 4);
}

INSTANTIATE_TEST_SUITE_P(Senders, StreamCarriageTest,
                         ::testing::Values(SenderCase{"IcecastMp3", Carriage::IcecastMp3, 500},
                                           SenderCase{"IcecastOggOpus", Carriage::IcecastOpus, 500},
                                           // D145: its timestamps jitter at each change of block size;
                                           // D146: its pages last 1.5 s, whatever the muxer is told.
                                           SenderCase{"IcecastOggVorbis", Carriage::IcecastVorbis, 500},
                                           SenderCase{"IcecastOggFlac", Carriage::IcecastFlac, 500},
                                           // D143: timed by when each segment was listed, not when FFmpeg came for it.
                                           SenderCase{"HlsAac", Carriage::Hls, 500},
                                           SenderCase{"RtpL24At48kHzFromAnSdp", Carriage::RtpSdp, 20},
                                           SenderCase{"SrtMpegTsAac", Carriage::Srt, 500}),
                         [](const auto& named) { return std::string(named.param.Name); });

// A private Icecast server, for a test that stops it.
class OwnIcecast {
public:
    OwnIcecast(std::filesystem::path dir, int port) : dir_(std::move(dir)), port_(port) {}
    ~OwnIcecast() { Script({"stop", QString::fromStdString(dir_.string())}); }
    bool Start() { return Script({"start", QString::fromStdString(dir_.string()), QString::number(port_)}); }
    bool Stop() { return Script({"stop", QString::fromStdString(dir_.string())}); }
    int Port() const { return port_; }

private:
    static bool Script(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("bash", QStringList{KALVO_ICECAST_SCRIPT} + args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    std::filesystem::path dir_;
    int port_;
};

// The server stopped for 3 s (D125, D139): the loss is said, the stream is
// opened again once the server and its sender are back, the audio after it
// begins a file of its own placed by its start tag, and the day's log holds
// the gap as the audio it cost, measured from the beeps either side.
TEST_F(StreamSourceTest, AStoppedServerIsAGapOfTheAudioItCostAndTheStreamIsOpenedAgain)
{
    OwnIcecast server(dir.Path() / "icecast", OwnPort(6));
    ASSERT_TRUE(server.Start());
    Sender sender(Carriage::IcecastMp3, dir.Path(), server.Port());
    test::PacedFeeder feed(sender.Fifo(), BeepEvery, 1 << 20);
    sender.Start();
    QProcess recorder;
    Start(recorder, Recorder(sender.Address(), false));
    ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    std::this_thread::sleep_for(5s);
    ASSERT_TRUE(server.Stop());
    sender.Stop();
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(server.Start());
    sender.Start();
    EXPECT_TRUE(test::PumpUntil([&] { return test::FileNames(Out()).size() == 2; }, 20s));
    std::this_thread::sleep_for(6s);
    Stop(recorder);
    // The journal's lines: the loss with its reason, and the return.
    const std::string said = recorder.readAllStandardOutput().toStdString() +
                             recorder.readAllStandardError().toStdString();
    const auto lost = said.find("Устройство записи пропало: ");
    ASSERT_NE(lost, std::string::npos) << said;
    EXPECT_NE(said.substr(lost, said.find('\n', lost) - lost).find("поток"), std::string::npos) << said;
    EXPECT_NE(said.find("Устройство записи снова работает"), std::string::npos) << said;

    const auto files = test::Recorded(Out());
    ASSERT_EQ(files.size(), 2u) << said;
    for (const auto& file : files)
        ExpectBeepsWhereSent(file, feed, 500, 2);
    const auto& before = files[0];
    const auto& after = files[1];
    const double endBefore = test::SentMsOfBeep(before, before.Beeps.size() - 1, feed) +
                             static_cast<double>(before.Frames - before.Beeps.back()) * 1000.0 / test::FeedRate;
    const double startAfter = test::SentMsOfBeep(after, 0, feed) -
                              static_cast<double>(after.Beeps.front()) * 1000.0 / test::FeedRate;
    const std::vector<double> logged = test::LoggedCaptureGapsMs(Folder("logs"));
    ASSERT_EQ(logged.size(), 1u);
    std::printf("missing %.0f ms, logged %.0f ms\n", startAfter - endBefore, logged[0]);
    EXPECT_GT(startAfter - endBefore, 3000.0);
    EXPECT_NEAR(logged[0], startAfter - endBefore, 250.0);
}

// Passes RTP packets from one loopback port to another, dropping those that
// come within a span of wall-clock time: packets lost on the way.
class LossyRelay {
public:
    LossyRelay(int from, int to) : to_(to)
    {
        in_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        out_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<std::uint16_t>(from));
        bound_ = ::bind(in_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    ~LossyRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(in_);
        ::close(out_);
    }
    bool Bound() const { return bound_; }
    void DropBetween(double fromWallMs, double toWallMs)
    {
        dropFrom_ = fromWallMs;
        dropTo_ = toWallMs;
    }
    int Dropped() const { return dropped_; }

private:
    void Run()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(to_));
        std::vector<char> packet(65536);
        while (!stop_) {
            pollfd fd{in_, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(in_, packet.data(), packet.size(), 0);
            if (n <= 0)
                continue;
            const double now =
                std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
            if (now >= dropFrom_ && now < dropTo_) {
                ++dropped_;
                continue;
            }
            ::sendto(out_, packet.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }

    int in_ = -1, out_ = -1, to_;
    bool bound_ = false;
    std::atomic<double> dropFrom_{0}, dropTo_{0};
    std::atomic<int> dropped_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// D139: RTP packets lost on the way are a gap of their exact length: the
// audio after them keeps its place to the millisecond, the loss is said and
// is in the day's log with its length.
TEST_F(StreamSourceTest, LostRtpPacketsAreAGapOfTheirLength)
{
    Sender sender(Carriage::RtpSdp, dir.Path(), IcecastPort);
    LossyRelay relay(OwnPort(2), OwnPort(4));
    ASSERT_TRUE(relay.Bound());
    test::PacedFeeder feed(sender.Fifo(), BeepEvery, 1 << 20);
    sender.Start();
    // The recorder listens where the relay sends.
    std::ifstream in(sender.Address());
    std::string sdp((std::istreambuf_iterator<char>(in)), {});
    const std::string port = " " + std::to_string(OwnPort(2)) + " ";
    ASSERT_NE(sdp.find(port), std::string::npos) << sdp;
    sdp.replace(sdp.find(port), port.size(), " " + std::to_string(OwnPort(4)) + " ");
    const auto relayed = dir.Path() / "relayed.sdp";
    std::ofstream(relayed) << sdp;

    QProcess recorder;
    Start(recorder, Recorder(relayed.string(), false));
    ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    // 300 ms lost between two beeps, a second from now or more.
    const double now =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double beep = feed.WallMsOf(feed.BeepFrame(feed.BeepNear(now) + 1));
    relay.DropBetween(beep + 500, beep + 800);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(beep - now)) + 7s);
    Stop(recorder);
    const std::string said = recorder.readAllStandardOutput().toStdString() +
                             recorder.readAllStandardError().toStdString();
    ASSERT_GT(relay.Dropped(), 0);

    const auto files = test::Recorded(Out());
    ASSERT_EQ(files.size(), 1u) << said;
    ExpectBeepsWhereSent(files[0], feed, 20, 4);
    const std::vector<double> logged = test::LoggedCaptureGapsMs(Folder("logs"));
    ASSERT_EQ(logged.size(), 1u) << said;
    std::printf("%d packets dropped, logged %.0f ms\n", relay.Dropped(), logged[0]);
    EXPECT_NEAR(logged[0], 300.0, 15.0);
    EXPECT_NE(said.find("Нет звука с устройства записи"), std::string::npos) << said;
}

// A Shoutcast v1 server: its own status line ("ICY 200 OK") and its titles
// in the MP3 stream every 8192 bytes, the third changing them. Each title is
// said once, and the metadata is taken out of the audio: a steady 1 kHz tone
// in every whole second, nothing lost.
const char* const ShoutcastServer = R"(
import socket, subprocess, sys, threading, time
port = int(sys.argv[1]); titles = sys.argv[2:]
METAINT = 8192
def meta(title):
    text = ("StreamTitle='%s';" % title).encode()
    n = (len(text) + 15) // 16
    return bytes([n]) + text.ljust(n * 16, b'\0')
def serve(conn):
    head = b''
    while b'\r\n\r\n' not in head:
        chunk = conn.recv(4096)
        if not chunk:
            return
        head += chunk
    wants = b'icy-metadata: 1' in head.lower()
    conn.sendall(b'ICY 200 OK\r\nicy-name: KalvoRec test\r\ncontent-type: audio/mpeg\r\n' +
                 (b'icy-metaint: %d\r\n' % METAINT if wants else b'') + b'\r\n')
    enc = subprocess.Popen(['ffmpeg', '-nostdin', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i',
                            'sine=f=1000:r=44100', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k', '-f', 'mp3', '-'],
                           stdout=subprocess.PIPE)
    start = time.monotonic(); left = METAINT; told = None
    try:
        while True:
            data = enc.stdout.read(1024)
            if not data:
                break
            while data:
                take = data[:left]; conn.sendall(take); data = data[left:]; left -= len(take)
                if left == 0:
                    left = METAINT
                    if wants:
                        title = titles[min(int((time.monotonic() - start) / 3), len(titles) - 1)]
                        conn.sendall(meta(title) if title != told else b'\0'); told = title
    except OSError:
        pass
    finally:
        enc.kill()
listener = socket.socket(); listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', port)); listener.listen()
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)";

TEST_F(StreamSourceTest, AShoutcastServersTitlesAreSaidAndTakenOutOfTheAudio)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("python3", {"-c", ShoutcastServer, QString::number(OwnPort(4)), "Shout One", "Shout - Two"});
    ASSERT_TRUE(server.waitForStarted());
    const std::string address = "http://127.0.0.1:" + std::to_string(OwnPort(4)) + "/";
    // Up once a connection is taken (curl's 7: refused).
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            QProcess curl;
            curl.start("curl", {"-s", "-o", "/dev/null", "--max-time", "0.5", QString::fromStdString(address)});
            return curl.waitForFinished(5000) && curl.exitCode() != 7;
        },
        20s))
        << "the server did not come up";
    QProcess recorder;
    Start(recorder, Recorder(address, false));
    ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    std::this_thread::sleep_for(7s);
    Stop(recorder);
    server.kill();
    server.waitForFinished(5000);
    const std::string said = recorder.readAllStandardOutput().toStdString();
    for (const char* title : {"В эфире: Shout One", "В эфире: Shout - Two"}) {
        const auto at = said.find(title);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(title, at + 1), std::string::npos) << "said twice: " << said;
    }

    const auto names = test::FileNames(Out());
    ASSERT_EQ(names.size(), 1u);
    const auto pcm = test::DecodeWithProgram("mpg123", std::filesystem::path(Out()) / names[0]);
    ASSERT_GE(pcm.size() / 2, static_cast<std::size_t>(5 * test::FeedRate));
    for (std::size_t from = test::FeedRate / 2; from + test::FeedRate <= pcm.size() / 2; from += test::FeedRate)
        EXPECT_NEAR(test::ToneHzAt(pcm, from, 0), 1000, 2) << "the second from frame " << from;
    EXPECT_TRUE(test::LoggedCaptureGapsMs(Folder("logs")).empty());
}

// D140: the titles a station sets through Icecast's admin (`updinfo`) reach
// the journal and the day's now-playing file, and `--read-log` prints them
// among the day's events in time order, each about when it went on air.
TEST_F(StreamSourceTest, IcecastTitlesArePrintedAmongTheDaysEventsWhenTheyWentOnAir)
{
    Sender sender(Carriage::IcecastMp3, dir.Path(), IcecastPort);
    test::PacedFeeder feed(sender.Fifo(), BeepEvery, 1 << 20);
    sender.Start();
    QProcess recorder;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    recorder.setProcessEnvironment(env);
    Start(recorder, Recorder(sender.Address(), false));
    ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    const std::vector<std::string> titles{"Первая песня", "Artist - It's the second"};
    std::vector<double> setAt;
    for (const auto& title : titles) {
        std::this_thread::sleep_for(3s);
        setAt.push_back(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        QProcess curl;
        curl.start("curl",
                   {"-sf", "-u", "admin:kalvo-test", "-G", "--data-urlencode", QString::fromStdString("song=" + title),
                    "--data-urlencode",
                    QString::fromStdString("mount=/" + sender.Address().substr(sender.Address().rfind('/') + 1)),
                    "--data-urlencode", "mode=updinfo",
                    QString("http://127.0.0.1:%1/admin/metadata").arg(IcecastPort)});
        ASSERT_TRUE(curl.waitForFinished(10000));
        ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    }
    std::this_thread::sleep_for(4s);
    Stop(recorder);
    const std::string said = recorder.readAllStandardOutput().toStdString();
    for (const auto& title : titles)
        EXPECT_NE(said.find("В эфире: " + title), std::string::npos) << said;

    std::string logFile;
    for (const auto& f : std::filesystem::directory_iterator(Folder("logs")))
        if (f.path().extension() == ".log")
            logFile = f.path().string();
    QProcess reader;
    reader.setProcessEnvironment(env);
    Start(reader, {"--read-log", QString::fromStdString(logFile), "--config", QString::fromStdString(Ini())});
    const RunResult read = Finish(reader);
    ASSERT_EQ(read.Status, 0) << read.Err;
    std::vector<std::string> lines;
    std::istringstream in(read.Out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 4u) << read.Out;
    EXPECT_NE(lines.front().find("Запуск программы"), std::string::npos) << read.Out;
    EXPECT_NE(lines.back().find("Выход из программы"), std::string::npos) << read.Out;
    std::size_t last = 0;
    for (std::size_t t = 0; t < titles.size(); ++t) {
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("В эфире: " + titles[t]) != std::string::npos;
        });
        ASSERT_NE(at, lines.end()) << read.Out;
        const auto index = static_cast<std::size_t>(at - lines.begin());
        EXPECT_GT(index, last) << read.Out;
        last = index;
        // "dd.mm.yyyy  hh:nn:ss  В эфире: …", in UTC here.
        int d = 0, mo = 0, y = 0, h = 0, mi = 0, sec = 0;
        ASSERT_EQ(std::sscanf(at->c_str(), "%d.%d.%d %d:%d:%d", &d, &mo, &y, &h, &mi, &sec), 6) << *at;
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = sec;
        const double printed = static_cast<double>(timegm(&tm));
        std::printf("title %zu set at %.1f, printed at %.0f\n", t, setAt[t], printed);
        // To the second printed; Icecast puts a title in at its next metadata point, a second on at most.
        EXPECT_GE(printed, std::floor(setAt[t]) - 1.0) << *at;
        EXPECT_LE(printed, setAt[t] + 2.5) << *at;
    }
}

// Whatever cannot be recorded is refused at start with EX_CONFIG and a
// message naming it; a password in the address is never printed.
TEST_F(StreamSourceTest, AnAddressThatSendsNoAudioIsRefusedAtStartNamingWhy)
{
    std::ofstream(dir.Path() / "garbage.sdp") << "this is no session description\n";
    std::ofstream(dir.Path() / "unknown.sdp")
        << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\n"
           "t=0 0\r\nm=audio 5004 RTP/AVP 96\r\na=rtpmap:96 NOSUCHCODEC/48000\r\n";
    const std::string status = "http://127.0.0.1:" + std::to_string(IcecastPort) + "/status-json.xsl";
    const struct {
        std::string Address;
        const char* Says;
    } cases[] = {
        {"http://listener:secret@127.0.0.1:1/station.mp3", "http://listener:***@127.0.0.1:1/station.mp3"},
        {status, "status-json.xsl"},
        {(dir.Path() / "garbage.sdp").string(), "garbage.sdp"},
        {(dir.Path() / "missing.sdp").string(), "missing.sdp"},
        {(dir.Path() / "unknown.sdp").string(), "unknown.sdp"},
    };
    for (const auto& c : cases) {
        const RunResult r = Exec(Recorder(c.Address, false));
        EXPECT_EQ(r.Status, 78) << c.Address << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("secret"), std::string::npos) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(Out()) && !test::FileNames(Out()).empty()) << c.Address;
        std::printf("%s\n", r.Err.c_str());
    }
}

} // namespace
} // namespace kalvo
