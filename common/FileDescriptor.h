#pragma once
// D106: a file descriptor with one owner, closed when the owner goes, and the
// one way to open a file that must be a regular one.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace kalvo {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the one held, if any, and holds fd.
    void Reset(int fd = -1) noexcept;
    int Release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

enum class FinalLink {
    Follow,
    Refuse, // a link put in place of the file is never opened (O_NOFOLLOW)
};

struct RegularFile {
    FileDescriptor Fd;   // held only when the file is a regular one
    struct stat Stat {}; // what fstat said of it
    int Error = 0;       // errno of an open or fstat that failed; 0 when it opened
    explicit operator bool() const { return static_cast<bool>(Fd); }
};

// Opens path (flags: O_RDONLY, O_RDWR, O_CREAT ... with mode) without
// blocking: a FIFO or device planted under the name cannot hang the open, and
// is closed again at once. Close-on-exec.
RegularFile OpenRegularFile(const std::string& path, int flags, FinalLink link, mode_t mode = 0);

} // namespace kalvo
