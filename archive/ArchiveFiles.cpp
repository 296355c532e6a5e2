#include "archive/ArchiveFiles.h"

#include "eventlog/NowPlayingFile.h"

#include "archive/DaySummaries.h"

#include "common/FileDescriptor.h"
#include "common/PcmFormat.h"

#include "common/Decimal.h"
#include "eventlog/LevelsFile.h"
#include "eventlog/LogReader.h"
#include "recording/Id3Tag.h"
#include "recording/InfoTag.h"
#include "recording/Mp3Frames.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <tuple>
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
        // The entry's type where the file system gives it (most do): a year of
        // files is listed without a look at each.
        struct stat st {};
        if (entry->d_type == DT_REG ||
            (entry->d_type == DT_UNKNOWN && ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(st.st_mode)))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// A folder's state, by which a listing of it is known to be current: any
// file made, deleted or renamed in it changes its modification time.
struct FolderStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::int64_t ChangedNs = -1;
    bool operator==(const FolderStamp&) const = default;
};

// The frame the encoder keeps for the Info tag until the file closes: a header
// and nothing else.
bool IsReservedFrame(const std::uint8_t* frame, const Mp3FrameHeader& header)
{
    const std::size_t from = header.Crc ? 6 : 4;
    return header.Length > from &&
           std::all_of(frame + from, frame + header.Length, [](std::uint8_t b) { return b == 0; });
}

FolderStamp StampOf(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// A file's state: another file under the name, or the same one written to, differs.
struct FileStamp {
    ino_t Inode = 0;
    std::int64_t Size = -1;
    std::int64_t ChangedNs = -1;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> FileStampOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_ino, static_cast<std::int64_t>(st.st_size),
                     st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

std::uint64_t StampPrint(const FileStamp& stamp, std::uint64_t print)
{
    return PrintOf(stamp.ChangedNs, PrintOf(stamp.Size, PrintOf(static_cast<std::int64_t>(stamp.Inode), print)));
}

std::string StampText(const std::string& path)
{
    const auto stamp = FileStampOf(path);
    return stamp ? std::to_string(stamp->Inode) + ":" + std::to_string(stamp->Size) + ":" +
                       std::to_string(stamp->ChangedNs)
                 : std::string("-");
}

// The frames found in a file so far; a file that grows is scanned on from its last whole frame.
struct FrameIndex {
    ino_t Inode = 0;
    std::uint64_t From = 0; // where its audio frames begin
    std::vector<std::uint64_t> Offsets;
    std::uint64_t End = 0; // past the last whole frame
    std::uint64_t LastUse = 0;
};

// Files whose frames are kept: a clip's span touches two or three.
constexpr std::size_t KeptFrameIndexes = 12;

// A day's loudness buckets as far as its levels file was read.
struct LoudnessIndex {
    std::uint64_t Inode = 0;
    std::uint64_t End = 0; // where the records read end
    std::vector<LoudnessBucket> Buckets;
    std::uint64_t LastUse = 0;
};
constexpr std::size_t KeptLoudnessIndexes = 4;
// Some years of hour files.
constexpr std::size_t KeptHeads = 100000;

} // namespace

struct ArchiveFiles::Cache {
    std::mutex Lock;
    FolderStamp RecordingsStamp;
    std::shared_ptr<const Names> Recordings = std::make_shared<Names>();
    // D137: the bytes of all but the two newest files, as of a listing.
    std::shared_ptr<const Names> ClosedBytesListing;
    std::uint64_t ClosedBytes = 0;
    // The newest file's day's files but its two newest, summed as of a listing.
    std::shared_ptr<const Names> OpenDayListing;
    std::int64_t OpenDay = 0;
    std::pair<int, double> OpenDaySum;
    FolderStamp LogsStamp;
    std::set<std::int64_t> LogDays;
    std::map<std::string, FrameIndex> Frames;
    std::map<std::string, LoudnessIndex> Loudness;
    // D102: what a file's head told and a log's counts, by the file's state.
    std::map<std::string, std::pair<FileStamp, Recording>> Heads;
    std::map<std::string, std::pair<FileStamp, std::pair<int, int>>> LogCounts;
    // D134: the days, and each day's files and recorded seconds, as of a listing:
    // a listing is made again whenever the folder changes (a new file, one
    // deleted), and a day whose files are all closed changes only so.
    std::shared_ptr<const Names> DaysListing;
    std::vector<TDateTime> DaysList;
    std::uint64_t Listing = 0;          // D135: counts the listings made
    std::unique_ptr<DaySummaries> Kept; // D137: the closed days' summaries, on disk
    std::uint64_t Uses = 0;
};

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

namespace {

// "dd.mm.yyyy" at the start of text: its day.
std::optional<TDateTime> DateAt(const std::string& text)
{
    const auto d = DigitsAt(text, 0, 2), mo = DigitsAt(text, 3, 2), y = DigitsAt(text, 6, 4);
    if (!d || !mo || !y || text[2] != '.' || text[5] != '.')
        return std::nullopt;
    return kalvo::DayOf(*y, *mo, *d);
}

} // namespace

// D134: read by hand: a year of many stations is a quarter of a million names
// at a listing, and a regular expression took most of a first page's seconds.
std::optional<TDateTime> RecordingStart(const std::string& name)
{
    // "dd.mm.yyyy hh_nn_ss" then ".mp3", or " (N).mp3" with N of 1 to 5 digits.
    constexpr std::size_t stem = 19;
    if (name.size() < stem + 4 || name[10] != ' ' || name[13] != '_' || name[16] != '_')
        return std::nullopt;
    const std::string tail = name.substr(stem);
    if (tail != ".mp3") {
        const std::size_t digits = tail.size() < 8 ? 0 : tail.size() - 7;
        if (digits < 1 || digits > 5 || tail.compare(0, 2, " (") != 0 ||
            tail.compare(tail.size() - 5, 5, ").mp3") != 0 || !DigitsAt(tail, 2, digits))
            return std::nullopt;
    }
    const auto h = DigitsAt(name, 11, 2), mi = DigitsAt(name, 14, 2), sec = DigitsAt(name, 17, 2);
    if (!DateAt(name) || !h || !mi || !sec || *h > 23 || *mi > 59 || *sec > 59)
        return std::nullopt;
    return EncodeDateTime(*DigitsAt(name, 6, 4), *DigitsAt(name, 3, 2), *DigitsAt(name, 0, 2), *h, *mi, *sec);
}

std::optional<TDateTime> LogDay(const std::string& name, const std::string& baseName)
{
    const std::string head = baseName + " ";
    if (name.size() != head.size() + 14 || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - 4, 4, ".log") != 0)
        return std::nullopt;
    return DateAt(name.substr(head.size()));
}

