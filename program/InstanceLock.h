#pragma once
// One recorder per settings file: a lock file beside it, held with flock for
// the life of the process. The kernel releases it when the process ends, also
// by a crash or SIGKILL, so a stale file never blocks a restart. Main thread.

#include <string>

namespace kalvo {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of settingsFile (its path + ".recorder.lock"). False with error set
    // when another process holds it (naming that process) or the file cannot be made.
    bool Acquire(const std::string& settingsFile, std::string& error);

private:
    int fd_ = -1;
};

} // namespace kalvo
