/*
 * Remembers one summary per day in a map and mirrors the map in a tab-separated text file, one
 * line a day. Find and Keep take the lock, read the file in on first use and work on the map from
 * then on; Load and Save take no lock of their own and count on the caller's. A change is written
 * at once if the last save is older than the interval; otherwise it stays pending until a later
 * Find or changing Keep, or the destructor, writes it. PrintOf is the running hash for the prints
 * stored beside the numbers.
 */
#include "archive/DaySummaries.h"

#include "common/DateTime.h"
#include "common/Decimal.h"
#include "common/WholeFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace kalvo {
namespace {

// Load reads nothing under a different first line, and the next Save overwrites such a file, so a
// change to the fields or their order needs a new heading.
constexpr const char* Heading = "kalvorec day summaries 1";

std::optional<std::uint64_t> HexNumber(const std::string& text)
{
    // Sixteen hex digits fill 64 bits exactly, so longer text is refused before it can overflow
    // the value.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// A count, bytes or milliseconds; "-" for a part not yet made.
std::optional<std::int64_t> WholeNumber(const std::string& text)
{
    // The -1 is a valid result, not a failure, so ParsedLine must itself refuse it for the file
    // and byte counts.
    if (text == "-")
        return -1;
    const auto digits = WholeDigits(text);
    return digits ? std::optional<std::int64_t>(static_cast<std::int64_t>(*digits)) : std::nullopt;
}

std::string NumberText(std::int64_t value)
{
    return value < 0 ? std::string("-") : std::to_string(value);
}

std::string HexText(std::uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// A line as Save writes it, or nothing: a torn or foreign line is made again.
std::optional<std::pair<std::int64_t, DaySummary>> ParsedLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    if (fields.size() != 8)
        return std::nullopt;
    const std::string& date = fields[0];
    const auto y = DigitsAt(date, 0, 4), m = DigitsAt(date, 5, 2), d = DigitsAt(date, 8, 2);
    const auto files = WholeNumber(fields[1]), bytes = WholeNumber(fields[2]), recorded = WholeNumber(fields[3]);
    const auto silences = WholeNumber(fields[5]), gaps = WholeNumber(fields[6]);
    const auto filesPrint = HexNumber(fields[4]), logPrint = HexNumber(fields[7]);
    // The cap on files keeps the later cast to int in range; a "-" is let through for the recorded
    // time, silences and gaps.
    if (date.size() != 10 || !y || !m || !d || !files || !bytes || !recorded || !filesPrint || !silences || !gaps ||
        !logPrint || *files < 0 || *bytes < 0 || *files > 1000000)
        return std::nullopt;
    if (*y < 1900 || *m < 1 || *m > 12 || *d < 1 || *d > 31)
        return std::nullopt;
    const TDateTime day = EncodeDateTime(*y, *m, *d);
    // The round trip accepts only the text Save would write for that day, which also checks the
    // separators the digit tests skip: 2026/12/13 fails here.
    if (IsoDateText(day) != date)
        return std::nullopt;
    DaySummary summary;
    summary.FilesPrint = *filesPrint;
    summary.Files = static_cast<int>(*files);
    summary.Bytes = static_cast<std::uint64_t>(*bytes);
    summary.RecordedMs = *recorded;
    summary.LogPrint = *logPrint;
    summary.Silences = static_cast<int>(std::max<std::int64_t>(*silences, 0));
    summary.Gaps = static_cast<int>(std::max<std::int64_t>(*gaps, 0));
    return std::pair(ToMs(day), summary);
}

} // namespace

// Chaining leaves no trace of where pieces meet: "a" and then "b" gives the same print as "ab".
// Order does count.
std::uint64_t PrintOf(std::string_view bytes, std::uint64_t print)
{
    for (const char c : bytes) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // would flip the upper bits too.
        print ^= static_cast<unsigned char>(c);
        print *= 1099511628211ULL;
    }
    return print;
}

std::uint64_t PrintOf(std::int64_t number, std::uint64_t print)
{
    // Shifts take the low byte first whatever the machine's byte order, so saved prints stay
    // comparable: 258 goes in as 2, 1 and six zeros.
    char bytes[sizeof number];
    for (std::size_t i = 0; i < sizeof number; ++i)
        bytes[i] = static_cast<char>((static_cast<std::uint64_t>(number) >> (8 * i)) & 0xff);
    return PrintOf(std::string_view(bytes, sizeof bytes), print);
}

DaySummaries::DaySummaries(std::string path) : path_(std::move(path)) {}

DaySummaries::~DaySummaries()
{
    std::lock_guard lock(lock_);
    if (pending_)
        Save();
}

std::optional<DaySummary> DaySummaries::Find(std::int64_t dayMs)
{
    std::lock_guard lock(lock_);
    Load();
    // Writes what a burst of Keep calls held back, even if no further change comes.
    if (pending_ && Clock::now() - saved_ > SaveEvery)
        Save();
    const auto found = days_.find(dayMs);
    return found == days_.end() ? std::nullopt : std::optional(found->second);
}

void DaySummaries::Keep(std::int64_t dayMs, const DaySummary& summary)
{
    std::lock_guard lock(lock_);
    Load();
    // A new day starts as a default entry, so keeping a summary equal to the default schedules no
    // write.
    DaySummary& kept = days_[dayMs];
    if (kept == summary)
        return;
    kept = summary;
    pending_ = true;
    if (Clock::now() - saved_ > SaveEvery)
        Save();
}

void DaySummaries::Load()
{
    if (loaded_)
        return;
    // Set before reading, so a missing or foreign file is tried once, not on each call.
    loaded_ = true;
    if (path_.empty())
        return;
    std::ifstream in(path_);
    std::string line;
    if (!std::getline(in, line) || line != Heading)
        return;
    // A line counts only with its end: one cut short is made again.
    while (std::getline(in, line) && !in.eof())
        if (const auto parsed = ParsedLine(line))
            days_[parsed->first] = parsed->second;
}

void DaySummaries::Save()
{
    // Cleared before the write and whatever its outcome; after a failure the next changed summary
    // writes the whole map again.
    pending_ = false;
    saved_ = Clock::now();
    if (path_.empty())
        return;
    std::string text = std::string(Heading) + "\n";
    for (const auto& [dayMs, day] : days_)
        text += IsoDateText(FromMs(dayMs)) + "\t" + std::to_string(day.Files) + "\t" + std::to_string(day.Bytes) +
                "\t" + NumberText(day.RecordedMs) + "\t" + HexText(day.FilesPrint) + "\t" +
                std::to_string(day.Silences) + "\t" + std::to_string(day.Gaps) + "\t" + HexText(day.LogPrint) + "\n";
    // A summary is made again from its files whenever it is missing, so it is
    // written whole but not synced: a page never waits for a disk.
    std::string error;
    WriteWholeFile(path_, text, error, WholeFileSync::Unsynced);
}

} // namespace kalvo