double Recording::Seconds() const
{
    // What a gapless decoder plays: every frame less the encoder's delay and padding.
    const double samples = static_cast<double>(Frames()) * FramesPerMp3Frame;
    if (TagUnwritten) // its kept frame and the encoder's delay are no audio
        return std::max(samples - FramesPerMp3Frame - EncoderDelaySamples, 0.0) / FrameRate;
    const double trimmed = LeadSamples > 0 ? samples - (LeadSamples - DecoderDelaySamples) - Padding : samples;
    return std::max(trimmed, 0.0) / FrameRate;
}

std::uint32_t Recording::StreamLead() const
{
    return TagUnwritten ? EncoderDelaySamples + DecoderDelaySamples : LeadSamples;
}

ArchiveFiles::ArchiveFiles(std::string outputFolder, std::string logFolder, std::string logBaseName, LogKeys keys)
    : outputFolder_(std::move(outputFolder)),
      logFolder_(std::move(logFolder)),
      logBaseName_(std::move(logBaseName)),
      keys_(keys),
      cache_(std::make_shared<Cache>())
{
    cache_->Kept = std::make_unique<DaySummaries>(logFolder_.empty() ? std::string()
                                                                     : logFolder_ + logBaseName_ + " days.tsv");
}

std::shared_ptr<const ArchiveFiles::Names> ArchiveFiles::RecordingNames() const
{
    // D85: the folder is listed again only when it changed; stamped before the
    // listing, so a file made while it is read is caught the next time.
    const FolderStamp stamp = StampOf(outputFolder_);
    std::lock_guard lock(cache_->Lock);
    if (stamp == cache_->RecordingsStamp && stamp.ChangedNs >= 0)
        return cache_->Recordings;
    auto found = std::make_shared<Names>();
    for (const auto& name : RegularFiles(outputFolder_))
        if (const auto start = RecordingStart(name))
            found->emplace_back(name, *start);
    std::sort(found->begin(), found->end(), [](const auto& a, const auto& b) {
        return ToMs(a.second) != ToMs(b.second) ? a.second < b.second : a.first < b.first;
    });
    ++cache_->Listing;
    cache_->RecordingsStamp = stamp;
    cache_->Recordings = found;
    return found;
}

