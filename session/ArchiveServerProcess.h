#pragma once
// The archive server a recorder runs (D81): a process of its own, so that no
// web client can reach the recording's memory, threads, descriptors or stop.
// It is told the recorder's figures through a pipe on its standard input and
// ends when that pipe closes; one that ends by itself is started again.
// Main thread only.

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvo {

class ArchiveServerProcess {
public:
    using Journal = std::function<void(const std::string&)>;

    // program and arguments: the server's command line, to which the output
    // folder in use is added as a setting; environment: added to ours (what
    // must not show in the process list).
    ArchiveServerProcess(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment,
                         Journal journal);
    ~ArchiveServerProcess();
    ArchiveServerProcess(const ArchiveServerProcess&) = delete;
    ArchiveServerProcess& operator=(const ArchiveServerProcess&) = delete;

    // The recorder's state now: the server is started, started again with
    // another folder, or told the figures. Never waits for the server.
    void Tick(const std::string& outputFolder, const std::string& metrics);
    // Closes its input and waits up to two seconds for it to end, then kills it.
    void Stop();
    pid_t Pid() const { return pid_; }

    // The figures as the server reads them: "KALVO-FIGURES <bytes>\n" and the text.
    static std::string Frame(const std::string& metrics);

private:
    bool Spawn(const std::string& folder);
    void Reap(bool wait);

    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    Journal journal_;
    pid_t pid_ = -1;
    int input_ = -1;
    std::string folder_;
    std::chrono::steady_clock::time_point nextStart_{};
    std::chrono::seconds backoff_{1};
    bool givenUp_ = false;
    bool retiring_ = false; // asked to end for another folder
};

} // namespace kalvo
