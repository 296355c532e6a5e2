/*
 * Writes the text to a temporary file and renames it over the target only after writing, setting
 * the mode and any requested sync have all succeeded; on failure the temporary file is removed.
 */
#include "common/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error, WholeFileSync sync)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The mode given to open applies only to a file it creates, so a leftover temporary file needs
    // fchmod to become private.
    written = fd >= 0 && ::fchmod(fd, 0600) == 0 && (sync == WholeFileSync::Unsynced || ::fsync(fd) == 0) && written;
    error = written ? std::string() : std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        written = false;
    }
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

} // namespace kalvo
