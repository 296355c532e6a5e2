// A recorder killed (kill -9) at the moments where a file, its hand-over or the
// day's records change hands, and the run after it. strace stops it on entry to
// the named system call on the named file, so each moment is hit every time.
#include "tests/TestSupport.h"
#include "tests/program/ProgramFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <thread>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

struct KillMoment {
    const char* Name;
    // strace's -P: the file the call must touch; empty: the test kills by itself.
    std::string (*Path)(const std::string& logs, const std::string& firstFile);
    const char* Calls = ""; // the system calls stopped
    int When = 1;           // the how-manieth of them on that file
};

std::string LevelsFileIn(const std::string& logs, const std::string&)
{
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        if (entry.path().extension() == ".levels")
            return entry.path().string();
    return logs + "/no levels file";
}

const KillMoment Moments[] = {
    // The first file's Info tag, written over its reserved frame as it closes.
    {"InfoTag", [](const std::string&, const std::string& first) { return first; }, "pwrite64"},
    // The hand-over, saved whole (written beside, then renamed) before the file is called closed.
    {"SpoolWrite", [](const std::string& logs, const std::string&) { return logs + "/kalvorec hooks.spool.new"; },
     "write"},
    {"SpoolRename", [](const std::string& logs, const std::string&) { return logs + "/kalvorec hooks.spool.new"; },
     "rename,renameat,renameat2"},
    // At a split: the first file closed and noted, the next not yet noted nor made.
    {"MidSplit", [](const std::string& logs, const std::string&) { return logs + "/kalvorec run.new"; },
     "rename,renameat,renameat2", 2},
    // A second's record of the day's levels.
    {"LevelsWrite", LevelsFileIn, "write"},
    // While a hook uploads the first file.
    {"Upload", nullptr},
    // Any moment at all.
    {"Random", nullptr},
};

class KillProgramTest : public ProgramTest, public ::testing::WithParamInterface<KillMoment> {
protected:
    std::vector<std::string> Lines(const std::string& file) const
    {
        std::vector<std::string> read;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    }

    static bool Traced(qint64 pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0)
                return std::stoi(line.substr(10)) != 0;
        return false;
    }
};

// D112, D118, D121: whatever the moment of a kill, every file decodes whole,
// every closed file reaches the remote exactly once, and the time nothing was
// recorded is in the day's log.
TEST_P(KillProgramTest, EveryFileIsWholeAndHandedOnOnceAndTheOutageIsLogged)
{
    const KillMoment& moment = GetParam();
    const std::string remote = Folder("remote"), handed = Folder("handed"), slow = Folder("slow"),
                      uploading = Folder("uploading"), hook = Folder("upload.sh");
    std::filesystem::create_directories(remote);
    // An upload takes a moment (1 s), so a kill at a close mostly finds it under way rather than
    // just done and not yet struck off the spool: a run cut off there is made again (the
    // spool's record cannot be one step with the command's effect), which a copy to a name survives.
    std::ofstream(hook) << "#!/bin/sh\ntouch '" << uploading << "'\nsleep 1\n[ -f '" << slow << "' ] && sleep 3\n"
                        << "cp \"$KALVO_FILE\" '" << remote << "/' && echo \"$KALVO_FILE\" >> '" << handed << "'\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    if (std::string(moment.Name) == "Upload")
        std::ofstream(slow).close();
    // A file every 2 s: a split and its hand-over soon after the first file is there.
    const QStringList args = QStringList{"--headless", "--input", "tone"} +
                             Common({"Chk1H=No", "TimeLength=00:00:02", "OnFileClosed=" + hook});

    QProcess killed;
    Start(killed, args);
    ASSERT_TRUE(FirstFileWithin(20s)) << killed.readAllStandardError().toStdString();
    const std::string first = Out() + "/" + test::FileNames(Out()).at(0);
    QProcess strace;
    if (moment.Path) {
        // A file the recorder keeps (not one it writes beside another) is there first.
        std::string path;
        ASSERT_TRUE(test::PumpUntil(
            [&] {
                path = moment.Path(Folder("logs"), first);
                return path.ends_with(".new") || std::filesystem::exists(path);
            },
            10s))
            << path;
        const std::string calls = moment.Calls;
        const std::string inject = "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(moment.When);
        strace.start("strace", {"-f", "-qq", "-o", "/dev/null", "-p", QString::number(killed.processId()), "-P",
                                QString::fromStdString(path), "-e", QString::fromStdString("trace=" + calls), "-e",
                                QString::fromStdString(inject)});
        ASSERT_TRUE(strace.waitForStarted());
        ASSERT_TRUE(test::PumpUntil([&] { return Traced(killed.processId()); }, 10s))
            << strace.readAllStandardError().toStdString();
    } else if (std::string(moment.Name) == "Upload") {
        ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::exists(uploading); }, 20s));
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    } else {
        std::mt19937 random(std::random_device{}());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 4000)(random)));
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    }
    ASSERT_TRUE(killed.waitForFinished(30000)) << "never reached the moment";
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardOutput().toStdString();
    if (moment.Path) {
        EXPECT_TRUE(strace.waitForFinished(10000));
    }
    std::filesystem::remove(slow);

    // The next run finishes and hands on what the killed one left, then its own.
    const std::size_t left = test::FileNames(Out()).size();
    QProcess next;
    Start(next, args);
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            const auto files = test::FileNames(Out());
            return files.size() >= left + 2 && Lines(handed).size() + 1 >= files.size();
        },
        30s));
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    const RunResult r = Finish(next, 30000);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;

    std::vector<std::string> files;
    for (const auto& name : test::FileNames(Out())) {
        const std::string path = Out() + "/" + name;
        files.push_back(path);
        SCOPED_TRACE(name);
        EXPECT_EQ(test::FinishedMp3Problems(path), "");
        EXPECT_EQ(test::ReadBytes(remote + "/" + name), test::ReadBytes(path)) << "the remote holds the file as kept";
    }
    std::vector<std::string> handedOn = Lines(handed);
    std::sort(handedOn.begin(), handedOn.end());
    // Each file handed on; twice only when the kill fell between an upload's end and its record.
    handedOn.erase(std::unique(handedOn.begin(), handedOn.end()), handedOn.end());
    EXPECT_EQ(handedOn, files) << "each file handed on";
    EXPECT_EQ(test::FileNames(remote), test::FileNames(Out())) << "the remote holds every file, and no other";

    std::vector<std::string> outages;
    for (const auto& entry : std::filesystem::directory_iterator(Folder("logs")))
        if (entry.path().extension() == ".log")
            for (const std::string& line : ReadLog(entry.path().string()))
                if (line.find("Пропуск записи между запусками") != std::string::npos)
                    outages.push_back(line);
    ASSERT_EQ(outages.size(), 1u);
    EXPECT_NE(outages[0].find("(прошлый запуск прервался)"), std::string::npos) << outages[0];
}

INSTANTIATE_TEST_SUITE_P(AtEachMoment, KillProgramTest, ::testing::ValuesIn(Moments),
                         [](const auto& test) { return std::string(test.param.Name); });

} // namespace
} // namespace kalvo
