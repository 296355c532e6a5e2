#pragma once
// Event hooks: a command per event (a finished file, a silence that began or
// ended, capture lost or back), run without a shell, off the main thread, at
// most one per hook at a time, killed when it runs too long. What the program
// fills in reaches a hook only through its environment (KALVO_EVENT,
// KALVO_FILE, ...), never as a word of its command line. A hook that fails is
// journaled with its status; recording never waits for one.

#include "common/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvo {

enum class HookEvent { FileClosed, SilenceStart, SilenceEnd, CaptureLost, CaptureBack, LoudnessAlarm, LoudnessNormal };

// "OnFileClosed" and so on: the setting that holds the event's command.
const char* HookSettingName(HookEvent event);
// "FileClosed" and so on: the value of KALVO_EVENT.
const char* HookEventName(HookEvent event);

// The command split into its words: blanks (spaces, tabs) separate words; a
// word may hold blanks inside double or single quotes; a backslash outside
// single quotes takes the next character as it is. Nothing else is special:
// no variables, patterns, pipes or redirections. Answers nothing (and says why
// in error) for an unclosed quote or a trailing backslash, and an empty list
// for a blank command (no hook).
std::optional<std::vector<std::string>> SplitHookCommand(const std::string& command, std::string& error);

// How one hook runs.
struct HookSetup {
    // Killed, with its children, when it runs longer; 0: never for its time.
    std::chrono::milliseconds KillAfter{60000};
    // D71: a run that fails (an exit status, a signal, killed) is tried again,
    // after FirstRetry, then at doubling delays up to MostRetry, until it
    // succeeds; the runs not yet done are kept in the spool, so that a
    // restart takes them up, and none is refused for the queue's length.
    bool Reliable = false;
};

class HookRunner {
public:
    struct Options {
        std::chrono::milliseconds KillAfter{60000}; // for Set without a setup
        std::chrono::milliseconds ExitWait{30000};  // for hooks still running at the end
        std::size_t QueueLimit = 64;                // events waiting behind a running hook
        std::string SpoolPath;                      // the reliable hooks' runs not yet done; empty: none kept
        std::chrono::milliseconds FirstRetry{2000};
        std::chrono::milliseconds MostRetry{300000};
        std::size_t OutputLimit = 64 * 1024; // bytes of a run's output that reach the journal
    };
    using Journal = std::function<void(const std::string&)>; // called from hook threads

    HookRunner(Options options, Journal journal);
    // Waits for running and waiting hooks up to ExitWait, then kills what is left.
    ~HookRunner();
    HookRunner(const HookRunner&) = delete;
    HookRunner& operator=(const HookRunner&) = delete;

    // The command of one event, set once; false (and a journal line) when it
    // cannot be split or the event has one already. A reliable hook takes up
    // the runs the spool holds for it.
    bool Set(HookEvent event, const std::string& command);
    bool Set(HookEvent event, const std::string& command, HookSetup setup);
    bool Has(HookEvent event) const;
    // Main thread: queues a run of the event's hook with these variables (besides
    // KALVO_EVENT) added to the program's environment. Returns at once.
    void Fire(HookEvent event, std::map<std::string, std::string> variables);

private:
    struct Run {
        std::map<std::string, std::string> Variables;
    };
    struct Hook {
        HookEvent Event{};
        std::vector<std::string> Words;
        HookSetup Setup;
        std::deque<Run> Queue; // a reliable hook's running run stays at its front until it succeeds
        std::thread Worker;
    };
    void Work(Hook& hook);
    // True when the run ended with status 0.
    // lockFd: the hand-over lock its processes hold as descriptor 3 (-1: none).
    bool Execute(const Hook& hook, const Run& run, int lockFd = -1);
    // D116: the lock one hand-over holds at a time, across a crash; none
    // (without a file) when the spool has no lock file to be had; nothing when
    // the end came while another process held it.
    std::optional<FileDescriptor> HandOverLock(const std::string& name);
    void Say(const std::string& text) const;
    // Under mutex_: the reliable hooks' queues into the spool file, whole.
    void WriteSpool();
    // The spool as the last run left it, by event name.
    std::map<std::string, std::vector<Run>> ReadSpool();

    Options options_;
    Journal journal_;
    std::map<HookEvent, Hook> hooks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int wakeFd_ = -1; // written once by the destructor, to wake the waits
    std::chrono::steady_clock::time_point killAllAt_ = std::chrono::steady_clock::time_point::max();
    bool spoolFailureSaid_ = false;
    bool spoolRead_ = false;
    std::map<std::string, std::vector<Run>> spoolLeft_; // of hooks not set (yet) in this run
};

} // namespace kalvo
