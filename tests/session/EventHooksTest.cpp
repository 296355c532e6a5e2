// The event hooks: how a command is split, what a hook receives, and what
// happens to one that fails, hangs or is still busy.
#include "session/EventHooks.h"
#include "session/StationListeners.h"
#include "settings/Parametrs.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

TEST(SplitHookCommand, FollowsTheDocumentedRule)
{
    struct Case {
        std::string command;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"rclone copy /srv/rec nas:rec", {"rclone", "copy", "/srv/rec", "nas:rec"}},
        {"  a \t b  ", {"a", "b"}},
        {R"(notify "two words" 'single $HOME' x)", {"notify", "two words", "single $HOME", "x"}},
        {R"(a\ b c\"d)", {"a b", "c\"d"}},
        {R"("")", {""}},
        {R"(pre"mid dle"post)", {"premid dlepost"}},
        {R"('it''s')", {"its"}},
        {R"("a\"b")", {"a\"b"}},
        {R"('a\b')", {"a\\b"}},
        {"x; rm -rf / | tee $(id) > f *", {"x;", "rm", "-rf", "/", "|", "tee", "$(id)", ">", "f", "*"}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto words = SplitHookCommand(c.command, error);
        ASSERT_TRUE(words) << c.command << ": " << error;
        EXPECT_EQ(*words, c.words) << c.command;
    }
    for (const char* bad : {"a \"open", "a 'open", "trailing\\"}) {
        std::string error;
        EXPECT_FALSE(SplitHookCommand(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

class HookRunnerTest : public ::testing::Test {
protected:
    // A script that appends its words, one a line, then the KALVO_ variables, to out.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = (dir.Path() / name).string();
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string Out() const { return (dir.Path() / "out").string(); }
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    HookRunner::Journal Collect()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            journal.push_back(line);
        };
    }
    std::vector<std::string> Journal()
    {
        std::lock_guard lock(mutex);
        return journal;
    }
    bool JournalHas(const std::string& text)
    {
        for (const auto& line : Journal())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> journal;
};

TEST_F(HookRunnerTest, WhatTheProgramFillsInArrivesInTheEnvironmentAndNeverAsAWord)
{
    const auto hook = Script("hook", "for a in \"$@\"; do echo \"arg:$a\"; done >> \"$OUT\"\n"
                                     "env | grep '^KALVO_' | sort >> \"$OUT\"");
    ::setenv("OUT", Out().c_str(), 1);
    // A file name that a shell would take for commands, if it ever saw it.
    const std::string hostile = dir.Folder() + "x; touch pwned $(touch pwned2) `touch pwned3` '\" *.mp3";
    {
        HookRunner runner({}, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, "'" + hook + "' copy \"to the nas\""));
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", hostile}, {"KALVO_TIME", "2026-12-13T14:05:00"}});
    } // the destructor waits for the hook
    EXPECT_EQ(Read(Out()), "arg:copy\narg:to the nas\nKALVO_EVENT=FileClosed\nKALVO_FILE=" + hostile +
                               "\nKALVO_TIME=2026-12-13T14:05:00\n");
    for (const char* p : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / p)) << p;
    EXPECT_TRUE(Journal().empty()) << Journal().front();
}

TEST_F(HookRunnerTest, AHookGetsNoOpenFileOfTheProgramsButItsStandardOnes)
{
    // A descriptor without close-on-exec, as a library's socket may be.
    const int devNull = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(devNull, 50), 50);
    ::close(devNull);
    const auto hook = Script("fds", "[ -e /proc/$$/fd/50 ] && echo inherited >> \"$OUT\"\n"
                                    "[ -e /proc/$$/fd/2 ] && echo stderr >> \"$OUT\"\n"
                                    "exit 0");
    ::setenv("OUT", Out().c_str(), 1);
    {
        HookRunner runner({}, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::CaptureBack, hook));
        EXPECT_FALSE(runner.Set(HookEvent::CaptureBack, hook)) << "a hook is set once";
        runner.Fire(HookEvent::CaptureBack, {});
    }
    ::close(50);
    EXPECT_EQ(Read(Out()), "stderr\n");
    EXPECT_EQ(Journal(), std::vector<std::string>{"Обработчик OnCaptureBack уже задан"});
}

