#pragma once
// D104: the archive's JSON: a day's data for its page's player, a span's loudness
// and a frame to start from. Built by Qt's JSON writer, so a number reads the
// same in every locale and a text is always escaped; '<' is written as
// \u003c, so the same bytes may stand inside a page's <script>.

#include "archive/ArchiveFiles.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kalvo {

// D100: a day's files, marks, log lines and loudness as its page's script
// takes them, in the page and again from /day/DATE.json as the day goes on.
// newestIsLast: the last of the recordings is the newest of all (it may grow);
// today: the day is this machine's today (its page keeps itself current).
std::string DayData(TDateTime day, const std::vector<Recording>& recordings, const std::string& logData,
                    const std::vector<LoudnessBucket>& loudness, bool newestIsLast, bool today);
// D135: the part of it the day's log makes (its marks and lines), kept while
// the log stays as it is.
std::string DayLogData(TDateTime day, const std::vector<LogEntry>& log);
// D96: the seconds of a span and its whole, as /levels.json gives them.
std::string LevelsJson(const std::vector<LevelSecond>& seconds);
// D131: the same span in buckets of res seconds from fromMs (each the loudest
// of its seconds, the channels' peaks taken together), as columns: compact
// enough for a day's overview.
std::string LevelBucketsJson(const std::vector<LevelSecond>& seconds, std::int64_t fromMs, int res);
// D100: the byte a player starts to read from and the audio's time there.
std::string SeekJson(std::uint64_t offset, double seconds);
// One text as a JSON string, quotes and all.
std::string JsonString(const std::string& text);
// An object of texts (a page's words for its script).
std::string JsonTexts(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace kalvo
