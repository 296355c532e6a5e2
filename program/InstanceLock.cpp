/*
 * Acquire opens the lock file, tries flock without waiting and, once it has the lock, writes its
 * pid there. The open descriptor carries the lock, so it stays in fd_ until the destructor closes
 * it. A refused attempt reads the pid left in the file and puts it in the error.
 */
#include "program/InstanceLock.h"

#include "common/Translation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace kalvo {

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool InstanceLock::Acquire(const std::string& settingsFile, std::string& error)
{
    // Not settingsFile + ".lock": the settings file's own writer locks that name.
    const std::string path = settingsFile + ".recorder.lock";
    std::error_code ec;
    // A failure here is not looked at: the open below then fails and gives the reason.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Opened without O_TRUNC, as the file may hold a running recorder's pid. O_CLOEXEC keeps the
    // descriptor from programs this process starts, which would otherwise hold the lock after it
    // ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Fill(TrEn("InstanceLock", "cannot make the lock file %1: %2"), {path, std::strerror(errno)});
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept at once, since pread and close may change errno.
        const int why = errno;
        // Zeroed and read one byte short, so the text always ends in a zero; an empty file gives
        // an empty holder.
        char pid[32] = {};
        [[maybe_unused]] const auto got = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        if (why == EWOULDBLOCK) {
            std::string holder(pid);
            while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
                holder.pop_back();
            error = holder.empty()
                        ? Fill(TrEn("InstanceLock", "another recorder already runs with the settings file %1; give "
                                                    "this one its own settings with --config FILE"),
                               {settingsFile})
                        : Fill(TrEn("InstanceLock", "another recorder already runs with the settings file %1 (process "
                                                    "%2); give this one its own settings with --config FILE"),
                               {settingsFile, holder});
        } else {
            error = Fill(TrEn("InstanceLock", "cannot lock %1: %2"), {path, std::strerror(why)});
        }
        return false;
    }
    // The holder's pid, so that the refusal can name it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Without it the lock still holds; only the refusal's text is shorter.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
        error.clear();
    fd_ = fd;
    return true;
}

} // namespace kalvo
