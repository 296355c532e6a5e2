#include "archive/ArchiveFiles.h"

#include "common/PcmFormat.h"

#include "eventlog/LogReader.h"
#include "recording/Id3Tag.h"
#include "recording/InfoTag.h"
#include "recording/Mp3Frames.h"

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

TDateTime DayOf(TDateTime t)
{
    const DateTimeParts p = DecodeDateTime(t);
    return EncodeDateTime(p.Year, p.Month, p.Day);
}

// The names of a folder's regular files; links and everything else are left out.
std::vector<std::string> RegularFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

std::optional<TDateTime> DayOf(int year, int month, int day)
{
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const TDateTime t = EncodeDateTime(year, month, day);
    const DateTimeParts back = DecodeDateTime(t);
    if (back.Day != day || back.Month != month)
        return std::nullopt;
    return t;
}

std::optional<TDateTime> RecordingStart(const std::string& name)
{
    static const std::regex pattern(R"((\d\d)\.(\d\d)\.(\d{4}) (\d\d)_(\d\d)_(\d\d)( \([0-9]{1,5}\))?\.mp3)");
    std::smatch m;
    if (!std::regex_match(name, m, pattern))
        return std::nullopt;
    const int d = std::stoi(m[1]), mo = std::stoi(m[2]), y = std::stoi(m[3]);
    const int h = std::stoi(m[4]), mi = std::stoi(m[5]), s = std::stoi(m[6]);
    if (!DayOf(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return EncodeDateTime(y, mo, d, h, mi, s);
}

std::optional<TDateTime> LogDay(const std::string& name, const std::string& baseName)
{
    const std::string head = baseName + " ";
    if (name.size() != head.size() + 14 || name.compare(0, head.size(), head) != 0)
        return std::nullopt;
    static const std::regex pattern(R"((\d\d)\.(\d\d)\.(\d{4})\.log)");
    std::smatch m;
    const std::string tail = name.substr(head.size());
    if (!std::regex_match(tail, m, pattern))
        return std::nullopt;
    const int d = std::stoi(m[1]), mo = std::stoi(m[2]), y = std::stoi(m[3]);
    return DayOf(y, mo, d);
}

double Recording::Seconds() const
{
    // What a gapless decoder plays: every frame less the encoder's delay and padding.
    const double samples = static_cast<double>(Frames()) * FramesPerMp3Frame;
    const double trimmed = LeadSamples > 0 ? samples - (LeadSamples - DecoderDelaySamples) - Padding : samples;
    return std::max(trimmed, 0.0) / FrameRate;
}

ArchiveFiles::ArchiveFiles(std::string outputFolder, std::string logFolder, std::string logBaseName, LogKeys keys)
    : outputFolder_(std::move(outputFolder)),
      logFolder_(std::move(logFolder)),
      logBaseName_(std::move(logBaseName)),
      keys_(keys)
{
}

std::vector<std::pair<std::string, TDateTime>> ArchiveFiles::RecordingNames() const
{
    std::vector<std::pair<std::string, TDateTime>> found;
    for (const auto& name : RegularFiles(outputFolder_))
        if (const auto start = RecordingStart(name))
            found.emplace_back(name, *start);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return ToMs(a.second) != ToMs(b.second) ? a.second < b.second : a.first < b.first;
    });
    return found;
}

std::vector<TDateTime> ArchiveFiles::Days() const
{
    std::set<std::int64_t> days;
    for (const auto& [name, start] : RecordingNames())
        days.insert(ToMs(DayOf(start)));
    for (const auto& name : RegularFiles(logFolder_))
        if (const auto day = LogDay(name, logBaseName_))
            days.insert(ToMs(*day));
    std::vector<TDateTime> result;
    for (auto it = days.rbegin(); it != days.rend(); ++it)
        result.push_back(FromMs(*it));
    return result;
}

