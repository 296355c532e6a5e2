#include "session/EventHooks.h"
#include "common/Translation.h"
#include "session/GuardedSpawn.h"

#include "common/WholeFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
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
    case HookEvent::LoudnessAlarm: return "OnLoudnessAlarm";
    case HookEvent::LoudnessNormal: return "OnLoudnessNormal";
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
                error = Tr("EventHooks", "обратная косая черта в конце");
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
        error = Tr("EventHooks", "незакрытая кавычка");
        return std::nullopt;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// The program's environment with the hook's variables put over it. D72: not
// the service manager's: a hook that wrote to NOTIFY_SOCKET would speak for the recorder.
std::vector<std::string> Environment(const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        if (eq != std::string::npos && variables.count(name))
            continue;
        if (name == "NOTIFY_SOCKET" || name == "WATCHDOG_USEC" || name == "WATCHDOG_PID")
            continue;
        env.push_back(entry);
    }
    for (const auto& [name, value] : variables)
        env.push_back(name + "=" + value);
    return env;
}

// A spool line: the event's name, then NAME=VALUE fields, tab-separated;
// backslash, tab and line feed escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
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
    return Set(event, command, HookSetup{options_.KillAfter, false});
}

bool HookRunner::Set(HookEvent event, const std::string& command, HookSetup setup)
{
    std::string error;
    const auto words = SplitHookCommand(command, error);
    if (!words) {
        Say(Fill(Tr("EventHooks", "%1 не задан: %2"),
                 {Fill(Tr("EventHooks", "Обработчик %1"), {HookSettingName(event)}), error}));
        return false;
    }
    if (words->empty())
        return true;
    // Its thread reads the words unlocked: a hook is set once, before any event.
    std::unique_lock lock(mutex_); // another hook's thread may be writing the spool from the map
    if (hooks_.count(event)) {
        lock.unlock();
        Say(Fill(Tr("EventHooks", "%1 уже задан"),
                 {Fill(Tr("EventHooks", "Обработчик %1"), {HookSettingName(event)})}));
        return false;
    }
    Hook& hook = hooks_[event];
    hook.Event = event;
    hook.Words = *words;
    hook.Setup = setup;
    if (setup.Reliable) {
        // D71: what the last run left undone comes first.
        if (!spoolRead_) {
            spoolLeft_ = ReadSpool();
            spoolRead_ = true;
        }
        auto& left = spoolLeft_[HookEventName(event)];
        const std::size_t count = left.size();
        for (Run& run : left)
            hook.Queue.push_back(std::move(run));
        spoolLeft_.erase(HookEventName(event));
        WriteSpool();
        lock.unlock();
        if (count > 0)
            Say(Fill(Tr("EventHooks", "%1: %2 событий из прошлого запуска ждут обработки"),
                     {Fill(Tr("EventHooks", "Обработчик %1"), {HookSettingName(event)}), std::to_string(count)}));
    } else {
        lock.unlock();
    }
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
        if (!hook.Setup.Reliable && hook.Queue.size() >= options_.QueueLimit) {
            Say(Fill(Tr("EventHooks", "%1 занят: событие пропущено"),
                     {Fill(Tr("EventHooks", "Обработчик %1"), {HookSettingName(event)})}));
            return;
        }
        // D112: a file is handed on once: one whose run the queue (or the spool
        // it was read from) holds already is not queued again.
        const auto file = variables.find("KALVO_FILE");
        if (hook.Setup.Reliable && file != variables.end() &&
            std::any_of(hook.Queue.begin(), hook.Queue.end(), [&](const Run& queued) {
                const auto other = queued.Variables.find("KALVO_FILE");
                return other != queued.Variables.end() && other->second == file->second;
            }))
            return;
        hook.Queue.push_back(Run{std::move(variables)});
        if (hook.Setup.Reliable)
            WriteSpool();
    }
    wake_.notify_all();
}