TEST_F(HookRunnerTest, FailuresAreJournaledWithTheirStatus)
{
    struct Case {
        std::string command;
        std::string said;
    };
    const Case cases[] = {
        {Script("fails", "exit 3"), "Обработчик OnCaptureLost завершился с кодом 3"},
        {Script("killed", "kill -9 $$"), "Обработчик OnCaptureLost прерван сигналом 9"},
        {(dir.Path() / "missing").string(), "Обработчик OnCaptureLost не запустился: No such file or directory"},
        {Script("fine", "exit 0"), ""},
    };
    for (const auto& c : cases) {
        journal.clear();
        {
            HookRunner runner({}, Collect());
            ASSERT_TRUE(runner.Set(HookEvent::CaptureLost, c.command));
            runner.Fire(HookEvent::CaptureLost, {});
        }
        if (c.said.empty())
            EXPECT_TRUE(Journal().empty()) << c.command;
        else
            EXPECT_EQ(Journal(), std::vector<std::string>{c.said}) << c.command;
    }
    HookRunner runner({}, Collect());
    EXPECT_FALSE(runner.Set(HookEvent::SilenceStart, "notify \"open"));
    EXPECT_FALSE(runner.Has(HookEvent::SilenceStart));
    EXPECT_EQ(Journal().back(), "Обработчик OnSilenceStart не задан: незакрытая кавычка");
}

TEST_F(HookRunnerTest, AHangingHookIsKilledWithItsChildrenAndTheNextRunGoesAhead)
{
    // The hook starts a child that would outlive it, then hangs.
    const auto hook = Script("hangs", "echo run >> \"$OUT\"\nsleep 600 &\necho $! > \"$OUT.child\"\nsleep 600");
    ::setenv("OUT", Out().c_str(), 1);
    HookRunner::Options options;
    options.KillAfter = 300ms;
    HookRunner runner(options, Collect());
    ASSERT_TRUE(runner.Set(HookEvent::SilenceStart, hook));
    runner.Fire(HookEvent::SilenceStart, {});
    runner.Fire(HookEvent::SilenceStart, {});
    ASSERT_TRUE(test::PumpUntil([&] { return Journal().size() == 2; }, 20s));
    EXPECT_EQ(Journal()[0], "Обработчик OnSilenceStart работал дольше 1 с и остановлен");
    EXPECT_EQ(Read(Out()), "run\nrun\n") << "the second run waited for the first to end";
    const pid_t child = std::stoi(Read(Out() + ".child"));
    EXPECT_TRUE(test::PumpUntil([&] { return ::kill(child, 0) != 0; }, 5s)) << "the hook's own child went with it";
}

TEST_F(HookRunnerTest, OneRunAtATimeAndABoundedQueue)
{
    const auto hook = Script("slow", "echo start >> \"$OUT\"\nsleep 0.2\necho end >> \"$OUT\"");
    ::setenv("OUT", Out().c_str(), 1);
    HookRunner::Options options;
    options.QueueLimit = 2;
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, hook));
        for (int i = 0; i < 4; ++i)
            runner.Fire(HookEvent::FileClosed, {});
    }
    // The first may already run when the others come; at least one of four is refused.
    const std::string out = Read(Out());
    EXPECT_TRUE(out == "start\nend\nstart\nend\n" || out == "start\nend\nstart\nend\nstart\nend\n") << out;
    EXPECT_TRUE(JournalHas("Обработчик OnFileClosed занят: событие пропущено"));
}

TEST_F(HookRunnerTest, AtTheEndRunningHooksGetTheirTimeAndNoLonger)
{
    const std::string started = (dir.Path() / "started").string();
    const auto hook = Script("long", "touch '" + started + "'\nexec sleep 600");
    HookRunner::Options options;
    options.ExitWait = 200ms;
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::CaptureBack, hook));
        runner.Fire(HookEvent::CaptureBack, {});
        runner.Fire(HookEvent::CaptureBack, {});
        ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::exists(started); })) << "the first run began";
    }
    EXPECT_TRUE(JournalHas("Обработчик OnCaptureBack остановлен при выходе из программы"));
    EXPECT_TRUE(JournalHas("Обработчик OnCaptureBack: 1 событий не обработано до выхода"));
}

