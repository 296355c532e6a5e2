#pragma once
// The archive's pages and texts, in the program's language: the list of days,
// a day's timeline with its log, a clip's evidence and the metrics.

#include "archive/ArchiveFiles.h"
#include "archive/Clip.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvo {

// D62: the station's name follows each page's title (none when empty).
std::string DaysPage(const std::vector<TDateTime>& days, const std::string& station = {});
std::string DayPage(TDateTime day, const std::vector<Recording>& recordings, const std::vector<LogEntry>& log,
                    const std::string& station = {}, const std::vector<LoudnessBucket>& loudness = {});
// D96: the seconds of a span and its whole, as /levels.json gives them.
std::string LevelsJson(const std::vector<LevelSecond>& seconds);
// D86: a refused request from a browser, in words, with the way back.
std::string ErrorPage(const std::string& message, std::optional<TDateTime> day, const std::string& station);
// The archive's own figures in the Prometheus text format; refused: the
// requests its guard turned away.
std::string ArchiveMetrics(const ArchiveFiles& files, const std::string& station, std::uint64_t refused = 0);

std::string JsonText(const std::string& text);
std::string HtmlText(const std::string& text);

} // namespace kalvo
