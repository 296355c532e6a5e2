#pragma once
// The archive as the recorder left it: the recordings of the output folder and
// the day logs of the log folder, found by their name patterns alone. Nothing
// here writes. Any thread.

#include "archive/DaySummaries.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "eventlog/LogRecord.h"
#include "recording/Loudness.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

// The day of a year, month and day that exist (1900 to 9999); nothing otherwise.
std::optional<TDateTime> DayOf(int year, int month, int day);
// "dd.mm.yyyy hh_nn_ss.mp3", or with " (N)" before ".mp3": its opening time.
std::optional<TDateTime> RecordingStart(const std::string& name);
// "<base> dd.mm.yyyy.log": the day it holds.
std::optional<TDateTime> LogDay(const std::string& name, const std::string& baseName);

// D51: a file is named after the moment its first buffer arrived, and that
// buffer holds the second before it: its audio starts this much earlier.
inline constexpr std::int64_t RecordingLeadMs = 1000;
// D59: how far the first sample's time in a file's tag may lie from its name's
// rule: audio held through a write outage (up to an hour) or a clock change.
inline constexpr std::int64_t TagTrustMs = 2 * 3600 * 1000;

struct Recording {
    std::string Name;
    std::string Path;
    // When its first frame's audio was heard: the name's time less
    // RecordingLeadMs, or its tag's time (D59). D61: with the offset from UTC
    // then, so that files are placed and ordered on universal time.
    ClockReading Start;
    std::uint64_t Bytes = 0;
    std::uint64_t FrameCount = 0; // audio frames: an Info tag's frame is none
    // Where each whole audio frame begins; only when the frames were scanned.
    std::vector<std::uint64_t> FrameOffsets;
    // D58: a file with an Info tag is its own encoder stream: the decoded
    // frames run this many samples (the encoder's and the decoder's delay)
    // ahead of its audio, and end with Padding samples after it. Both 0 in a
    // file recorded before, which D51 and D54 place as they always did.
    std::uint32_t LeadSamples = 0;
    std::uint32_t Padding = 0;
    std::vector<std::uint8_t> InfoFrame; // its Info tag's frame (the kept one while it is recorded); only when scanned
    // Where its first audio frame begins: after its ID3 tag and its Info tag's
    // frame, or the frame a file being recorded keeps for that tag.
    std::uint64_t AudioOffset = 0;
    // The frame kept for its Info tag holds none: it is being recorded (or its
    // tag could not be written). It is its own stream all the same.
    bool TagUnwritten = false;
    std::uint64_t Frames() const { return FrameCount; }
    // The samples its decoded frames from AudioOffset run ahead of its audio.
    std::uint32_t StreamLead() const;
    double Seconds() const; // its audio: Frames() x 1152 / 44100, less the lead and the padding
};

struct LogEntry {
    ClockReading Time; // D61: the record's local time, placed in autumn's repeated hour by the log's order
    std::uint8_t Code = 0;
    TDateTime Duration = 0;
    std::string Line; // as the viewer lists it
};

// D96: ten seconds of a day: the loudest short-term loudness and the highest
// true peak of either channel in them.
struct LoudnessBucket {
    double ShortTerm = NoLoudness;
    double TruePeak = NoLoudness;
};
inline constexpr int LoudnessBucketSeconds = 10;

// D102: a day at a glance: its recorded hours against its own length (23, 24
// or 25 hours), and how many silences and capture gaps its log holds.
struct DayHealth {
    TDateTime Day = 0;
    double DaySeconds = 0;
    double RecordedSeconds = 0;
    int Files = 0;
    int Silences = 0;
    int Gaps = 0;
};

class ArchiveFiles {
public:
    // outputFolder and logFolder end in a separator; logBaseName is the
    // executable's name without extension ("kalvorec").
    ArchiveFiles(std::string outputFolder, std::string logFolder, std::string logBaseName, LogKeys keys);

    // Days with recordings or a log, newest first.
    std::vector<TDateTime> Days() const;
    // The recordings that start on that day, in time order; their frames are
    // counted from the size and the constant frame length, not scanned.
    std::vector<Recording> RecordingsOf(TDateTime day) const;
    // The recordings that overlap [from, to), with the file before the span's
    // start that may still run into it, in time order, frames scanned.
    std::vector<Recording> RecordingsAround(const ClockReading& from, const ClockReading& to) const;
    std::vector<LogEntry> LogOf(TDateTime day) const;
    // From the files' heads and the logs, each kept until its file changes.
    DayHealth HealthOf(TDateTime day) const;
    // D96: the seconds of the day's levels file, and those of any span (seconds
    // overlapping [fromMs, toMs) on UniversalMs's scale), in time order.
    std::vector<LevelSecond> LevelsOf(TDateTime day) const;
    // The day's loudness in buckets from its first instant, for its page: kept,
    // and read on from where the last look ended (today's file grows a record a second).
    std::vector<LoudnessBucket> LoudnessOf(TDateTime day) const;
    std::vector<LevelSecond> LevelsBetween(std::int64_t fromMs, std::int64_t toMs) const;
    // D135: what a day's page is made of (its files as of the folder's listing,
    // its log, its levels), as a text that changes whenever any of them does;
    // nothing for the day of the newest file, which may grow at any moment.
    std::optional<std::string> ClosedDayState(TDateTime day) const;
    // D135: the day's log file's state, as a text that changes whenever the log does.
    std::string LogState(TDateTime day) const;
    // How many recordings there are and the bytes they hold, from their sizes.
    std::pair<std::uint64_t, std::uint64_t> Totals() const;
    // Whether no recording starts after this one: it may be the one being recorded.
    bool IsNewest(const Recording& r) const;
    // The newest recording, and the one named next after a name; frames not scanned.
    std::optional<Recording> Newest() const;
    std::optional<Recording> After(const std::string& name) const;
    // A recording by its name (of the recording pattern only), frames scanned or not.
    std::optional<Recording> Named(const std::string& name, bool scan = false) const;

    const std::string& OutputFolder() const { return outputFolder_; }

    // D85: what the folders held when they last changed, and the frames of
    // the files clips were last cut from; shared by copies, any thread.
    struct Cache;

private:
    using Names = std::vector<std::pair<std::string, TDateTime>>;
    std::shared_ptr<const Names> RecordingNames() const;
    std::optional<Recording> Load(const std::string& name, TDateTime start, bool scan) const;
    // Load without a scan, kept until the file changes.
    std::optional<Recording> Head(const std::string& name, TDateTime start) const;
    // D137: a day's files before the newest file's day, summarised: from the
    // kept summary while it holds, else from the files (their heads too when
    // the recorded time is wanted), and kept.
    DaySummary ClosedDay(const Names& names, Names::const_iterator begin, Names::const_iterator end,
                         bool withSeconds) const;
    // The names that start on a day.
    static std::pair<Names::const_iterator, Names::const_iterator> NamesOfDay(const Names& names, TDateTime day);
    std::string LogPath(TDateTime day) const;

    std::string outputFolder_;
    std::string logFolder_;
    std::string logBaseName_;
    LogKeys keys_;
    std::shared_ptr<Cache> cache_;
};

} // namespace kalvo
