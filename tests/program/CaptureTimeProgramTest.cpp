// The built program capturing from a sound server whose source the test feeds
// itself, so that it knows the moment each sample entered the server: beeps
// must be stamped where they were sent, and an outage of the server must be
// logged as the audio it cost, measured on the decoded files.
#include "common/LogChannel.h"
#include "eventlog/LogReader.h"
#include "tests/TestSupport.h"
#include "tests/program/TimedAudio.h"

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

constexpr int Rate = test::FeedRate;
constexpr std::int64_t BeepEvery = Rate / 2; // a beep each half second
using test::PacedFeeder;
using test::Recorded;
using test::RecordedFile;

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
        const auto errors = test::BeepStampErrorsMs(file, feed);
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_NEAR(errors[i], 0.0, 50.0) << "the beep at frame " << file.Beeps[i] << " of " << file.Name;
        return file.Beeps.size();
    }

    // The server, its feed and a recorder of its source, started in that order;
    // back once the recorder has made its first file (a slow build starts late).
    void StartAll()
    {
        ASSERT_TRUE(server.Start());
        // A small pipe: while the server does not read, it holds little stale sound.
        feeder.emplace(server.Fifo(), BeepEvery);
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
    const auto logged = test::LoggedCaptureGapsMs(Logs());
    ASSERT_EQ(logged.size(), outages.size());
    for (std::size_t i = 0; i < outages.size(); ++i) {
        const RecordedFile& before = files[i];
        const RecordedFile& after = files[i + 1];
        const std::int64_t lastBeep = before.Beeps.back(), firstBeep = after.Beeps.front();
        const double endBefore = test::SentMsOfBeep(before, before.Beeps.size() - 1, *feeder) +
                                 static_cast<double>(before.Frames - lastBeep) * 1000.0 / Rate;
        const double startAfter = test::SentMsOfBeep(after, 0, *feeder) -
                                  static_cast<double>(firstBeep) * 1000.0 / Rate;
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
