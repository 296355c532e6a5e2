#pragma once
// The day's now-playing file beside the day's log (D140): what a stream said
// was on air and from when, one line per change:
//   "2026-12-14T23:08:03.123+01:00<TAB>Artist - Title<LF>"
// The titles come from outside (a stream's metadata): tabs, line breaks and
// other control characters become spaces and a title is cut at 500 bytes, so
// that a line is always one entry. Each line is appended whole with one
// write; a line without its newline (a crash in the write) is not read.

#include "common/Clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kalvo {

inline constexpr std::size_t LongestTitleBytes = 500;
// An entry among a day's log records where both are listed (the archive's
// day, a clip's evidence); no record of the log has this code.
inline constexpr std::uint8_t NowPlayingEntryCode = 0xF0;

// BasePath + " dd.mm.yyyy" + ".playing", as the day's log is named.
std::string NowPlayingFileName(const std::string& basePath, TDateTime day);
// The now-playing file beside a day's log file ("… dd.mm.yyyy.log").
std::string NowPlayingFileOfLog(const std::string& logPath);

// A title as it may be kept and shown: no control characters, no spaces at
// its ends, at most LongestTitleBytes (cut between UTF-8 characters).
std::string CleanTitle(const std::string& title);

struct NowPlaying {
    ClockReading At;
    std::string Title;
};

// Appends an entry to its day's file (by At's local date); false with the reason.
bool AppendNowPlaying(const std::string& basePath, const NowPlaying& entry, std::string& error);

// "В эфире: …", as the journal and the log viewer say it.
std::string NowPlayingText(const std::string& title);
// The log viewer's line of an entry: "dd.mm.yyyy  hh:nn:ss  В эфире: …".
std::string NowPlayingLine(const NowPlaying& entry);

// The entries of a file in its order; a missing file has none, a line that is
// not an entry is skipped.
std::vector<NowPlaying> ReadNowPlaying(const std::string& path);

} // namespace kalvo
