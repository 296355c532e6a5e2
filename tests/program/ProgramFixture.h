/*
 * Gives each test its own folder for settings, recordings and logs, and runs the built program
 * against them as a separate process. Argument lists come from Common or CommonIn; Start launches
 * a process and Finish collects its status and output, so a test can signal or watch the run in
 * between. Exec and Replay do both steps for runs that end by themselves. The checks then read
 * what the run left on disk, going through the program again for its logs.
 */
#pragma once
// The built program run as a station or a script would run it: its settings
// file, its folders, and its runs started, finished and their logs read.
#include "tests/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kalvo {

using test::TempDir;

struct RunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() { std::ofstream(Ini()).close(); } // D111: a named settings file is there; empty: the defaults
    std::string Folder(const char* name) const { return (dir.Path() / name).string(); }
    std::string Ini() const { return Folder("KalvoRec.ini"); }
    std::string Out() const { return Folder("out"); }
    std::string LogFile(const char* day) const { return Folder("logs") + "/kalvorec " + day + ".log"; }

    QStringList Common(const std::vector<std::string>& sets = {}) const
    {
        return CommonIn(Out(), Folder("logs"), sets);
    }

    // PathWav is set first and the caller's sets follow, so a test can pass its own PathWav, such
    // as /proc/, to override the folder given here.
    QStringList CommonIn(const std::string& out, const std::string& logs,
                         const std::vector<std::string>& sets = {}) const
    {
        QStringList args{"--config", QString::fromStdString(Ini()),           "--log-dir", QString::fromStdString(logs),
                         "--set",    QString::fromStdString("PathWav=" + out)};
        for (const auto& s : sets)
            args << "--set" << QString::fromStdString(s);
        return args;
    }

    // A failed ASSERT leaves only this function, not the test that called it.
    static void Start(QProcess& p, const QStringList& args)
    {
        p.setProgram(KALVO_PROGRAM);
        p.setArguments(args);
        p.start();
        ASSERT_TRUE(p.waitForStarted());
    }

    // Returns only output not yet read from p: a test that polled readAllStandardOutput must keep
    // what it took. With merged channels, Err stays empty.
    static RunResult Finish(QProcess& p, int timeoutMs = 120000)
    {
        EXPECT_TRUE(p.waitForFinished(timeoutMs));
        return RunResult{p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }

    RunResult Exec(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        Start(p, args);
        return Finish(p);
    }

    RunResult Replay(const std::string& wav, const char* start, const std::vector<std::string>& sets = {})
    {
        return Exec(QStringList{"--replay", QString::fromStdString(wav), "--start", start} + Common(sets));
    }

    bool FirstFileWithin(std::chrono::seconds timeout)
    {
        // The folder is checked first because the recorder may not have made it yet. A timeout of
        // zero suits callers that poll in a loop of their own.
        return test::PumpUntil([&] { return std::filesystem::is_directory(Out()) && !test::FileNames(Out()).empty(); },
                               timeout);
    }

    // One recording of whole frames holding at least minFrames of audio (the
    // encoder's tail included).
    void ExpectOneCompleteFile(std::size_t minFrames)
    {
        const auto files = test::FileNames(Out());
        ASSERT_EQ(files.size(), 1u);
        const auto bytes = test::ReadBytes(std::filesystem::path(Out()) / files[0]);
        EXPECT_TRUE(test::ScanMp3(bytes).WholeFramesOnly);
        // Samples are interleaved stereo, so half their number is frames: 88200 samples make 44100
        // frames, one second.
        EXPECT_GE(test::DecodeMp3(bytes).size() / 2, minFrames);
    }

    // The day's log of a run begins with its start record and ends with its exit record.
    void ExpectStartAndExitRecords()
    {
        std::string logFile;
        for (const auto& f : std::filesystem::directory_iterator(Folder("logs")))
            if (f.path().extension() == ".log")
                logFile = f.path().string();
        const auto log = ReadLog(logFile);
        // Stops before front() and back() could touch an empty log, and keeps one record from
        // passing as both.
        ASSERT_GE(log.size(), 2u);
        EXPECT_NE(log.front().find("Запуск программы"), std::string::npos);
        EXPECT_NE(log.back().find("Выход из программы"), std::string::npos);
    }

    std::vector<std::string> ReadLog(const std::string& file)
    {
        const RunResult r = Exec(
            {"--read-log", QString::fromStdString(file), "--config", QString::fromStdString(Ini())});
        EXPECT_EQ(r.Status, 0) << r.Err;
        std::vector<std::string> lines;
        std::istringstream in(r.Out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Tone with digital silence over [silentFrom, silentTo) seconds.
    std::string Wav(double seconds, double silentFrom = 0, double silentTo = 0)
    {
        auto pcm = test::Tone(static_cast<std::int64_t>(seconds * 44100), 1000, 8000);
        // Wav(10, 3, 5.5) zeroes frames 132300 to 242549; the defaults zero none. silentTo must
        // not exceed seconds, or the writes run past the buffer.
        for (auto f = static_cast<std::size_t>(silentFrom * 44100); f < silentTo * 44100; ++f)
            pcm[2 * f] = pcm[2 * f + 1] = 0;
        // Every call in a test writes the same in.wav, replacing the one before.
        return test::WriteWav(dir.Path() / "in.wav", pcm);
    }

    TempDir dir;
};

} // namespace kalvo