std::vector<TDateTime> ArchiveFiles::Days() const
{
    const auto names = RecordingNames();
    const FolderStamp stamp = StampOf(logFolder_);
    std::lock_guard lock(cache_->Lock);
    const bool logsSame = stamp == cache_->LogsStamp && stamp.ChangedNs >= 0;
    if (logsSame && names == cache_->DaysListing)
        return cache_->DaysList;
    if (!logsSame) {
        cache_->LogDays.clear();
        for (const auto& name : RegularFiles(logFolder_))
            if (const auto day = LogDay(name, logBaseName_))
                cache_->LogDays.insert(ToMs(*day));
        cache_->LogsStamp = stamp;
    }
    std::set<std::int64_t> days(cache_->LogDays.begin(), cache_->LogDays.end());
    for (const auto& [name, start] : *names)
        days.insert(ToMs(DayOf(start)));
    std::vector<TDateTime> result;
    for (auto it = days.rbegin(); it != days.rend(); ++it)
        result.push_back(FromMs(*it));
    cache_->DaysListing = names;
    cache_->DaysList = result;
    return result;
}

std::optional<Recording> ArchiveFiles::Load(const std::string& name, TDateTime start, bool scan) const
{
    Recording r;
    r.Name = name;
    r.Path = outputFolder_ + name;
    r.Start = ReadingAtUniversalMs(FirstReadingOf(start).UniversalMs() - RecordingLeadMs);
    // O_NOFOLLOW: a link put in place of a recording is never read.
    const RegularFile file = OpenRegularFile(r.Path, O_RDONLY, FinalLink::Refuse); // D106
    if (!file)
        return std::nullopt;
    const int fd = file.Fd.Get();
    const struct stat& st = file.Stat;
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
            id3Bytes + header.Length <= got) {
            if ((tag = ReadInfoTag(buffer.data() + id3Bytes, header.Length))) {
                tagBytes = header.Length;
                if (scan)
                    r.InfoFrame.assign(buffer.begin() + static_cast<std::ptrdiff_t>(id3Bytes),
                                       buffer.begin() + static_cast<std::ptrdiff_t>(id3Bytes + tagBytes));
                r.LeadSamples = tag->Delay + DecoderDelaySamples;
                r.Padding = tag->Padding;
            } else if (IsReservedFrame(buffer.data() + id3Bytes, header)) {
                // D100: a file being recorded; its frames count the kept frame as
                // their first (D54), the player starts after it, and (D119) a clip
                // takes its header for the clip's own head.
                r.TagUnwritten = true;
                r.AudioOffset = id3Bytes + header.Length;
                if (scan)
                    r.InfoFrame.assign(buffer.begin() + static_cast<std::ptrdiff_t>(id3Bytes),
                                       buffer.begin() + static_cast<std::ptrdiff_t>(id3Bytes + header.Length));
            }
        }
    }
    if (!r.TagUnwritten)
        r.AudioOffset = id3Bytes + tagBytes;
    if (!scan) {
        if (tag) {
            r.FrameCount = tag->Frames;
            r.Bytes = size;
            return r;
        }
        // Constant bitrate: the frames follow from the size and the first header.
        Mp3FrameHeader header;
        if (::pread(fd, buffer.data(), 4, static_cast<off_t>(id3Bytes)) == 4 &&
            ParseMp3FrameHeader(buffer.data(), 4, header)) {
            const double frameLength = 144000.0 * header.BitrateKbps / header.SampleRate;
            // A file being recorded may end inside a frame: only its whole ones count.
            const double frames = static_cast<double>(size - id3Bytes) / frameLength;
            r.FrameCount = static_cast<std::uint64_t>(r.TagUnwritten ? std::floor(frames) : std::round(frames));
            r.Bytes = size;
        }
        return r;
    }
    // Frame headers only: each frame's length leads to the next header. D85:
    // from where the last look at the same file ended.
    const std::uint64_t from = id3Bytes + tagBytes;
    std::uint64_t at = from, bufferAt = 0, bufferLength = 0;
    {
        std::lock_guard lock(cache_->Lock);
        auto it = cache_->Frames.find(r.Path);
        if (it != cache_->Frames.end() && it->second.Inode == st.st_ino && it->second.From == from &&
            it->second.End <= size) {
            r.FrameOffsets = it->second.Offsets;
            at = it->second.End;
        }
    }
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
    {
        std::lock_guard lock(cache_->Lock);
        auto& frames = cache_->Frames;
        frames[r.Path] = FrameIndex{st.st_ino, from, r.FrameOffsets, at, ++cache_->Uses};
        if (frames.size() > KeptFrameIndexes)
            frames.erase(std::min_element(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
                return a.second.LastUse < b.second.LastUse;
            }));
    }
    return r;
}

