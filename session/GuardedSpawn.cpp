#include "session/GuardedSpawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

namespace kalvo {
namespace {

std::vector<char*> Pointers(const std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (const std::string& w : words)
        pointers.push_back(const_cast<char*>(w.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// As execvp finds it, but before the fork: the child may only make system calls.
std::string FindProgram(const std::string& name, int& error)
{
    error = ENOENT;
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos) {
        error = 0;
        return name;
    }
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (std::size_t start = 0;;) {
        const std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) {
                error = 0;
                return candidate;
            }
            error = EACCES;
        }
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

// How long the command has to end once asked, as rclone needs to give up an upload.
constexpr int GraceSeconds = 5;

// Moves a descriptor out of the way of 0 to 4, so the dup2s below never
// overwrite one another's source.
int Lifted(int fd)
{
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

[[noreturn]] void RunCommand(const char* program, char* const* argv, char* const* envp, int report)
{
    sigset_t none;
    sigemptyset(&none);
    ::signal(SIGPIPE, SIG_DFL); // the recorder ignores it; the command must not inherit that
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// D121: the guard. Only system calls from here, as after any fork of a threaded process.
[[noreturn]] void Guard(pid_t recorder, const char* program, char* const* argv, char* const* envp, int output, int lock,
                        int report)
{
    ::setpgid(0, 0);
    ::signal(SIGCHLD, SIG_DFL); // its command's end must be waited for, not reaped unseen
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &watched, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != recorder) // gone before the line above took hold
        ::_exit(127);

    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    output = Lifted(output);
    lock = Lifted(lock);
    report = Lifted(report);
    ::dup2(null, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    int next = 3;
    if (lock >= 0)
        ::dup2(lock, next++);
    ::dup3(report, next, O_CLOEXEC);
    report = next;
    // Nothing else of the recorder's: not the settings lock, not the archive server's sockets.
    ::close_range(static_cast<unsigned>(next + 1), ~0U, 0);

    const pid_t command = ::fork();
    if (command < 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    if (command == 0)
        RunCommand(program, argv, envp, report);

    // The guard keeps none of the command's descriptors: its output ends with the command's writers.
    for (int fd = 0; fd <= next; ++fd)
        ::close(fd);
    // The recorder gone (or the group asked to end): all of it is asked to end, and after a
    // grace whatever is left is killed.
    bool ending = false;
    timespec killAt{};
    for (;;) {
        int signal = 0;
        if (!ending) {
            signal = ::sigwaitinfo(&watched, nullptr);
        } else {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            long long left = (killAt.tv_sec - now.tv_sec) * 1000000000LL + (killAt.tv_nsec - now.tv_nsec);
            const timespec wait{static_cast<time_t>(left > 0 ? left / 1000000000LL : 0),
                                static_cast<long>(left > 0 ? left % 1000000000LL : 0)};
            signal = left > 0 ? ::sigtimedwait(&watched, nullptr, &wait) : -1;
            if (signal < 0 && (left <= 0 || errno == EAGAIN))
                ::kill(0, SIGKILL);
        }
        if (signal == SIGTERM && !ending) {
            ending = true;
            ::clock_gettime(CLOCK_MONOTONIC, &killAt);
            killAt.tv_sec += GraceSeconds;
            ::kill(0, SIGTERM);
        }
        if (signal != SIGCHLD)
            continue;
        int status = 0;
        if (::waitpid(command, &status, WNOHANG) != command)
            continue;
        if (ending && ::getppid() != recorder)
            ::kill(0, SIGKILL); // nobody is left to end what it started
        if (WIFEXITED(status))
            ::_exit(WEXITSTATUS(status));
        // Ends as the command did, so its signal is said as before.
        const int by = WTERMSIG(status);
        ::signal(by, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, by);
        ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
        ::kill(::getpid(), by);
        ::_exit(128 + by);
    }
}

} // namespace

pid_t SpawnGuarded(const GuardedCommand& command, int& error)
{
    const std::string program = command.Args.empty() ? std::string() : FindProgram(command.Args[0], error);
    if (program.empty())
        return -1;
    auto argv = Pointers(command.Args);
    auto envp = Pointers(command.Environment);
    // The command's start is told back through a pipe that its exec closes.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    const pid_t recorder = ::getpid();
    const pid_t guard = ::fork();
    if (guard == 0) {
        ::close(report[0]);
        Guard(recorder, program.c_str(), argv.data(), envp.data(), command.Output, command.Lock, report[1]);
    }
    ::close(report[1]);
    if (guard < 0) {
        error = errno;
        ::close(report[0]);
        return -1;
    }
    ::setpgid(guard, guard); // as the guard does, so a kill of the group never misses it
    int failed = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (n == sizeof failed) {
        int status = 0;
        while (::waitpid(guard, &status, 0) < 0 && errno == EINTR) {}
        error = failed;
        return -1;
    }
    error = 0;
    return guard;
}

} // namespace kalvo
