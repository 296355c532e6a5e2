#include "session/ArchiveServerProcess.h"
#include "common/Translation.h"
#include "session/SpawnAttributes.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kalvo {
namespace {

// The server ends by itself with this when its settings refuse it (a weak
// token, an open address without one): starting it again would only repeat that.
constexpr int RefusedBySettings = 78;
constexpr std::chrono::seconds LongestBackoff{60};

} // namespace

ArchiveServerProcess::ArchiveServerProcess(std::string program, std::vector<std::string> arguments,
                                           std::vector<std::string> environment, Journal journal)
    : program_(std::move(program)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      journal_(std::move(journal))
{
}

ArchiveServerProcess::~ArchiveServerProcess()
{
    Stop();
}

std::string ArchiveServerProcess::Frame(const std::string& metrics)
{
    return "KALVO-FIGURES " + std::to_string(metrics.size()) + "\n" + metrics;
}

bool ArchiveServerProcess::Spawn(const std::string& folder)
{
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        journal_(Fill(Tr("ArchiveServerProcess", "Архив в браузере не запустился: %1"), {std::strerror(errno)}));
        return false;
    }
    std::vector<std::string> args{program_};
    args.insert(args.end(), arguments_.begin(), arguments_.end());
    args.push_back("--set");
    args.push_back("PathWav=" + folder);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (auto& e : environment_)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[0], 0);
    // Its standard output is not the journal's: only its standard error, line by line.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const SpawnAttributes attr(false);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program_.c_str(), &actions, attr.Get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[0]);
    if (spawned != 0) {
        ::close(pipe[1]);
        journal_(Fill(Tr("ArchiveServerProcess", "Архив в браузере не запустился: %1"), {std::strerror(spawned)}));
        return false;
    }
    // The recorder never waits for the server: a figure it cannot take now is left out.
    ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
    pid_ = pid;
    input_ = pipe[1];
    folder_ = folder;
    return true;
}

void ArchiveServerProcess::Reap(bool wait)
{
    if (pid_ < 0)
        return;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    for (int i = 0; done == 0 && wait && i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = ::waitpid(pid_, &status, WNOHANG);
    }
    if (done == 0 && wait) {
        ::kill(pid_, SIGKILL);
        done = ::waitpid(pid_, &status, 0);
    }
    if (done != pid_)
        return;
    pid_ = -1;
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (wait || retiring_) {
        retiring_ = false; // stopped on purpose
        return;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == RefusedBySettings) {
        journal_(Tr("ArchiveServerProcess", "Архив в браузере не запущен: настройки его не допускают (причина выше)"));
        givenUp_ = true;
        return;
    }
    const std::string how = WIFSIGNALED(status)
                                ? Fill(Tr("ArchiveServerProcess", "сигнал %1"), {std::to_string(WTERMSIG(status))})
                                : Fill(Tr("ArchiveServerProcess", "код %1"), {std::to_string(WEXITSTATUS(status))});
    journal_(Fill(Tr("ArchiveServerProcess", "Архив в браузере остановился (%1), новый запуск через %2 с; запись идёт"),
                  {how, std::to_string(backoff_.count())}));
    nextStart_ = std::chrono::steady_clock::now() + backoff_;
    backoff_ = std::min(backoff_ * 2, LongestBackoff);
}

void ArchiveServerProcess::Tick(const std::string& outputFolder, const std::string& metrics)
{
    Reap(false);
    if (givenUp_)
        return;
    // Another folder in use: the archive shows that one. The old server is
    // asked to end and reaped on a later tick; the recorder does not wait.
    if (pid_ >= 0 && outputFolder != folder_ && !retiring_) {
        ::close(input_);
        input_ = -1;
        ::kill(pid_, SIGTERM);
        retiring_ = true;
    }
    if (retiring_)
        return;
    if (pid_ < 0) {
        if (std::chrono::steady_clock::now() < nextStart_ || !Spawn(outputFolder))
            return;
    }
    const std::string frame = Frame(metrics);
    // Up to PIPE_BUF bytes go whole or not at all: the server never reads half a frame.
    if (frame.size() <= PIPE_BUF) {
        const ssize_t written = ::write(input_, frame.data(), frame.size());
        (void)written;
    }
}

void ArchiveServerProcess::Stop()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (pid_ >= 0)
        ::kill(pid_, SIGTERM);
    Reap(true);
}

} // namespace kalvo