std::optional<Recording> ArchiveFiles::Head(const std::string& name, TDateTime start) const
{
    // D102: what a file's head tells is kept until the file changes, so a page
    // of months, or today's page fetched again and again, reads only what is new.
    const std::string path = outputFolder_ + name;
    const auto stamp = FileStampOf(path);
    if (!stamp)
        return std::nullopt;
    {
        std::lock_guard lock(cache_->Lock);
        if (const auto kept = cache_->Heads.find(path); kept != cache_->Heads.end() && kept->second.first == *stamp)
            return kept->second.second;
    }
    auto head = Load(name, start, false);
    if (!head)
        return std::nullopt;
    std::lock_guard lock(cache_->Lock);
    if (cache_->Heads.size() > KeptHeads) // files deleted long ago leave theirs
        cache_->Heads.clear();
    cache_->Heads[path] = {*stamp, *head};
    return head;
}

std::pair<ArchiveFiles::Names::const_iterator, ArchiveFiles::Names::const_iterator>
ArchiveFiles::NamesOfDay(const Names& names, TDateTime day)
{
    // D85: the names are in time order; the day's are found, not filtered.
    const TDateTime first = DayOf(day), next = FromMs(ToMs(first) + WholeMsPerDay);
    const auto byStart = [](const auto& n, TDateTime t) { return ToMs(n.second) < ToMs(t); };
    const auto begin = std::lower_bound(names.begin(), names.end(), first, byStart);
    return {begin, std::lower_bound(begin, names.end(), next, byStart)};
}

std::string ArchiveFiles::LogPath(TDateTime day) const
{
    return logFolder_ + logBaseName_ + " " + FormatDateText(day) + ".log";
}

std::vector<Recording> ArchiveFiles::RecordingsOf(TDateTime day) const
{
    std::vector<Recording> result;
    const auto shared = RecordingNames();
    const auto [begin, end] = NamesOfDay(*shared, day);
    for (auto it = begin; it != end; ++it)
        if (auto r = Head(it->first, it->second))
            result.push_back(std::move(*r));
    // D61: in the order they were heard, which autumn's second hour at two does not share with the names.
    std::stable_sort(result.begin(), result.end(), [](const Recording& a, const Recording& b) {
        return a.Start.UniversalMs() < b.Start.UniversalMs();
    });
    return result;
}

