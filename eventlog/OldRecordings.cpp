#include "eventlog/OldRecordings.h"

#include "common/Decimal.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kalvo {
namespace {

struct Candidate {
    std::string Name;
    std::int64_t DayMs = 0;
    std::uint64_t Bytes = 0;
};

// The day of a name "dd.mm.yyyy*.mp3"; nothing for any other name.
std::optional<std::int64_t> RecordingDay(const std::string& name)
{
    static const std::string Extension = ".mp3";
    if (name.size() < 10 + Extension.size() ||
        name.compare(name.size() - Extension.size(), Extension.size(), Extension) != 0)
        return std::nullopt;
    const auto d = DigitsAt(name, 0, 2), m = DigitsAt(name, 3, 2), y = DigitsAt(name, 6, 4);
    if (!d || !m || !y || name[2] != '.' || name[5] != '.' || *m < 1 || *m > 12 || *d < 1 || *d > 31 || *y < 1900)
        return std::nullopt;
    const TDateTime day = EncodeDateTime(*y, *m, *d);
    const DateTimeParts back = DecodeDateTime(day);
    if (back.Day != *d || back.Month != *m)
        return std::nullopt;
    return ToMs(day);
}

// The recordings of an open folder, oldest day first. A folder is never one;
// a link is, to be removed as a link.
std::vector<Candidate> Candidates(DIR* dir)
{
    const int dirFd = ::dirfd(dir);
    std::vector<Candidate> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto day = RecordingDay(name);
        struct stat st {};
        if (!day || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        candidates.push_back({name, *day, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.DayMs != b.DayMs ? a.DayMs < b.DayMs : a.Name < b.Name;
    });
    return candidates;
}

} // namespace

std::vector<DeletedDay> RecordingsDueForDeletion(const std::string& folder, TDateTime now, int count)
{
    std::vector<DeletedDay> days;
    if (count < 1 || count > 1000 || folder.empty())
        return days;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return days;
    const std::int64_t lastByAge = ToMs(now) / WholeMsPerDay * WholeMsPerDay - std::int64_t{count} * WholeMsPerDay;
    for (const Candidate& c : Candidates(dir)) {
        if (c.DayMs > lastByAge)
            break;
        if (days.empty() || ToMs(days.back().Day) != c.DayMs)
            days.push_back(DeletedDay{FromMs(c.DayMs), 0, 0, false});
        ++days.back().Files;
        days.back().Bytes += c.Bytes;
    }
    ::closedir(dir);
    return days;
}

int DeletionReport::Files() const
{
    int files = 0;
    for (const DeletedDay& d : Days)
        files += d.Files;
    return files;
}

std::string DeletionDayPrefix(TDateTime now, int count)
{
    return FormatDateText(now - count);
}

std::uint64_t FreeBytesOf(int folderFd)
{
    struct statvfs fs {};
    if (::fstatvfs(folderFd, &fs) != 0)
        return UINT64_MAX; // unknown: nothing is deleted for space
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

DeletionReport DeleteOldRecordings(const RotateRequest& request, TDateTime now, const FreeSpaceProbe& freeBytes)
{
    DeletionReport report;
    const bool byAge = request.Count >= 1 && request.Count <= 1000;
    const std::uint64_t floor = request.KeepFreeMB * 1024 * 1024;
    if ((!byAge && floor == 0) || request.OutputFolder.empty())
        return report;
    const int dirFd = ::open(request.OutputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return report;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return report;
    }
    const std::vector<Candidate> candidates = Candidates(dir);

    const std::int64_t today = ToMs(now) / WholeMsPerDay * WholeMsPerDay;
    const std::int64_t lastByAge = today - std::int64_t{request.Count} * WholeMsPerDay;
    auto remove = [&](const Candidate& c, bool forSpace) {
        // Relative to the folder already open: a path swapped meanwhile cannot redirect it.
        if (::unlinkat(dirFd, c.Name.c_str(), 0) != 0)
            return false;
        if (report.Days.empty() || ToMs(report.Days.back().Day) != c.DayMs || report.Days.back().ForSpace != forSpace)
            report.Days.push_back(DeletedDay{FromMs(c.DayMs), 0, 0, forSpace});
        ++report.Days.back().Files;
        report.Days.back().Bytes += c.Bytes;
        return true;
    };
    std::size_t next = 0;
    // D10 (its folder, pattern and links), D70: every day N or more back, not the one day N back alone: the days
    // whose turn came while the recorder was not running are not left for ever.
    for (; byAge && next < candidates.size() && candidates[next].DayMs <= lastByAge; ++next)
        remove(candidates[next], false);
    if (floor > 0) {
        report.FreeBytes = freeBytes(dirFd);
        // A day at a time, oldest first; today's files (the one being written among them) stay.
        while (report.FreeBytes < floor && next < candidates.size() && candidates[next].DayMs < today) {
            const std::int64_t day = candidates[next].DayMs;
            for (; next < candidates.size() && candidates[next].DayMs == day; ++next)
                remove(candidates[next], true);
            report.FreeBytes = freeBytes(dirFd);
        }
        report.SpaceShort = report.FreeBytes < floor;
    }
    ::closedir(dir);
    return report;
}

} // namespace kalvo
