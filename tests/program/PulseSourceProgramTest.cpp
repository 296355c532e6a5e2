// D142: a sound server's source recorded through the server's own library:
// a private PulseAudio server whose station sink is unloaded while the
// recorder records its monitor, and loaded again. The recorder must say the
// loss and come back to the same source, never record another meanwhile:
// the default source plays a tone of its own, which must appear in no file.
#include "tests/program/PrivateSoundServer.h"
#include "tests/program/ProgramFixture.h"
#include "tests/program/TimedAudio.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;
constexpr double StationHz = 700, ElsewhereHz = 300;

class PulseSourceTest : public ProgramTest {
protected:
    PulseSourceTest() { std::signal(SIGPIPE, SIG_IGN); }
    ~PulseSourceTest() override
    {
        for (auto* p : {&station, &elsewhere}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    QProcessEnvironment Env() const { return server.Env(); }
    std::string Pactl(const QStringList& args) const { return server.Pactl(args); }
    // A tone into a sink from a file, for a minute.
    void Play(QProcess& player, const char* sink, double hz)
    {
        const auto file = dir.Path() / (std::string(sink) + ".raw");
        if (!std::filesystem::exists(file))
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(test::Tone(60 * Rate, hz, 8000).data()),
                       static_cast<std::streamsize>(60 * Rate * 2 * sizeof(std::int16_t)));
        player.setProcessEnvironment(Env());
        player.start("pacat", {"--playback", "--raw", QString("--device=%1").arg(sink), "--format=s16le",
                               "--rate=44100", "--channels=2", QString::fromStdString(file.string())});
        ASSERT_TRUE(player.waitForStarted());
    }

    test::PrivateSoundServer server{dir.Path() / "pulse"};
    QProcess station, elsewhere;
};

TEST_F(PulseSourceTest, ASourceThatGoesAwayIsALostCaptureNeverAnotherSource)
{
    ASSERT_TRUE(server.Start());
    std::string module = Pactl({"load-module", "module-null-sink", "sink_name=station1", "rate=44100", "channels=2"});
    ASSERT_FALSE(module.empty());
    Play(station, "station1", StationHz);
    Play(elsewhere, "vsink", ElsewhereHz); // the default source hears this
    QProcess recorder;
    recorder.setProcessEnvironment(Env());
    Start(recorder, QStringList{"--headless", "--input", "pulse:station1.monitor"} +
                        Common({"ChkSignalLowDetect=No", "Chk1H=No", "TimeLength=99:00:00"}));
    ASSERT_TRUE(FirstFileWithin(30s)) << recorder.readAllStandardError().toStdString();
    std::this_thread::sleep_for(3s);
    Pactl({"unload-module", QString::fromStdString(module)});
    std::this_thread::sleep_for(3s);
    station.waitForFinished(5000); // its sink went
    module = Pactl({"load-module", "module-null-sink", "sink_name=station1", "rate=44100", "channels=2"});
    Play(station, "station1", StationHz);
    EXPECT_TRUE(test::PumpUntil([&] { return test::FileNames(Out()).size() == 2; }, 20s));
    std::this_thread::sleep_for(4s);
    ::kill(static_cast<pid_t>(recorder.processId()), SIGTERM);
    ASSERT_TRUE(recorder.waitForFinished(30000));
    const std::string said = recorder.readAllStandardOutput().toStdString() +
                             recorder.readAllStandardError().toStdString();
    EXPECT_NE(said.find("Устройство записи пропало: "), std::string::npos) << said;
    EXPECT_NE(said.find("Устройство записи снова работает"), std::string::npos) << said;
    EXPECT_EQ(said.find("Звук теперь идёт из"), std::string::npos) << said;

    const auto names = test::FileNames(Out());
    ASSERT_EQ(names.size(), 2u) << said;
    for (const auto& name : names) {
        const auto pcm = test::DecodeWithProgram("ffmpeg", std::filesystem::path(Out()) / name);
        ASSERT_GE(pcm.size() / 2, static_cast<std::size_t>(2 * Rate)) << name;
        // Every whole second holds the station's tone, or silence, never the other source's.
        for (std::size_t from = Rate / 2; from + Rate <= pcm.size() / 2; from += Rate)
            for (int channel = 0; channel < 2; ++channel) {
                const double hz = test::ToneHzAt(pcm, from, channel);
                EXPECT_TRUE(hz == 0 || std::abs(hz - StationHz) < 15) << name << " at frame " << from << ": " << hz;
            }
    }
    const auto gaps = test::LoggedCaptureGapsMs(Folder("logs"));
    ASSERT_EQ(gaps.size(), 1u) << said;
    EXPECT_GE(gaps[0], 3000.0);
}

// A source the server does not have, and a server that is not running, are
// refused at start with EX_CONFIG, naming them.
TEST_F(PulseSourceTest, ASourceOrServerThatIsNotThereIsRefusedAtStart)
{
    ASSERT_TRUE(server.Start());
    auto nowhere = Env();
    nowhere.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir.Path() / "no-server").string()));
    std::filesystem::create_directories(dir.Path() / "no-server");
    const struct {
        QProcessEnvironment Env;
        const char* Input;
        const char* Says;
    } cases[] = {{Env(), "pulse:nosuch.monitor", "nosuch.monitor"}, {nowhere, "pulse:vsink.monitor", "vsink.monitor"}};
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(c.Env);
        Start(p, QStringList{"--headless", "--input", c.Input} + Common());
        const RunResult r = Finish(p, 30000);
        EXPECT_EQ(r.Status, 78) << c.Input << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    }
}

} // namespace
} // namespace kalvo
