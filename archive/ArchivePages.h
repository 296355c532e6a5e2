#pragma once
// The archive's pages and texts, in the program's language: the list of days,
// a day's timeline with its log, a clip's evidence and the metrics.

#include "archive/ArchiveFiles.h"
#include "archive/Clip.h"

#include <string>
#include <vector>

namespace kalvo {

// D62: the station's name follows each page's title (none when empty).
std::string DaysPage(const std::vector<TDateTime>& days, const std::string& station = {});
std::string DayPage(TDateTime day, const std::vector<Recording>& recordings, const std::vector<LogEntry>& log,
                    const std::string& station = {});
// The log lines of a clip's span and the clip's SHA-256, as plain text.
std::string ClipEvidence(const ClipPlan& plan, const std::vector<LogEntry>& lines, const std::string& sha256);
// The archive's own figures in the Prometheus text format.
std::string ArchiveMetrics(const ArchiveFiles& files, const std::string& station);

std::string JsonText(const std::string& text);
std::string HtmlText(const std::string& text);

} // namespace kalvo