void HookRunner::Work(Hook& hook)
{
    const std::string name = Fill(Tr("EventHooks", "Обработчик %1"), {HookSettingName(hook.Event)});
    auto delay = options_.FirstRetry;
    bool triedAtEnd = false; // the last try, made once the end was asked for
    for (;;) {
        Run run;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !hook.Queue.empty(); });
            if (hook.Queue.empty())
                return; // stopping with nothing left
            if (std::chrono::steady_clock::now() >= killAllAt_) {
                if (hook.Setup.Reliable)
                    Say(Fill(
                        Tr("EventHooks", "%1: %2 событий не обработано до выхода; они сохранены до следующего запуска"),
                        {name, std::to_string(hook.Queue.size())}));
                else
                    Say(Fill(Tr("EventHooks", "%1: %2 событий не обработано до выхода"),
                             {name, std::to_string(hook.Queue.size())}));
                if (!hook.Setup.Reliable)
                    hook.Queue.clear();
                return;
            }
            run = hook.Queue.front();
            if (!hook.Setup.Reliable)
                hook.Queue.pop_front();
        }
        // A reliable run's file that is gone (deleted meanwhile) cannot be handed over any more.
        const auto file = run.Variables.find("KALVO_FILE");
        const bool gone = hook.Setup.Reliable && file != run.Variables.end() &&
                          ::access(file->second.c_str(), F_OK) != 0;
        if (gone)
            Say(Fill(Tr("EventHooks", "%1: файла %2 больше нет, событие пропущено"), {name, file->second}));
        bool done = gone;
        if (!gone) {
            std::optional<FileDescriptor> lock = hook.Setup.Reliable ? HandOverLock(name)
                                                                     : std::optional<FileDescriptor>(FileDescriptor());
            done = lock && Execute(hook, run, lock->Get());
        }
        if (!hook.Setup.Reliable)
            continue;
        std::unique_lock lock(mutex_);
        if (done) {
            hook.Queue.pop_front();
            WriteSpool();
            delay = options_.FirstRetry;
            continue;
        }
        // D71: tried again later. At the end of the run once more at once (the
        // remote may be back), then what is left waits in the spool.
        if (stopping_ && triedAtEnd) {
            Say(Fill(Tr("EventHooks", "%1: %2 событий не обработано до выхода; они сохранены до следующего запуска"),
                     {name, std::to_string(hook.Queue.size())}));
            return;
        }
        if (!stopping_)
            Say(Fill(Tr("EventHooks", "%1: новая попытка через %2 с"),
                     {name, std::to_string((delay.count() + 999) / 1000)}));
        wake_.wait_for(lock, delay, [&] { return stopping_; });
        delay = std::min(delay * 2, options_.MostRetry);
        triedAtEnd = stopping_;
    }
}

void HookRunner::WriteSpool()
{
    if (options_.SpoolPath.empty())
        return;
    std::string text;
    auto put = [&text](const std::string& event, const Run& run) {
        text += event;
        for (const auto& [key, value] : run.Variables)
            text += "\t" + Escaped(key + "=" + value);
        text += "\n";
    };
    for (const auto& [event, hook] : hooks_)
        if (hook.Setup.Reliable)
            for (const Run& run : hook.Queue)
                put(HookEventName(event), run);
    // Those of hooks not set in this run are kept for one that is.
    for (const auto& [event, runs] : spoolLeft_)
        for (const Run& run : runs)
            put(event, run);
    // Whole or not at all: a crash never leaves half a spool.
    std::string error;
    if (!WriteWholeFile(options_.SpoolPath, text, error)) {
        if (!spoolFailureSaid_)
            Say(Fill(Tr("EventHooks", "Очередь обработчиков не сохранить в %1: %2"), {options_.SpoolPath, error}));
        spoolFailureSaid_ = true;
    }
}

std::map<std::string, std::vector<HookRunner::Run>> HookRunner::ReadSpool()
{
    std::map<std::string, std::vector<Run>> runs;
    if (options_.SpoolPath.empty())
        return runs;
    std::ifstream in(options_.SpoolPath);
    for (std::string line; std::getline(in, line);) {
        const auto fields = Fields(line);
        if (fields.empty() || fields[0].empty())
            continue;
        Run run;
        for (std::size_t i = 1; i < fields.size(); ++i)
            if (const auto eq = fields[i].find('='); eq != std::string::npos)
                run.Variables[fields[i].substr(0, eq)] = fields[i].substr(eq + 1);
        runs[fields[0]].push_back(std::move(run));
    }
    return runs;
}

