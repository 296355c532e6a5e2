#include "eventlog/OldRecordings.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kalvo {
namespace {

bool MatchesDay(const std::string& name, const std::string& prefix)
{
    static const std::string Extension = ".mp3";
    return name.size() >= prefix.size() + Extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - Extension.size(), Extension.size(), Extension) == 0;
}

} // namespace

std::string DeletionDayPrefix(TDateTime now, int count)
{
    return FormatDateText(now - count);
}

// D10: only entries of the request's own folder that match the day, never recursing, never through a link.
int DeleteOldRecordings(const RotateRequest& request, TDateTime now)
{
    if (request.Count < 1 || request.Count > 1000 || request.OutputFolder.empty())
        return 0;
    const std::string prefix = DeletionDayPrefix(now, request.Count);
    const int dirFd = ::open(request.OutputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int deleted = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!MatchesDay(name, prefix))
            continue;
        // Relative to the folder already open: a path swapped meanwhile cannot
        // redirect it. Without AT_REMOVEDIR a folder is never removed, and a
        // link is removed as a link.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++deleted;
    }
    ::closedir(dir);
    return deleted;
}

} // namespace kalvo
