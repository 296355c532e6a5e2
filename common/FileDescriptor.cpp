/*
 * Closes descriptors for their owner, and hands out an opened file only when it turns out to be a
 * regular one.
 */
#include "common/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvo {

void FileDescriptor::Reset(int fd) noexcept
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

RegularFile OpenRegularFile(const std::string& path, int flags, FinalLink link, mode_t mode)
{
    RegularFile file;
    const int extra = O_CLOEXEC | O_NONBLOCK | (link == FinalLink::Refuse ? O_NOFOLLOW : 0);
    FileDescriptor fd(::open(path.c_str(), flags | extra, mode));
    if (!fd) {
        file.Error = errno;
        return file;
    }
    if (::fstat(fd.Get(), &file.Stat) != 0) {
        // Kept before fd's destructor closes the descriptor, since close may change errno.
        file.Error = errno;
        return file;
    }
    if (!S_ISREG(file.Stat.st_mode)) {
        // An empty Fd with Error 0 tells the caller that the path opened but is no regular file.
        file.Error = 0;
        return file; // opened, but no regular file: closed with fd
    }
    file.Fd = std::move(fd);
    return file;
}

} // namespace kalvo