// D116: after a kill -9 mid-upload, the orphaned upload and the next run's
// retry ran together. One hand-over runs at a time, across a crash: the
// processes a hand-over starts hold its lock, and a run that finds it held
// (as a killed recorder's orphan holds it) waits for it to end, said once.
TEST_F(HookRunnerTest, OneHandOverRunsAtATimeEvenAcrossAKill)
{
    ::setenv("OUT", Out().c_str(), 1);
    const std::string spool = dir.Folder() + "kalvorec hooks.spool";
    const std::string lock = spool + ".lock";
    // Tells whether anyone else could take the lock while the hook runs.
    const auto tell = Script("tell", "if flock -n '" + lock + "' true; then echo free; else echo held; fi >> \"$OUT\"");
    std::ofstream(dir.Folder() + "a.mp3") << "a";
    FileDescriptor orphan(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(orphan.Get(), LOCK_EX), 0);
    HookRunner::Options options;
    options.SpoolPath = spool;
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, tell, HookSetup{60s, true}));
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", dir.Folder() + "a.mp3"}});
        ASSERT_TRUE(test::PumpUntil([&] { return JournalHas("передача, начатая до перезапуска, ещё идёт"); }));
        EXPECT_EQ(Read(Out()), "") << "not while the orphan runs";
        orphan.Reset(); // the orphan ends
        ASSERT_TRUE(test::PumpUntil([&] { return !Read(Out()).empty(); }));
    }
    EXPECT_EQ(Read(Out()), "held\n") << "the hook holds the lock while it runs";
    EXPECT_EQ(Read(spool), "") << "handed over";
}

// D71: a finished file's hand-over that fails (a remote away, a slow link
// killed) is tried again until it is done, in order, and what is not done at
// the end waits in the spool for the next run; none is refused for the queue.
TEST_F(HookRunnerTest, AReliableHookIsRetriedUntilItSucceedsAndItsSpoolOutlivesTheRun)
{
    ::setenv("OUT", Out().c_str(), 1);
    const std::string spool = dir.Folder() + "kalvorec hooks.spool";
    const std::string failed = dir.Folder() + "failed";
    // Fails twice (the remote away), then hands each file over.
    const auto flaky = Script("flaky", "n=$(cat \"$OUT.n\" 2>/dev/null || echo 0); echo $((n+1)) > \"$OUT.n\"\n"
                                       "[ $n -lt 2 ] && exit 7\necho \"$KALVO_FILE\" >> \"$OUT\"");
    const auto away = Script("away", "touch \"$OUT.away\"; exit 1");
    for (const char* f : {"a.mp3", "b.mp3", "c.mp3"})
        std::ofstream(dir.Folder() + f) << f;
    HookRunner::Options options;
    options.SpoolPath = spool;
    options.FirstRetry = 20ms;
    options.ExitWait = 200ms;
    options.QueueLimit = 1;
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, flaky, HookSetup{60s, true}));
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", dir.Folder() + "a.mp3"}});
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", dir.Folder() + "b.mp3"}});
        ASSERT_TRUE(test::PumpUntil(
            [&] { return Read(Out()).size() > 0 && Read(Out()).find("b.mp3") != std::string::npos; }, 10s));
    }
    EXPECT_EQ(Read(Out()), dir.Folder() + "a.mp3\n" + dir.Folder() + "b.mp3\n") << "in order, each once";
    EXPECT_TRUE(JournalHas("Обработчик OnFileClosed завершился с кодом 7"));
    EXPECT_TRUE(JournalHas("Обработчик OnFileClosed: новая попытка через 1 с"));
    EXPECT_EQ(Read(spool), "") << "nothing left to do";

    // The remote stays away to the end: the runs wait in the spool...
    journal.clear();
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, away, HookSetup{60s, true}));
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", dir.Folder() + "c.mp3"}, {"KALVO_STATION", "radio\t1"}});
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", dir.Folder() + "gone.mp3"}});
        runner.Fire(HookEvent::FileClosed, {{"KALVO_FILE", dir.Folder() + "a.mp3"}});
        ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::exists(Out() + ".away"); })) << "the first try ran";
    }
    EXPECT_TRUE(JournalHas("событий не обработано до выхода; они сохранены до следующего запуска"));
    // ...and the next run takes them up, first, with their variables.
    journal.clear();
    std::filesystem::remove(Out());
    const auto records = Script("records", "echo \"$KALVO_FILE|$KALVO_STATION\" >> \"$OUT\"");
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, records, HookSetup{60s, true}));
        ASSERT_TRUE(test::PumpUntil([&] { return Read(spool).empty(); }, 10s)) << Read(spool);
    }
    EXPECT_EQ(Read(Out()), dir.Folder() + "c.mp3|radio\t1\n" + dir.Folder() + "a.mp3|\n");
    EXPECT_TRUE(JournalHas("Обработчик OnFileClosed: 3 событий из прошлого запуска ждут обработки"));
    EXPECT_TRUE(
        JournalHas("Обработчик OnFileClosed: файла " + dir.Folder() + "gone.mp3 больше нет, событие пропущено"));
}

