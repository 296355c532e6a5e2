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

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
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

// A WebDAV server on loopback (rclone's), started and stopped at will.
class Remote {
public:
    Remote(std::string folder, int port) : folder_(std::move(folder)), port_(port) {}
    ~Remote() { Stop(); }
    void Start()
    {
        server_.start("rclone", {"serve", "webdav", QString::fromStdString(folder_), "--addr",
                                 QString("127.0.0.1:%1").arg(port_)});
        server_.waitForStarted();
        test::PumpUntil([&] { return QProcess::execute("curl", {"-sf", "-o", "/dev/null", Url()}) == 0; }, 10s);
    }
    void Stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        server_.waitForFinished(10000);
    }
    QString Url() const { return QString("http://127.0.0.1:%1/").arg(port_); }

private:
    std::string folder_;
    int port_;
    QProcess server_;
};

// Two stations on one machine, started from the template unit's lines, each
// handing its files over through its hook to one remote (rclone, WebDAV on
// loopback) that is away for a while: both stations' files arrive whole and
// apart (D62: KALVO_STATION; D71: the hand-over retried until it is done).
TEST(Stations, TwoInstancesRecordTheirOwnTonesIntoTheirOwnFoldersAndLogs)
{
    TempDir dir;
    const std::string home = dir.Path().string();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", KALVO_PULSE_DIR);
    env.insert("HOME", QString::fromStdString(home));
    const std::string central = home + "/central";
    std::filesystem::create_directories(central);
    Remote remote(central, test::FreeTcpPort());
    env.insert("RCLONE_CONFIG_CENTRAL_TYPE", "webdav");
    env.insert("RCLONE_CONFIG_CENTRAL_URL", remote.Url());
    // The README's upload recipe, failing fast so that the recorder's retries show.
    const std::string upload = home + "/kalvo-upload";
    std::ofstream(upload) << "#!/bin/sh\nexec rclone copy --retries 1 --low-level-retries 1 --contimeout 2s "
                             "\"$KALVO_FILE\" \"central:recordings/$KALVO_STATION/\"\n";
    std::filesystem::permissions(upload, std::filesystem::perms::owner_all);

    struct Station {
        std::string Name;
        int Hz = 0;
        int Level = 0;    // RecLevel, %
        QString Module{}; // the null sink's module, unloaded at the end
        QProcess Program{};
    };
    auto volume = [&](const std::string& source) {
        QProcess get;
        get.setProcessEnvironment(env);
        get.start("pactl", {"get-source-volume", QString::fromStdString(source)});
        get.waitForFinished(10000);
        return get.readAllStandardOutput().toStdString();
    };
    const std::string defaultBefore = volume("vsink.monitor");
    ASSERT_FALSE(defaultBefore.empty());
    Station stations[2];
    stations[0].Name = "radio1";
    stations[0].Hz = 440;
    stations[0].Level = 95;
    stations[1].Name = "radio2";
    stations[1].Hz = 1250;
    stations[1].Level = 85;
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
            << "Chk1H=No\nTimeLength=00:00:03\nOnFileClosed=" << upload << "\n" // a file every 3 s
            << "RecLevel=" << s.Level << "\n";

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

    // D78: each station's level on its own source; the server's default source untouched.
    for (const auto& s : stations)
        EXPECT_NE(volume(s.Name + ".monitor").find(" " + std::to_string(s.Level) + "% "), std::string::npos)
            << s.Name << ": " << volume(s.Name + ".monitor");
    EXPECT_EQ(volume("vsink.monitor"), defaultBefore) << "the server's default source is left alone";

    // The remote is away at the first hand-overs (a file every 3 s), and back a few seconds later.
    std::this_thread::sleep_for(5s);
    remote.Start();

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
        ASSERT_TRUE(s.Program.waitForFinished(40000));
        const std::string said = s.Program.readAllStandardError().toStdString() +
                                 s.Program.readAllStandardOutput().toStdString();
        EXPECT_EQ(s.Program.exitCode(), 0) << s.Name << ": " << said;
        EXPECT_NE(said.find("Обработчик OnFileClosed: новая попытка через"), std::string::npos)
            << s.Name << ": the remote was never away\n"
            << said;
        QProcess unload;
        unload.setProcessEnvironment(env);
        unload.start("pactl", {"unload-module", s.Module});
        unload.waitForFinished(10000);
    }

    for (const auto& s : stations) {
        const auto out = home + "/" + s.Name + "-out";
        const auto files = test::FileNames(out);
        ASSERT_GE(files.size(), 3u) << s.Name;
        // Every file at the remote, whole, in the station's own folder.
        const std::string there = central + "/recordings/" + s.Name;
        EXPECT_EQ(test::FileNames(there), files) << s.Name;
        for (const auto& f : files)
            EXPECT_EQ(test::ReadBytes(there + "/" + f), test::ReadBytes(out + "/" + f)) << s.Name << " " << f;
        // The files in a row, as a gapless player plays them.
        std::vector<std::int16_t> pcm;
        for (const auto& f : files) {
            const auto part = test::DecodeMp3Gapless(test::ReadBytes(out + "/" + f));
            pcm.insert(pcm.end(), part.begin(), part.end());
        }
        const auto [first, last] = test::LoudStretch(pcm, 1036); // above -30 dBFS
        ASSERT_GE(first, 0) << s.Name << " heard no tone";
        EXPECT_GE(last - first, 2 * 44100) << s.Name;
        EXPECT_NEAR(test::ToneFrequency(pcm, first, last), s.Hz, 5.0) << s.Name << " heard the other station";
        // D62: the station's name, from its settings file's, in the file's tag.
        EXPECT_EQ(test::FfprobeTag(out + "/" + files[0], "TRSN"), s.Name);
        EXPECT_EQ(Read(home + "/.local/share/KalvoRec/" + s.Name + "/kalvorec hooks.spool"), "")
            << s.Name << ": nothing left to hand over";

        const auto logs = home + "/.local/share/KalvoRec/" + s.Name;
        std::vector<std::string> logFiles;
        for (const auto& f : test::FileNames(logs))
            if (f.ends_with(".log"))
                logFiles.push_back(f);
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