std::optional<Recording> ArchiveFiles::Load(const std::string& name, TDateTime start, bool scan) const
{
    Recording r;
    r.Name = name;
    r.Path = outputFolder_ + name;
    r.Start = ReadingAtUniversalMs(FirstReadingOf(start).UniversalMs() - RecordingLeadMs);
    // O_NOFOLLOW: a link put in place of a recording is never read.
    const int fd = ::open(r.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::vector<std::uint8_t> buffer(scan ? 1 << 16 : 2048);
    // D59: an ID3 tag may come first, with when the first sample was captured;
    // D58: then the first frame may be the file's Info tag.
    std::optional<InfoTagFields> tag;
    std::uint64_t tagBytes = 0, id3Bytes = 0;
    {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
        id3Bytes = Id3TagSize(buffer.data(), got);
        if (id3Bytes > 0 && id3Bytes <= got)
            if (const auto captured = ReadRecordingStart(buffer.data(), id3Bytes))
                // A tag far from the name (a file copied or renamed) is not this file's.
                if (std::llabs(captured->UniversalMs() - r.Start.UniversalMs()) <= TagTrustMs)
                    r.Start = *captured;
        Mp3FrameHeader header;
        if (id3Bytes + 4 <= got && ParseMp3FrameHeader(buffer.data() + id3Bytes, got - id3Bytes, header) &&
            id3Bytes + header.Length <= got)
            if ((tag = ReadInfoTag(buffer.data() + id3Bytes, header.Length))) {
                tagBytes = header.Length;
                if (scan)
                    r.InfoFrame.assign(buffer.begin() + static_cast<std::ptrdiff_t>(id3Bytes),
                                       buffer.begin() + static_cast<std::ptrdiff_t>(id3Bytes + tagBytes));
                r.LeadSamples = tag->Delay + DecoderDelaySamples;
                r.Padding = tag->Padding;
            }
    }
    if (!scan) {
        if (tag) {
            r.FrameCount = tag->Frames;
            r.Bytes = size;
            ::close(fd);
            return r;
        }
        // Constant bitrate: the frames follow from the size and the first header.
        Mp3FrameHeader header;
        if (::pread(fd, buffer.data(), 4, static_cast<off_t>(id3Bytes)) == 4 &&
            ParseMp3FrameHeader(buffer.data(), 4, header)) {
            const double frameLength = 144000.0 * header.BitrateKbps / header.SampleRate;
            r.FrameCount = static_cast<std::uint64_t>(std::llround(static_cast<double>(size - id3Bytes) / frameLength));
            r.Bytes = size;
        }
        ::close(fd);
        return r;
    }
    // Frame headers only: each frame's length leads to the next header.
    std::uint64_t at = id3Bytes + tagBytes, bufferAt = 0, bufferLength = 0;
    while (at + 4 <= size) {
        if (at < bufferAt || at + 4 > bufferAt + bufferLength) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (n < 4)
                break;
            bufferAt = at;
            bufferLength = static_cast<std::uint64_t>(n);
        }
        Mp3FrameHeader header;
        if (!ParseMp3FrameHeader(buffer.data() + (at - bufferAt), bufferLength - (at - bufferAt), header) ||
            header.Length == 0 || at + header.Length > size)
            break; // a torn tail or no frame: the whole frames before it are the recording
        r.FrameOffsets.push_back(at);
        at += header.Length;
    }
    r.FrameCount = r.FrameOffsets.size();
    r.Bytes = at;
    ::close(fd);
    return r;
}

std::vector<Recording> ArchiveFiles::RecordingsOf(TDateTime day) const
{
    std::vector<Recording> result;
    const std::int64_t wanted = ToMs(DayOf(day));
    for (const auto& [name, start] : RecordingNames())
        if (ToMs(DayOf(start)) == wanted)
            if (auto r = Load(name, start, false))
                result.push_back(std::move(*r));
    // D61: in the order they were heard, which autumn's second hour at two does not share with the names.
    std::stable_sort(result.begin(), result.end(), [](const Recording& a, const Recording& b) {
        return a.Start.UniversalMs() < b.Start.UniversalMs();
    });
    return result;
}

