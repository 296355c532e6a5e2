// Two stations on one machine, started as the template unit starts them: each
// instance with its own settings file and log folder, each capturing its own
// null sink of the sound server, each recording its own tone.
#include "eventlog/LogReader.h"
#include "tests/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace kalvo {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The unit's lines that start the program, with %h and %i filled in as systemd does.
std::vector<QStringList> UnitCommands(const std::string& unit, const std::string& home, const std::string& instance)
{
    std::ifstream in(unit);
    std::vector<QStringList> commands;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ExecStartPre=", 0) != 0 && line.rfind("ExecStart=", 0) != 0)
            continue;
        line = std::regex_replace(line.substr(line.find('=') + 1), std::regex("%h"), home);
        line = std::regex_replace(line, std::regex("%i"), instance);
        commands.push_back(QString::fromStdString(line).split(' ', Qt::SkipEmptyParts));
    }
    return commands;
}

int RunToEnd(const QProcessEnvironment& env, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return -1;
    return p.exitCode();
}

TEST(Stations, TwoInstancesRecordTheirOwnTonesIntoTheirOwnFoldersAndLogs)
{
    TempDir dir;
    const std::string home = dir.Path().string();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", KALVO_PULSE_DIR);
    env.insert("HOME", QString::fromStdString(home));

    struct Station {
        std::string Name;
        int Hz = 0;
        QString Module{}; // the null sink's module, unloaded at the end
        QProcess Program{};
    };
    Station stations[2];
    stations[0].Name = "radio1";
    stations[0].Hz = 440;
    stations[1].Name = "radio2";
    stations[1].Hz = 1250;
    for (auto& s : stations) {
        QProcess load;
        load.setProcessEnvironment(env);
        load.start("pactl", {"load-module", "module-null-sink", QString::fromStdString("sink_name=" + s.Name),
                             "rate=44100", "channels=2"});
        ASSERT_TRUE(load.waitForFinished(10000));
        s.Module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
        ASSERT_FALSE(s.Module.isEmpty()) << load.readAllStandardError().toStdString();

        std::filesystem::create_directories(home + "/.config/KalvoRec");
        std::ofstream(home + "/.config/KalvoRec/" + s.Name + ".ini")
            << "[kalvorec]\nPathWav=" << home << "/" << s.Name << "-out/\nChkSignalLowDetect=No\n"
            << "Chk1H=No\nTimeLength=99:00:00\n"; // one file, even across an hour

        const auto commands = UnitCommands(KALVO_STATION_UNIT, home, s.Name);
        ASSERT_EQ(commands.size(), 2u) << "ExecStartPre and ExecStart";
        ASSERT_EQ(RunToEnd(env, commands[0].front(), commands[0].mid(1)), 0) << commands[0].join(' ').toStdString();
        QProcessEnvironment own = env;
        own.insert("PULSE_SOURCE", QString::fromStdString(s.Name + ".monitor")); // as a drop-in would set it
        s.Program.setProcessEnvironment(own);
        s.Program.start(KALVO_PROGRAM, commands[1].mid(1)); // the unit's arguments to the built program
        ASSERT_TRUE(s.Program.waitForStarted());
    }
    for (auto& s : stations)
        ASSERT_TRUE(test::PumpUntil(
            [&] {
                const auto out = home + "/" + s.Name + "-out";
                return std::filesystem::is_directory(out) && !test::FileNames(out).empty();
            },
            20s))
            << s.Name << " did not start recording: " << s.Program.readAllStandardError().toStdString();

    // Both tones at once, each into its own station's sink.
    QProcess tones[2];
    for (int i = 0; i < 2; ++i) {
        tones[i].setProcessEnvironment(env);
        tones[i].start("bash", {"-c", QString("sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 4 sine %1 gain -20 pad 0.5 "
                                              "0.2 | paplay -d %2")
                                          .arg(stations[i].Hz)
                                          .arg(QString::fromStdString(stations[i].Name))});
    }
    for (auto& t : tones)
        ASSERT_TRUE(t.waitForFinished(30000));
    std::this_thread::sleep_for(1500ms);
    for (auto& s : stations) {
        s.Program.terminate();
        ASSERT_TRUE(s.Program.waitForFinished(30000));
        EXPECT_EQ(s.Program.exitCode(), 0) << s.Name << ": " << s.Program.readAllStandardError().toStdString()
                                           << s.Program.readAllStandardOutput().toStdString();
        QProcess unload;
        unload.setProcessEnvironment(env);
        unload.start("pactl", {"unload-module", s.Module});
        unload.waitForFinished(10000);
    }

    for (const auto& s : stations) {
        const auto out = home + "/" + s.Name + "-out";
        const auto files = test::FileNames(out);
        ASSERT_EQ(files.size(), 1u) << s.Name;
        const auto pcm = test::DecodeMp3(test::ReadBytes(out + "/" + files[0]));
        const auto [first, last] = test::LoudStretch(pcm, 1036); // above -30 dBFS
        ASSERT_GE(first, 0) << s.Name << " heard no tone";
        EXPECT_GE(last - first, 2 * 44100) << s.Name;
        EXPECT_NEAR(test::ToneFrequency(pcm, first, last), s.Hz, 5.0) << s.Name << " heard the other station";
        // D62: the station's name, from its settings file's, in the file's tag.
        EXPECT_EQ(test::FfprobeTag(out + "/" + files[0], "TRSN"), s.Name);

        const auto logs = home + "/.local/share/KalvoRec/" + s.Name;
        const auto logFiles = test::FileNames(logs);
        ASSERT_EQ(logFiles.size(), 1u) << s.Name;
        const auto log = ReadLogFile(logs + "/" + logFiles[0], LogKeys::Defaults());
        ASSERT_TRUE(log.Ok) << log.Error;
        ASSERT_GE(log.Lines.size(), 2u);
        EXPECT_NE(log.Lines.front().find("Запуск программы"), std::string::npos);
        EXPECT_NE(log.Lines.back().find("Выход из программы"), std::string::npos);
    }
}

} // namespace
} // namespace kalvo