std::vector<Recording> ArchiveFiles::RecordingsAround(const ClockReading& from, const ClockReading& to) const
{
    const auto shared = RecordingNames();
    // D85: only the names near the span are looked at (a wall time lies within
    // a day of its universal one), with the last before them, which may run on into it.
    const std::int64_t margin = WholeMsPerDay + TagTrustMs;
    const auto byStart = [](const auto& n, std::int64_t t) { return ToMs(n.second) < t; };
    auto lo = std::lower_bound(shared->begin(), shared->end(), ToMs(from.Local) - margin, byStart);
    const auto hi = std::lower_bound(lo, shared->end(), ToMs(to.Local) + margin, byStart);
    if (lo != shared->begin())
        --lo;
    const Names names(lo, hi);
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

std::vector<LevelSecond> ArchiveFiles::LevelsOf(TDateTime day) const
{
    // A damaged or foreign file is as good as none: the page shows no overview.
    LevelsReadResult read = ReadLevelsFile(LevelsFileName(logFolder_ + logBaseName_, day));
    return read.Ok ? std::move(read.Seconds) : std::vector<LevelSecond>{};
}

std::vector<LoudnessBucket> ArchiveFiles::LoudnessOf(TDateTime day) const
{
    const std::string path = LevelsFileName(logFolder_ + logBaseName_, day);
    LoudnessIndex index;
    {
        std::lock_guard lock(cache_->Lock);
        if (const auto it = cache_->Loudness.find(path); it != cache_->Loudness.end())
            index = it->second;
    }
    LevelsReadResult read = ReadLevelsFile(path, index.End);
    // Another file under the name, or a shorter one: all of it, afresh.
    if (read.Ok && index.End != 0 && (read.Inode != index.Inode || read.End < index.End)) {
        index = LoudnessIndex{};
        read = ReadLevelsFile(path);
    }
    // A damaged or foreign file is as good as none: the page shows no overview.
    if (!read.Ok)
        return {};
    index.Inode = read.Inode;
    const std::int64_t dayStart = FirstReadingOf(day).UniversalMs();
    for (const LevelSecond& s : read.Seconds) {
        const std::int64_t at = s.EndUniversalMs - 1000 - dayStart;
        if (at < 0)
            continue;
        const auto bucket = static_cast<std::size_t>(at / (1000 * LoudnessBucketSeconds));
        if (bucket >= index.Buckets.size())
            index.Buckets.resize(bucket + 1);
        LoudnessBucket& b = index.Buckets[bucket];
        b.ShortTerm = std::max(b.ShortTerm, s.ShortTerm);
        b.TruePeak = std::max({b.TruePeak, s.TruePeak[0], s.TruePeak[1]});
    }
    index.End = read.End;
    std::lock_guard lock(cache_->Lock);
    index.LastUse = ++cache_->Uses;
    auto& kept = cache_->Loudness;
    kept[path] = index;
    if (kept.size() > KeptLoudnessIndexes)
        kept.erase(std::min_element(kept.begin(), kept.end(),
                                    [](const auto& a, const auto& b) { return a.second.LastUse < b.second.LastUse; }));
    return index.Buckets;
}

std::vector<LevelSecond> ArchiveFiles::LevelsBetween(std::int64_t fromMs, std::int64_t toMs) const
{
    std::vector<LevelSecond> seconds;
    // A second is kept in the file of the local day it began on.
    const auto first = static_cast<std::int64_t>(std::floor(ReadingAtUniversalMs(fromMs - 1000).Local));
    const auto last = static_cast<std::int64_t>(std::floor(ReadingAtUniversalMs(toMs).Local));
    for (std::int64_t day = first; day <= last; ++day)
        for (const LevelSecond& s : LevelsOf(static_cast<TDateTime>(day)))
            if (s.EndUniversalMs > fromMs && s.EndUniversalMs - 1000 < toMs)
                seconds.push_back(s);
    std::sort(seconds.begin(), seconds.end(),
              [](const LevelSecond& a, const LevelSecond& b) { return a.EndUniversalMs < b.EndUniversalMs; });
    return seconds;
}

std::vector<LogEntry> ArchiveFiles::LogOf(TDateTime day) const
{
    std::vector<LogEntry> entries;
    const std::string path = LogPath(day);
    struct stat st {};
    const bool logged = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    if (logged)
        ScanLogRecords(path, keys_, [&](const LogRecord& input) {
            // A record that cannot be of this day (a damaged or foreign log) has
            // no place on it; a length past two days is cut to that.
            // The record's fields are packed: read by value.
            const double time = input.Time, duration = input.Duration;
            if (!std::isfinite(time) || !std::isfinite(duration) || std::abs(time - day) > 2)
                return;
            LogRecord record = input;
            record.Duration = std::clamp(duration, 0.0, 2.0);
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
    // D140: what was on air, among the records in time order.
    std::vector<NowPlaying> titles = ReadNowPlaying(NowPlayingFileName(logFolder_ + logBaseName_, day));
    if (titles.empty())
        return entries;
    std::stable_sort(titles.begin(), titles.end(),
                     [](const NowPlaying& a, const NowPlaying& b) { return a.At.UniversalMs() < b.At.UniversalMs(); });
    std::vector<LogEntry> merged;
    merged.reserve(entries.size() + titles.size());
    auto title = titles.begin();
    const auto told = [&](const NowPlaying& t) {
        merged.push_back(LogEntry{t.At, NowPlayingEntryCode, 0, NowPlayingLine(t)});
    };
    for (LogEntry& e : entries) {
        for (; title != titles.end() && title->At.UniversalMs() <= e.Time.UniversalMs(); ++title)
            told(*title);
        merged.push_back(std::move(e));
    }
    for (; title != titles.end(); ++title)
        told(*title);
    return merged;
}

std::optional<std::string> ArchiveFiles::ClosedDayState(TDateTime day) const
{
    const auto names = RecordingNames();
    if (NamesOfDay(*names, day).second == names->end())
        return std::nullopt;
    std::string state;
    {
        std::lock_guard lock(cache_->Lock);
        if (names != cache_->Recordings)
            return std::nullopt; // listed again meanwhile
        state = std::to_string(cache_->Listing);
    }
    return state + " " + LogState(day) + " " + StampText(LevelsFileName(logFolder_ + logBaseName_, day));
}

std::string ArchiveFiles::LogState(TDateTime day) const
{
    return StampText(LogPath(day)) + " " + StampText(NowPlayingFileName(logFolder_ + logBaseName_, day));
}

std::pair<std::uint64_t, std::uint64_t> ArchiveFiles::Totals() const
{
    const auto names = RecordingNames();
    if (names->empty())
        return {0, 0};
    // The two newest files may grow without the folder changing (the older is
    // finished once the newer has begun): they are looked at each time.
    const auto newest = names->cend() - std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(names->size()));
    std::uint64_t bytes = 0;
    bool counted = false;
    {
        std::lock_guard lock(cache_->Lock);
        if (cache_->ClosedBytesListing == names) {
            bytes = cache_->ClosedBytes;
            counted = true;
        }
    }
    if (!counted) {
        // D137: each closed day's bytes from its summary, so a year of files is not looked at.
        const auto newestDay = NamesOfDay(*names, DayOf(names->back().second)).first;
        for (auto it = names->cbegin(); it != newestDay;) {
            const auto [begin, dayEnd] = NamesOfDay(*names, DayOf(it->second));
            bytes += ClosedDay(*names, begin, dayEnd, false).Bytes;
            it = dayEnd;
        }
        for (auto it = newestDay; it < newest; ++it)
            if (const auto stamp = FileStampOf(outputFolder_ + it->first))
                bytes += static_cast<std::uint64_t>(stamp->Size);
        std::lock_guard lock(cache_->Lock);
        cache_->ClosedBytesListing = names;
        cache_->ClosedBytes = bytes;
    }
    for (auto it = newest; it != names->cend(); ++it)
        if (const auto stamp = FileStampOf(outputFolder_ + it->first))
            bytes += static_cast<std::uint64_t>(stamp->Size);
    return {names->size(), bytes};
}

bool ArchiveFiles::IsNewest(const Recording& r) const
{
    const auto names = RecordingNames();
    return !names->empty() && names->back().first == r.Name;
}

std::optional<Recording> ArchiveFiles::Newest() const
{
    const auto names = RecordingNames();
    if (names->empty())
        return std::nullopt;
    return Head(names->back().first, names->back().second);
}

std::optional<Recording> ArchiveFiles::After(const std::string& name) const
{
    const auto names = RecordingNames();
    const auto it = std::find_if(names->begin(), names->end(), [&](const auto& n) { return n.first == name; });
    if (it == names->end() || it + 1 == names->end())
        return std::nullopt;
    return Head((it + 1)->first, (it + 1)->second);
}

std::optional<Recording> ArchiveFiles::Named(const std::string& name, bool scan) const
{
    const auto start = RecordingStart(name);
    if (!start || name.find('/') != std::string::npos)
        return std::nullopt;
    return scan ? Load(name, *start, true) : Head(name, *start);
}

DaySummary ArchiveFiles::ClosedDay(const Names& names, Names::const_iterator begin, Names::const_iterator end,
                                   bool withSeconds) const
{
    if (begin == end)
        return {};
    const TDateTime day = DayOf(begin->second);
    // The recorder may still write to a file of the newest file's day or the
    // day before (a file is finished once the next has begun; a full disk holds
    // its audio back): theirs are told by their states too, older ones by name.
    const bool recent = ToMs(day) + WholeMsPerDay >= ToMs(DayOf(names.back().second));
    std::uint64_t print = PrintOf(recent ? "recent files" : "files");
    for (auto it = begin; it != end; ++it) {
        print = PrintOf(it->first, print);
        if (recent)
            if (const auto stamp = FileStampOf(outputFolder_ + it->first))
                print = StampPrint(*stamp, print);
    }
    const std::optional<DaySummary> kept = cache_->Kept->Find(ToMs(day));
    if (kept && kept->FilesPrint == print && (kept->RecordedMs >= 0 || !withSeconds))
        return *kept;
    DaySummary summary = kept.value_or(DaySummary{});
    summary.FilesPrint = print;
    summary.Files = 0;
    summary.Bytes = 0;
    summary.RecordedMs = -1;
    double seconds = 0;
    for (auto it = begin; it != end; ++it) {
        const auto stamp = FileStampOf(outputFolder_ + it->first);
        if (!stamp)
            continue;
        ++summary.Files;
        summary.Bytes += static_cast<std::uint64_t>(stamp->Size);
        if (withSeconds)
            if (const auto head = Head(it->first, it->second))
                seconds += head->Seconds();
    }
    if (withSeconds)
        summary.RecordedMs = std::llround(seconds * 1000.0);
    cache_->Kept->Keep(ToMs(day), summary);
    return summary;
}

DayHealth ArchiveFiles::HealthOf(TDateTime day) const
{
    DayHealth health;
    health.Day = day;
    health.DaySeconds = static_cast<double>(FirstReadingOf(FromMs(ToMs(day) + WholeMsPerDay)).UniversalMs() -
                                            FirstReadingOf(day).UniversalMs()) /
                        1000.0;
    const auto shared = RecordingNames();
    const auto [begin, end] = NamesOfDay(*shared, day);
    // D137: a day of files without the newest file (which grows) is summarised
    // and kept; a day with a log only has nothing to sum.
    const bool closed = begin != end && end != shared->end();
    DaySummary summary;
    if (closed) {
        summary = ClosedDay(*shared, begin, end, true);
        health.Files = summary.Files;
        health.RecordedSeconds = static_cast<double>(summary.RecordedMs) / 1000.0;
    } else {
        // The newest file's day: all but its two newest files are summed once a
        // listing; those two may still grow (the older is finished once the newer has begun).
        const auto growing = end - std::min<std::ptrdiff_t>(2, end - begin);
        bool summed = false;
        {
            std::lock_guard lock(cache_->Lock);
            if (cache_->OpenDayListing == shared && cache_->OpenDay == ToMs(day)) {
                std::tie(health.Files, health.RecordedSeconds) = cache_->OpenDaySum;
                summed = true;
            }
        }
        if (!summed) {
            for (auto it = begin; it != growing; ++it)
                if (const auto head = Head(it->first, it->second)) {
                    ++health.Files;
                    health.RecordedSeconds += head->Seconds();
                }
            std::lock_guard lock(cache_->Lock);
            cache_->OpenDayListing = shared;
            cache_->OpenDay = ToMs(day);
            cache_->OpenDaySum = {health.Files, health.RecordedSeconds};
        }
        for (auto it = growing; it != end; ++it)
            if (const auto head = Head(it->first, it->second)) {
                ++health.Files;
                health.RecordedSeconds += head->Seconds();
            }
    }
    // The log is read again only when it changed: a day's log is most of a days page's cost.
    const std::string log = LogPath(day);
    const auto stamp = FileStampOf(log);
    const std::uint64_t logPrint = stamp ? StampPrint(*stamp, PrintOf("log")) : PrintOf("no log");
    bool counted = !stamp;
    if (stamp) {
        std::lock_guard lock(cache_->Lock);
        if (const auto found = cache_->LogCounts.find(log);
            found != cache_->LogCounts.end() && found->second.first == *stamp) {
            health.Silences = found->second.second.first;
            health.Gaps = found->second.second.second;
            counted = true;
        }
    }
    if (!counted && closed && summary.LogPrint == logPrint) {
        health.Silences = summary.Silences;
        health.Gaps = summary.Gaps;
        counted = true;
    }
    if (!counted) {
        for (const LogEntry& e : LogOf(day)) {
            health.Silences += e.Code == EventSilence ? 1 : 0;
            health.Gaps += e.Code == EventCaptureLost ? 1 : 0;
        }
        std::lock_guard lock(cache_->Lock);
        if (cache_->LogCounts.size() > KeptHeads / 24) // logs deleted long ago leave theirs
            cache_->LogCounts.clear();
        cache_->LogCounts[log] = {*stamp, {health.Silences, health.Gaps}};
    }
    if (closed && summary.LogPrint != logPrint) {
        summary.LogPrint = logPrint;
        summary.Silences = health.Silences;
        summary.Gaps = health.Gaps;
        cache_->Kept->Keep(ToMs(day), summary);
    }
    return health;
}

} // namespace kalvo