std::vector<Recording> ArchiveFiles::RecordingsAround(const ClockReading& from, const ClockReading& to) const
{
    const auto names = RecordingNames();
    const std::int64_t begin = from.UniversalMs(), end = to.UniversalMs();
    // D59: a file's audio may start up to TagTrustMs before its name says (a
    // file opened after a write outage): near the span, its tag's start is read.
    std::vector<std::int64_t> starts(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::int64_t named = FirstReadingOf(names[k].second).UniversalMs() - RecordingLeadMs;
        starts[k] = named;
        if (named > begin - TagTrustMs && named - TagTrustMs < end)
            if (const auto r = Load(names[k].first, names[k].second, false))
                starts[k] = r->Start.UniversalMs();
    }
    // A file runs until the next one starts: the last to start by the span's
    // start holds it; every later one that starts before its end is in it too.
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (const std::int64_t s : starts)
        if (s <= begin)
            latest = std::max(latest, s);
    std::vector<Recording> result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool nextStartsAfterFrom = starts[i] > begin || starts[i] == latest;
        if (starts[i] < end && nextStartsAfterFrom)
            if (auto r = Load(names[i].first, names[i].second, true))
                result.push_back(std::move(*r));
    }
    // D61: in universal order: autumn's second 02:00 file after the first one's 02:30.
    std::stable_sort(result.begin(), result.end(), [](const Recording& a, const Recording& b) {
        return a.Start.UniversalMs() < b.Start.UniversalMs();
    });
    return result;
}

std::vector<LogEntry> ArchiveFiles::LogOf(TDateTime day) const
{
    std::vector<LogEntry> entries;
    const std::string path = logFolder_ + logBaseName_ + " " + FormatDateText(day) + ".log";
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return entries;
    // D61: a record holds its local time only. One of autumn's repeated hour
    // is of the second pass once the log, in the order it was written, has
    // gone back in that hour by more than a minute: records are written as
    // they happen, but for gap records, which may look back (D56) and so
    // neither tell nor count.
    std::optional<std::int64_t> latestFirstPass;
    bool secondPass = false;
    // On a day without a change (all but two a year) one offset serves every record.
    const std::int64_t dayStart = FirstReadingOf(day).UniversalMs();
    const std::int64_t dayEnd = FirstReadingOf(FromMs(ToMs(day) + WholeMsPerDay)).UniversalMs();
    const std::optional<std::int32_t> dayOffset = OffsetChangeIn(dayStart, dayEnd - 1)
                                                      ? std::nullopt
                                                      : std::optional(ReadingAtUniversalMs(dayStart).UtcOffsetSeconds);
    ScanLogRecords(path, keys_, [&](const LogRecord& record) {
        if (dayOffset) {
            entries.push_back(
                LogEntry{ClockReading{record.Time, *dayOffset}, record.Code, record.Duration, LogLine(record)});
            return;
        }
        const auto readings = ReadingsOf(record.Time);
        ClockReading at = readings.empty() ? FirstReadingOf(record.Time) : readings.front();
        if (readings.size() > 1) {
            const std::int64_t local = ToMs(record.Time);
            const bool tells = record.Code != EventCaptureLost;
            secondPass = secondPass || (tells && latestFirstPass && local < *latestFirstPass - 60 * 1000);
            if (secondPass)
                at = readings.back();
            else if (tells)
                latestFirstPass = std::max(latestFirstPass.value_or(local), local);
        }
        entries.push_back(LogEntry{at, record.Code, record.Duration, LogLine(record)});
    });
    return entries;
}

std::pair<std::uint64_t, std::uint64_t> ArchiveFiles::Totals() const
{
    std::uint64_t count = 0, bytes = 0;
    for (const auto& [name, start] : RecordingNames()) {
        struct stat st {};
        if (::lstat((outputFolder_ + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ++count;
            bytes += static_cast<std::uint64_t>(st.st_size);
        }
    }
    return {count, bytes};
}

} // namespace kalvo
