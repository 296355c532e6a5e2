#include "session/EventHooks.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kalvo {

const char* HookSettingName(HookEvent event)
{
    switch (event) {
    case HookEvent::FileClosed: return "OnFileClosed";
    case HookEvent::SilenceStart: return "OnSilenceStart";
    case HookEvent::SilenceEnd: return "OnSilenceEnd";
    case HookEvent::CaptureLost: return "OnCaptureLost";
    case HookEvent::CaptureBack: return "OnCaptureBack";
    }
    return "";
}

const char* HookEventName(HookEvent event)
{
    return HookSettingName(event) + 2; // without "On"
}

std::optional<std::vector<std::string>> SplitHookCommand(const std::string& command, std::string& error)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '\\') {
            if (i + 1 == command.size()) {
                error = "обратная косая черта в конце";
                return std::nullopt;
            }
            word += command[++i];
            inWord = true;
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) {
        error = "незакрытая кавычка";
        return std::nullopt;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// The program's environment with the hook's variables put over it.
std::vector<std::string> Environment(const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos && variables.count(entry.substr(0, eq)))
            continue;
        env.push_back(entry);
    }
    for (const auto& [name, value] : variables)
        env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

HookRunner::HookRunner(Options options, Journal journal)
    : options_(options), journal_(std::move(journal)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

HookRunner::~HookRunner()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        killAllAt_ = std::chrono::steady_clock::now() + options_.ExitWait;
    }
    wake_.notify_all();
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // Full or closed: the running hooks keep their own bound.
    }
    for (auto& [event, hook] : hooks_)
        if (hook.Worker.joinable())
            hook.Worker.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool HookRunner::Set(HookEvent event, const std::string& command)
{
    std::string error;
    const auto words = SplitHookCommand(command, error);
    if (!words) {
        Say(std::string("Обработчик ") + HookSettingName(event) + " не задан: " + error);
        return false;
    }
    if (words->empty())
        return true;
    // Its thread reads the words unlocked: a hook is set once, before any event.
    if (hooks_.count(event)) {
        Say(std::string("Обработчик ") + HookSettingName(event) + " уже задан");
        return false;
    }
    Hook& hook = hooks_[event];
    hook.Event = event;
    hook.Words = *words;
    hook.Worker = std::thread([this, &hook] { Work(hook); });
    return true;
}

bool HookRunner::Has(HookEvent event) const
{
    return hooks_.count(event) > 0;
}

void HookRunner::Fire(HookEvent event, std::map<std::string, std::string> variables)
{
    const auto found = hooks_.find(event);
    if (found == hooks_.end())
        return;
    Hook& hook = found->second;
    variables["KALVO_EVENT"] = HookEventName(event);
    {
        std::lock_guard lock(mutex_);
        // D47: one run at a time; a finished file waits its turn rather than being skipped.
        if (hook.Queue.size() >= options_.QueueLimit) {
            Say(std::string("Обработчик ") + HookSettingName(event) + " занят: событие пропущено");
            return;
        }
        hook.Queue.push_back(Run{std::move(variables)});
    }
    wake_.notify_all();
}

void HookRunner::Work(Hook& hook)
{
    for (;;) {
        Run run;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !hook.Queue.empty(); });
            if (hook.Queue.empty())
                return; // stopping with nothing left
            if (std::chrono::steady_clock::now() >= killAllAt_) {
                Say(std::string("Обработчик ") + HookSettingName(hook.Event) + ": " +
                    std::to_string(hook.Queue.size()) + " событий не обработано до выхода");
                hook.Queue.clear();
                return;
            }
            run = std::move(hook.Queue.front());
            hook.Queue.pop_front();
        }
        Execute(hook, run);
    }
}

void HookRunner::Execute(const Hook& hook, const Run& run)
{
    const std::string name = std::string("Обработчик ") + HookSettingName(hook.Event);
    std::vector<std::string> args = hook.Words;
    std::vector<std::string> env = Environment(run.Variables);
    auto argv = Pointers(args);
    auto envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1); // its output beside ours on standard error
    // Nothing else of ours: not the settings lock, not the archive server's sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE); // ignored here, but not for the hook
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0); // D48: its own group, so a kill takes its children too
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        Say(name + " не запустился: " + std::strerror(spawned));
        return;
    }

    const auto killAt = std::chrono::steady_clock::now() + options_.KillAfter;
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool killed = false;
    bool atExit = false;
    while (pidFd >= 0) {
        auto deadline = killAt;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            atExit = killAllAt_ < killAt;
            deadline = std::min(deadline, killAllAt_);
            stopping = stopping_;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        // Rounded up, so a wake-up never comes before the deadline it waits for.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // Until the end is asked for, the destructor's wake-up may shorten the deadline.
        pollfd fds[2] = {{pidFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, stopping ? 1 : 2, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready > 0 && (fds[0].revents & POLLIN))
            break; // it ended
    }
    // Without a pidfd (a kernel before 5.3) the hook is waited for without a bound.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (pidFd >= 0)
        ::close(pidFd);
    if (killed && atExit)
        Say(name + " остановлен при выходе из программы");
    else if (killed)
        Say(name + " работал дольше " + std::to_string((options_.KillAfter.count() + 999) / 1000) + " с и остановлен");
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        Say(name + " завершился с кодом " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
        Say(name + " прерван сигналом " + std::to_string(WTERMSIG(status)));
}

void HookRunner::Say(const std::string& text) const
{
    if (journal_)
        journal_(text);
}

} // namespace kalvo
