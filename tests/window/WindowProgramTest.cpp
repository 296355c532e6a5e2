// The real program with its window, as a station meets it: a virtual display
// (Xvfb) with a window manager (openbox), the sound server's null sink as the
// sound card, a tone played into it, and the window closed through the window
// manager's close request (wmctrl). Nothing in the program knows it is tested.
#include "eventlog/LogReader.h"
#include "tests/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Run once in each language the program speaks: the locale chooses (D95).
class WindowProgram : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // A display of our own, numbered after the process so parallel runs do not meet.
        display = ":" + std::to_string(200 + ::getpid() % 500);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(display));
        env.insert("XDG_RUNTIME_DIR", KALVO_PULSE_DIR);
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        env.insert("LC_ALL", GetParam());
        Start(xvfb, "Xvfb", {QString::fromStdString(display), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_TRUE(WaitFor([&] { return Run("xdotool", {"getmouselocation"}) == 0; }, 30s)) << "Xvfb did not come up";
        // Under a full test run openbox has sat for a minute without taking
        // the display (wmctrl -m: no window manager), saying nothing, while
        // run alone it comes up at once: it is started afresh, up to three times.
        int answer = -1, tries = 0;
        std::string said;
        for (; tries < 3 && answer != 0; ++tries) {
            if (wm.state() != QProcess::NotRunning) {
                wm.kill();
                wm.waitForFinished(5000);
            }
            Start(wm, "openbox", {});
            WaitFor([&] { return (answer = Run("wmctrl", {"-m"})) == 0 || wm.state() == QProcess::NotRunning; }, 20s);
            said += wm.readAllStandardError().toStdString();
        }
        ASSERT_EQ(answer, 0) << "openbox did not come up on " << display << " in " << tries << " tries (Xvfb "
                             << (xvfb.state() == QProcess::Running ? "running" : "gone") << "): " << said;
    }

    void TearDown() override
    {
        for (QProcess* p : {&program, &tone, &wm, &xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    void Start(QProcess& p, const QString& command, const QStringList& args)
    {
        p.setProcessEnvironment(env);
        p.start(command, args);
        ASSERT_TRUE(p.waitForStarted()) << command.toStdString();
    }

    int Run(const QString& command, const QStringList& args, std::string* out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(command, args);
        if (!p.waitForFinished(10000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput().toStdString();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    std::string Folder(const char* name) const { return (dir.Path() / name).string(); }

    TempDir dir;
    std::string display;
    QProcessEnvironment env;
    QProcess xvfb, wm, program, tone;
};

TEST_P(WindowProgram, AutostartRecordsTheToneAndTheCloseRequestKeepsEverything)
{
    const std::string ini = Folder("KalvoRec.ini");
    std::ofstream(ini).close(); // empty: every setting at its default, autostart on
    // D90: an empty store leaves the card's level as it is, and saves it; the card's at 100 %.
    ASSERT_EQ(Run("pactl", {"set-source-volume", "@DEFAULT_SOURCE@", "100%"}), 0);
    // D81: the window serves the archive as --headless does, when HttpListen says where.
    const QString listen = "127.0.0.1:" + QString::number(18600 + ::getpid() % 300);
    Start(program, KALVO_PROGRAM,
          {"--config", QString::fromStdString(ini), "--log-dir", QString::fromStdString(Folder("logs")), "--set",
           QString::fromStdString("PathWav=" + Folder("out")), "--set", "HttpListen=" + listen});
    std::string id;
    ASSERT_TRUE(WaitFor(
        [&] {
            return Run("xdotool", {"search", "--name", "Kalvo Ridozeda"}, &id) == 0;
        },
        20s))
        << "the window did not appear";

    // The tone plays across the countdown into the first seconds of the recording.
    Start(tone, "bash", {KALVO_SOUND_SERVER, "play", KALVO_PULSE_DIR, "1000", "15", "-20"});
    ASSERT_TRUE(WaitFor(
        [&] { return std::filesystem::is_directory(Folder("out")) && !test::FileNames(Folder("out")).empty(); }, 20s))
        << "autostart did not record within the nine-second countdown";
    std::string metrics;
    EXPECT_TRUE(WaitFor(
        [&] {
            return Run("curl", {"-sf", "http://" + listen + "/metrics"}, &metrics) == 0 &&
                   metrics.find("kalvorec_recording{station=\"KalvoRec\"} 1") != std::string::npos;
        },
        20s))
        << metrics;
    // The archive's pages in the program's language.
    std::string days;
    EXPECT_EQ(Run("curl", {"-sf", "http://" + listen + "/"}, &days), 0);
    EXPECT_NE(days.find(GetParam() == std::string("C.UTF-8") ? "Архив записей" : "Recordings archive"),
              std::string::npos)
        << days;
    ASSERT_TRUE(tone.waitForFinished(30000));
    std::this_thread::sleep_for(1500ms);

    ASSERT_EQ(Run("wmctrl", {"-c", "Kalvo Ridozeda - build 1.16"}), 0);
    ASSERT_TRUE(program.waitForFinished(30000)) << "the window did not close";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // The recording: one file, or two when an o'clock fell into the run (the
    // files are hourly) whose audio runs on across the hour; whole frames, the
    // tone at its pitch for seconds.
    const auto files = test::FileNames(Folder("out"));
    ASSERT_TRUE(files.size() == 1 || files.size() == 2) << files.front() << " ... " << files.back();
    if (files.size() == 2) {
        EXPECT_EQ(files[1].find(" ") + 3, files[1].find("_00_")) << files[1] << " begins at an o'clock";
    }
    std::vector<std::int16_t> pcm;
    for (const std::string& file : files) {
        const auto bytes = test::ReadBytes(Folder("out") + "/" + file);
        EXPECT_TRUE(test::ScanMp3(bytes).WholeFramesOnly) << file;
        const auto part = files.size() == 1 ? test::DecodeMp3(bytes) : test::DecodeMp3Gapless(bytes);
        pcm.insert(pcm.end(), part.begin(), part.end());
    }
    const std::int64_t frames = static_cast<std::int64_t>(pcm.size() / 2);
    const auto [first, last] = test::LoudStretch(pcm, 1036); // above -30 dBFS
    ASSERT_GE(first, 0) << "no tone in " << frames << " frames";
    EXPECT_GE(last - first, 2 * 44100) << "seconds of tone were recorded";
    EXPECT_NEAR(test::ToneFrequency(pcm, first, last), 1000.0, 5.0);
    EXPECT_GE(frames, last + 44100) << "the silence after the tone, up to the close, is in the file too";

    // The day's log: the start record, then the exit record written at the close;
    // beside it the day's levels (D96). A run across midnight has two days of each.
    std::vector<std::string> logs = test::FileNames(Folder("logs"));
    // D112: and the run's note, which says it ended cleanly.
    const auto note = std::find(logs.begin(), logs.end(), "kalvorec run");
    ASSERT_NE(note, logs.end()) << ::testing::PrintToString(logs);
    logs.erase(note);
    std::string noted;
    std::getline(std::ifstream(Folder("logs") + "/kalvorec run"), noted);
    EXPECT_TRUE(noted.starts_with("stopped\t")) << noted;
    // D123: and the key its archive signs evidence with, which only its owner reads.
    const auto key = std::find(logs.begin(), logs.end(), "kalvorec evidence.key");
    ASSERT_NE(key, logs.end()) << ::testing::PrintToString(logs);
    logs.erase(key);
    EXPECT_EQ(std::filesystem::status(Folder("logs") + "/kalvorec evidence.key").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(logs.size() == 2 || logs.size() == 4) << ::testing::PrintToString(logs);
    std::vector<std::string> dayLogs;
    for (std::size_t i = 0; i < logs.size(); i += 2) {
        EXPECT_TRUE(logs[i].ends_with(".levels") && logs[i + 1].ends_with(".log")) << ::testing::PrintToString(logs);
        const LogReadResult log = ReadLogFile(Folder("logs") + "/" + logs[i + 1], LogKeys::Defaults());
        ASSERT_TRUE(log.Ok) << log.Error;
        dayLogs.insert(dayLogs.end(), log.Lines.begin(), log.Lines.end());
    }
    ASSERT_GE(dayLogs.size(), 2u);
    EXPECT_NE(dayLogs.front().find("Запуск программы"), std::string::npos);
    EXPECT_NE(dayLogs.back().find("Выход из программы"), std::string::npos);

    // What the window saved.
    std::ifstream in(ini);
    std::stringstream saved;
    saved << in.rdbuf();
    for (const char* line : {"ChkAutoStart=Yes", "Chk1H=Yes", "MP3_BitRate=8", "RecLevel=100", "TimeDetect=800",
                             "LevelDetect=-60", "CountDelRotation=30"})
        EXPECT_NE(saved.str().find(line), std::string::npos) << line << " in\n" << saved.str();
    EXPECT_NE(saved.str().find("PathWav=" + Folder("out") + "/"), std::string::npos) << saved.str();
    // The mixer panel found the sound server's mixer and chose its capture line.
    EXPECT_NE(saved.str().find("RecDevice=Default (PulseAudio)"), std::string::npos) << saved.str();
    EXPECT_NE(saved.str().find("RecLine=Capture"), std::string::npos) << saved.str();
}

std::string LanguageName(const ::testing::TestParamInfo<const char*>& run)
{
    return run.index == 0 ? "Russian" : "English";
}

// D111: a settings file named with --config that is not there: the window
// names it and offers to make it. Leaving (the default, and Escape) refuses as
// the other modes do, with no folder made; the other button makes the file and
// the window opens on it.
TEST_P(WindowProgram, AMissingSettingsFileIsOfferedAndMadeOnlyWhenAsked)
{
    const std::string ini = Folder("typo") + "/deeper/y.ini";
    const QStringList args{"--config",  QString::fromStdString(ini),
                           "--log-dir", QString::fromStdString(Folder("logs")),
                           "--set",     QString::fromStdString("PathWav=" + Folder("out"))};
    auto question = [&] {
        std::string id;
        EXPECT_TRUE(WaitFor(
            [&] {
                return Run("xdotool", {"search", "--onlyvisible", "--name", "^KalvoRec$"}, &id) == 0;
            },
            20s))
            << "the question did not appear";
        return QString::fromStdString(id).trimmed().split('\n').value(0);
    };

    Start(program, KALVO_PROGRAM, args);
    const QString leave = question();
    // Keys go where the focus is, once the question has it.
    ASSERT_TRUE(WaitFor([&] { return Run("xdotool", {"windowactivate", "--sync", leave}) == 0; }, 20s));
    ASSERT_EQ(Run("xdotool", {"key", "Escape"}), 0);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 78);
    EXPECT_FALSE(std::filesystem::exists(Folder("typo"))) << "no folders made for a typo";

    Start(program, KALVO_PROGRAM, args);
    const QString create = question();
    ASSERT_TRUE(WaitFor([&] { return Run("xdotool", {"windowactivate", "--sync", create}) == 0; }, 20s));
    // From the default button, the other one.
    ASSERT_EQ(Run("xdotool", {"key", "Tab", "space"}), 0);
    std::string id;
    ASSERT_TRUE(WaitFor(
        [&] {
            return Run("xdotool", {"search", "--name", "Kalvo Ridozeda"}, &id) == 0;
        },
        20s))
        << "the window did not open on the new file";
    EXPECT_TRUE(std::filesystem::exists(ini));
    ASSERT_EQ(Run("wmctrl", {"-c", "Kalvo Ridozeda - build 1.16"}), 0);
    ASSERT_TRUE(program.waitForFinished(30000)) << "the window did not close";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowProgram, ::testing::Values("C.UTF-8", "en_GB.UTF-8"), LanguageName);

} // namespace
} // namespace kalvo