// D72: a hook's output reaches the journal in whole lines with its name, up
// to a bound (a `yes` as a hook once wrote 20 GB); the children it leaves
// behind go with it; the service manager's socket is not its to speak on.
TEST_F(HookRunnerTest, AHooksOutputIsJournaledBoundedAndItsLeftoversEndWithIt)
{
    ::setenv("OUT", Out().c_str(), 1);
    ::setenv("NOTIFY_SOCKET", "/run/systemd/notify", 1);
    ::setenv("WATCHDOG_USEC", "30000000", 1);
    const auto hook = Script("talks", "echo first line\nprintf 'no end'\n"
                                      "env | grep -c -e '^NOTIFY_SOCKET=' -e '^WATCHDOG_USEC=' > \"$OUT\"\n"
                                      "sleep 600 &\necho $! > \"$OUT.child\"\nexit 0");
    const auto flood = Script("flood", "head -c 1000000 /dev/zero | tr '\\0' 'y'");
    HookRunner::Options options;
    options.OutputLimit = 1000;
    {
        HookRunner runner(options, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::CaptureBack, hook));
        ASSERT_TRUE(runner.Set(HookEvent::CaptureLost, flood));
        runner.Fire(HookEvent::CaptureBack, {});
        runner.Fire(HookEvent::CaptureLost, {});
    }
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    EXPECT_TRUE(JournalHas("Обработчик OnCaptureBack: first line"));
    EXPECT_TRUE(JournalHas("Обработчик OnCaptureBack: no end"));
    EXPECT_EQ(Read(Out()), "0\n") << "neither variable reached the hook";
    const pid_t child = std::stoi(Read(Out() + ".child"));
    EXPECT_TRUE(test::PumpUntil([&] { return ::kill(child, 0) != 0; }, 5s)) << "the hook's child outlived it";
    EXPECT_TRUE(JournalHas("Обработчик OnCaptureLost: вывод обрезан, пропущено байт: 999000"));
    std::size_t shown = 0;
    for (const auto& line : Journal())
        if (line.rfind("Обработчик OnCaptureLost: yyy", 0) == 0)
            shown += line.size() - std::string("Обработчик OnCaptureLost: ").size();
    EXPECT_EQ(shown, 1000u);
}

// D71: a bound of 0 is none: an upload over a slow link runs as long as it needs.
TEST_F(HookRunnerTest, AHookWithoutABoundRunsAsLongAsItNeeds)
{
    ::setenv("OUT", Out().c_str(), 1);
    const auto hook = Script("slow", "sleep 1.5\necho done >> \"$OUT\"");
    {
        HookRunner runner({}, Collect());
        ASSERT_TRUE(runner.Set(HookEvent::FileClosed, hook, HookSetup{0ms, false}));
        runner.Fire(HookEvent::FileClosed, {});
    }
    EXPECT_EQ(Read(Out()), "done\n");
    EXPECT_TRUE(Journal().empty()) << Journal().front();
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// D107: a hook still running as the station's listeners go says its lines and its
// end while they wait for it: the queue those lines go to outlives the hooks'
// threads (AddressSanitizer sees a use after free otherwise).
TEST(StationListenersEnd, AHookStillRunningSpeaksIntoAQueueThatIsStillThere)
{
    test::TempDir dir;
    Parametrs params;
    HookRunner::Options options = StationListeners::HookOptions(dir.Folder() + "kalvorec");
    options.ExitWait = std::chrono::milliseconds(300);
    const std::string marker = dir.Folder() + "started";
    const SystemClock clock;
    {
        StationListeners listeners(params, clock, StationListeners::HookLines::ToSession, options);
        ASSERT_TRUE(listeners.Hooks.Set(HookEvent::SilenceStart,
                                        "sh -c 'echo early; touch " + marker + "; sleep 5; echo late'"));
        listeners.Hooks.Fire(HookEvent::SilenceStart, {});
        ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::exists(marker); }));
    }                                     // killed after 300 ms: its line and its end are said as the listeners go
    QCoreApplication::sendPostedEvents(); // what was queued for them is dropped, never run
}

} // namespace
} // namespace kalvo
