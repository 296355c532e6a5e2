#pragma once
// The archive's pages and texts, in the program's language: the stations, the
// list of days, a day's timeline with its log, a clip's evidence and the metrics.

#include "archive/ArchiveFiles.h"
#include "archive/Clip.h"
#include "archive/PageTemplate.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kalvo {

// D103: where a page sits: its station's name (D62: after each page's title),
// the path its station's pages begin with ("" when the archive holds one
// station), and every station's name and path for the selector (none with one).
struct PageContext {
    std::string Station;
    std::string Base;
    std::vector<std::pair<std::string, std::string>> Stations;
    std::string EvidenceKey = {}; // D123: the public key, in hex, that signs the evidence
};

// D103: the stations an archive holds, each with its newest day's health.
std::string StationsPage(const std::vector<std::pair<PageContext, std::optional<DayHealth>>>& stations);
// D134: the month a days page shows (year, month), and the nearest months
// before and after it that have days.
struct DaysMonth {
    int Year = 0;
    int Month = 0;
    std::optional<std::pair<int, int>> Older = {};
    std::optional<std::pair<int, int>> Newer = {};
};
// D102: the month's days, newest first, each with its health.
std::string DaysPage(const std::vector<DayHealth>& days, const DaysMonth& month = {}, const PageContext& where = {});
// data: the day's DayData (archive/ArchiveJson.h).
std::string DayPage(TDateTime day, const std::string& data, const PageContext& where = {});
// D86: a refused request from a browser, in words, with the way back.
std::string ErrorPage(const std::string& message, std::optional<TDateTime> day, const PageContext& where);
// The archive's own figures in the Prometheus text format, a sample for each
// station (D103); refused: the requests its guard turned away.
std::string ArchiveMetrics(const std::vector<std::pair<std::string, const ArchiveFiles*>>& stations,
                           std::uint64_t refused = 0);

} // namespace kalvo