std::optional<FileDescriptor> HookRunner::HandOverLock(const std::string& name)
{
    if (options_.SpoolPath.empty())
        return FileDescriptor();
    FileDescriptor fd(::open((options_.SpoolPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd)
        return fd; // no lock to be had: the hand-over runs as it always did
    bool said = false;
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return FileDescriptor();
        // A run a killed recorder left behind, still handing a file over.
        if (!said)
            Say(Fill(Tr("EventHooks", "%1: передача, начатая до перезапуска, ещё идёт; ждём её конца"), {name}));
        said = true;
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stopping_; }))
            return std::nullopt;
    }
    return fd;
}

bool HookRunner::Execute(const Hook& hook, const Run& run, int lockFd)
{
    const std::string name = Fill(Tr("EventHooks", "Обработчик %1"), {HookSettingName(hook.Event)});
    // D72: its output comes back through a pipe, to the journal in whole lines.
    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        Say(Fill(Tr("EventHooks", "%1 не запустился: %2"), {name, std::strerror(errno)}));
        return false;
    }
    // D48, D121: a group of its own under a guard, so a kill takes its children too, and
    // the recorder's end, even a kill, ends them all. D116: the hand-over lock as descriptor 3.
    GuardedCommand command{hook.Words, Environment(run.Variables), output[1], lockFd};
    int error = 0;
    const pid_t pid = SpawnGuarded(command, error);
    ::close(output[1]);
    if (pid < 0) {
        ::close(output[0]);
        Say(Fill(Tr("EventHooks", "%1 не запустился: %2"), {name, std::strerror(error)}));
        return false;
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);

    // Its output: whole lines with its name, up to OutputLimit bytes a run; the rest counted.
    std::string pending;
    std::size_t shown = 0, dropped = 0;
    auto readOutput = [&](bool last) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(output[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            const auto take = std::min<std::size_t>(static_cast<std::size_t>(n), options_.OutputLimit - shown);
            pending.append(buffer, take);
            shown += take;
            dropped += static_cast<std::size_t>(n) - take;
        }
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
            Say(name + ": " + pending.substr(0, eol));
        if (last && !pending.empty())
            Say(name + ": " + pending);
    };

    const auto never = std::chrono::steady_clock::time_point::max();
    const auto killAt = hook.Setup.KillAfter.count() > 0 ? std::chrono::steady_clock::now() + hook.Setup.KillAfter
                                                         : never;
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool killed = false;
    bool atExit = false;
    bool outputOpen = true;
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
        const auto left = deadline == never ? std::chrono::milliseconds(1 << 30)
                                            : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // Until the end is asked for, the destructor's wake-up may shorten the deadline.
        pollfd fds[3] = {{pidFd, POLLIN, 0}, {outputOpen ? output[0] : -1, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, stopping ? 2 : 3, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP)))
            readOutput(false);
        if (ready > 0 && (fds[0].revents & POLLIN))
            break; // it ended
        if (ready > 0 && (fds[1].revents & POLLHUP) && !(fds[1].revents & POLLIN))
            outputOpen = false; // its writers are gone; only the process is waited for
    }
    // Without a pidfd (a kernel before 5.3) the hook is waited for without a bound.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // D72: children it left behind go with it.
    ::kill(-pid, SIGKILL);
    readOutput(true);
    ::close(output[0]);
    if (pidFd >= 0)
        ::close(pidFd);
    if (dropped > 0)
        Say(Fill(Tr("EventHooks", "%1: вывод обрезан, пропущено байт: %2"), {name, std::to_string(dropped)}));
    if (killed && atExit)
        Say(Fill(Tr("EventHooks", "%1 остановлен при выходе из программы"), {name}));
    else if (killed)
        Say(Fill(Tr("EventHooks", "%1 работал дольше %2 с и остановлен"),
                 {name, std::to_string((hook.Setup.KillAfter.count() + 999) / 1000)}));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        Say(Fill(Tr("EventHooks", "%1 завершился с кодом %2"), {name, std::to_string(WEXITSTATUS(status))}));
    else if (WIFSIGNALED(status))
        Say(Fill(Tr("EventHooks", "%1 прерван сигналом %2"), {name, std::to_string(WTERMSIG(status))}));
    return !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HookRunner::Say(const std::string& text) const
{
    if (journal_)
        journal_(text);
}

} // namespace kalvo
