#pragma once
// How a child of the recorder starts: no signal blocked and SIGPIPE at its
// default (the recorder ignores it, D28, and a child would inherit that), in
// a process group of its own when asked.

#include <csignal>
#include <spawn.h>

namespace kalvo {

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool ownGroup)
    {
        posix_spawnattr_init(&attr_);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attr_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

} // namespace kalvo
