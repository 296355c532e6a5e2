// D144: JACK's ports recorded by a JACK client of the recorder's own, against
// a real jackd on its dummy driver at 48 kHz (one for the test run) and
// jack_metro beeping once a second: the beeps land a second apart to the
// sample after the one resampling, on both channels of a mono port; a
// metronome that quits is a lost capture, said and logged, recorded again
// once it is back; a server or a port that is not there is refused at start.
#include "tests/program/ProgramFixture.h"
#include "tests/program/TimedAudio.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

class JackTest : public ProgramTest {
protected:
    JackTest() { std::signal(SIGPIPE, SIG_IGN); }
    ~JackTest() override { StopMetro(); }

    static QProcessEnvironment Env(const char* server = KALVO_JACK_SERVER)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("JACK_DEFAULT_SERVER", server);
        env.insert("JACK_NO_AUDIO_RESERVATION", "1");
        return env;
    }

    // A client name of this test process's own: two tests share the server.
    static std::string MetroName() { return "metro" + std::to_string(::getpid()); }
    static std::string MetroPort() { return MetroName() + ":60_bpm"; }

    bool PortListed(const std::string& port) const
    {
        QProcess lsp;
        lsp.setProcessEnvironment(Env());
        lsp.start("jack_lsp", {});
        lsp.waitForFinished(5000);
        return lsp.readAllStandardOutput().split('\n').contains(QByteArray::fromStdString(port));
    }

    void StartMetro()
    {
        metro.setProcessEnvironment(Env());
        metro.setStandardOutputFile(QProcess::nullDevice());
        metro.setStandardErrorFile(QProcess::nullDevice());
        metro.start("jack_metro", {"-n", QString::fromStdString(MetroName()), "-b", "60", "-f", "880", "-D", "50"});
        ASSERT_TRUE(metro.waitForStarted());
        ASSERT_TRUE(test::PumpUntil([&] { return PortListed(MetroPort()); }, 10s)) << "jack_metro did not come up";
    }
    void StopMetro()
    {
        metro.kill();
        metro.waitForFinished(5000);
    }

    // The metronome, and the recorder on its port until its first file is there.
    void StartRecording(QProcess& recorder)
    {
        ASSERT_NO_FATAL_FAILURE(StartMetro());
        recorder.setProcessEnvironment(Env());
        Start(recorder, QStringList{"--headless", "--input", QString::fromStdString("jack:" + MetroPort())} +
                            Common({"ChkSignalLowDetect=No", "Chk1H=No", "TimeLength=99:00:00"}));
        ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    }
    static std::string StopRecorder(QProcess& recorder)
    {
        ::kill(static_cast<pid_t>(recorder.processId()), SIGTERM);
        EXPECT_TRUE(recorder.waitForFinished(30000));
        return recorder.readAllStandardOutput().toStdString() + recorder.readAllStandardError().toStdString();
    }

    QProcess metro;
};

TEST_F(JackTest, TheMetronomesBeepsLandASecondApartOnBothChannels)
{
    QProcess recorder;
    ASSERT_NO_FATAL_FAILURE(StartRecording(recorder));
    std::this_thread::sleep_for(7s);
    const std::string said = StopRecorder(recorder);
    EXPECT_EQ(recorder.exitCode(), 0) << said;
    EXPECT_NE(said.find("48000 Гц, с пересчётом в 44100 Гц"), std::string::npos) << said;

    const auto files = test::Recorded(Out());
    ASSERT_EQ(files.size(), 1u) << said;
    const auto& beeps = files[0].Beeps;
    ASSERT_GE(beeps.size(), 5u) << said;
    // 48000 of the server's frames between beeps: 44100 of the file's, give or take the codec's rounding.
    for (std::size_t i = 1; i < beeps.size(); ++i)
        EXPECT_NEAR(beeps[i] - beeps[i - 1], 44100, 3) << "beeps " << i - 1 << " and " << i;
    // The one port is heard alike on both channels.
    const auto pcm = test::DecodeWithProgram("mpg123", std::filesystem::path(Out()) / files[0].Name);
    const auto beep = static_cast<std::size_t>(beeps[1]);
    double left = 0, right = 0;
    for (std::size_t f = beep; f < beep + 2000 && 2 * f + 1 < pcm.size(); ++f) {
        left += std::abs(pcm[2 * f]);
        right += std::abs(pcm[2 * f + 1]);
    }
    EXPECT_GT(left, 0);
    EXPECT_NEAR(right / left, 1.0, 0.05);
    EXPECT_TRUE(test::LoggedCaptureGapsMs(Folder("logs")).empty());
}

TEST_F(JackTest, AMetronomeThatQuitsIsALostCaptureRecordedAgainOnceItIsBack)
{
    QProcess recorder;
    ASSERT_NO_FATAL_FAILURE(StartRecording(recorder));
    std::this_thread::sleep_for(3s);
    StopMetro();
    std::this_thread::sleep_for(3s);
    StartMetro();
    EXPECT_TRUE(test::PumpUntil([&] { return test::FileNames(Out()).size() == 2; }, 20s));
    std::this_thread::sleep_for(4s);
    const std::string said = StopRecorder(recorder);
    EXPECT_NE(said.find("Устройство записи пропало: "), std::string::npos) << said;
    EXPECT_NE(said.find(MetroPort()), std::string::npos) << said;
    EXPECT_NE(said.find("Устройство записи снова работает"), std::string::npos) << said;

    const auto files = test::Recorded(Out());
    ASSERT_EQ(files.size(), 2u) << said;
    for (const auto& file : files)
        EXPECT_GE(file.Beeps.size(), 2u) << file.Name;
    const auto gaps = test::LoggedCaptureGapsMs(Folder("logs"));
    ASSERT_EQ(gaps.size(), 1u) << said;
    EXPECT_GE(gaps[0], 2500.0);
}

// A server that is not running, a port it does not have and a source that
// names no port or three are refused at start with EX_CONFIG, naming them.
TEST_F(JackTest, AServerOrPortThatIsNotThereIsRefusedAtStart)
{
    const struct {
        const char* Server;
        const char* Input;
        const char* Says;
    } cases[] = {
        {"kalvo-nobody-runs-this", "jack:system:capture_1", "JACK"},
        {KALVO_JACK_SERVER, "jack:nosuch:out", "nosuch:out"},
        {KALVO_JACK_SERVER, "jack:system:playback_1", "system:playback_1"},
        {KALVO_JACK_SERVER, "jack:a:1,b:1,c:1", "jack:a:1,b:1,c:1"},
        {KALVO_JACK_SERVER, "jack:", "jack:"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(Env(c.Server));
        Start(p, QStringList{"--headless", "--input", c.Input} + Common());
        const RunResult r = Finish(p, 30000);
        EXPECT_EQ(r.Status, 78) << c.Input << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Input << ": " << r.Err;
    }
}

} // namespace
} // namespace kalvo
