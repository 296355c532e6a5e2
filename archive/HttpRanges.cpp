/*
 * Turns a Range field into a checked list of byte ranges, decides whether If-Range lets it apply,
 * and formats the header values that go with the answer. ParseRange reads the list element by
 * element, clamps each range to the size, then sorts and merges what is left. The functions keep
 * no state, so they can be called from several threads at once.
 */
#include "archive/HttpRanges.h"

#include "common/Decimal.h"
#include "common/Trimmed.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>

namespace kalvo {

RangeRequest ParseRange(const std::string& field, std::uint64_t size)
{
    // Returned as it is, with Kind::Whole, wherever the field cannot be used.
    RangeRequest whole;
    const std::string value = Trimmed(field);
    const auto eq = value.find('=');
    if (eq == std::string::npos)
        return whole;
    std::string unit = Trimmed(value.substr(0, eq));
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
    if (unit != "bytes") // an unknown unit is ignored
        return whole;

    std::vector<ByteRange> ranges;
    // Counts the elements that are not empty, satisfiable or not, so ranges past the end use up
    // the limit as well.
    std::size_t asked = 0;
    bool anySatisfiable = false;
    std::size_t at = eq + 1;
    while (true) {
        const auto comma = value.find(',', at);
        const std::string element = Trimmed(
            value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? value.size() : comma + 1;
        // Empty list elements are allowed (RFC 9110 section 5.6.1).
        if (!element.empty()) {
            if (++asked > MaxRanges)
                return whole;
            const auto dash = element.find('-');
            if (dash == std::string::npos)
                return whole;
            const std::string first = Trimmed(element.substr(0, dash)), last = Trimmed(element.substr(dash + 1));
            if (first.empty()) {
                // A suffix: the last N bytes; N = 0 asks for none.
                const auto n = WholeDigits(last);
                if (!n)
                    return whole;
                // For size 1000, "-500" gives 500-999 and "-5000" gives 0-999. An empty
                // representation has no last byte, and size - 1 would wrap.
                if (*n > 0 && size > 0) {
                    ranges.push_back({size - std::min(*n, size), size - 1});
                    anySatisfiable = true;
                }
            } else {
                const auto f = WholeDigits(first);
                // An open end such as "500-" becomes the largest number and is cut to size - 1
                // below, giving 500-999 for size 1000.
                const auto l = last.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : WholeDigits(last);
                if (!f || !l || *l < *f) // invalid syntax: the whole field is ignored
                    return whole;
                // A start past the end is valid syntax, so it is passed over and the other ranges
                // can still be served.
                if (*f < size) {
                    ranges.push_back({*f, std::min(*l, size - 1)});
                    anySatisfiable = true;
                }
            }
        }
        if (comma == std::string::npos)
            break;
    }
    // A list of nothing but commas asks for no range, so it is ignored rather than refused with
    // 416.
    if (asked == 0)
        return whole;
    if (!anySatisfiable)
        return RangeRequest{RangeRequest::Kind::Unsatisfiable, {}};

    // Once sorted by start, a range needs comparing only with the last merged one.
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.First < b.First; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : ranges) {
        // After 0-99, a range starting at 180 is joined (99 + 80 + 1) and one starting at 181
        // stays apart.
        if (!merged.empty() && r.First <= merged.back().Last + RangeMergeGap + 1)
            merged.back().Last = std::max(merged.back().Last, r.Last);
        else
            merged.push_back(r);
    }
    return RangeRequest{RangeRequest::Kind::Partial, std::move(merged)};
}

bool IfRangeHolds(const std::string& ifRange, const std::string& etag, const std::string& lastModified)
{
    const std::string value = Trimmed(ifRange);
    // Without If-Range there is no condition, so the Range applies.
    if (value.empty())
        return true;
    if (value.rfind("W/", 0) == 0) // a weak tag never matches here
        return false;
    if (value.front() == '"')
        return !etag.empty() && value == etag;
    return !lastModified.empty() && value == lastModified;
}

std::string ContentRange(const ByteRange& range, std::uint64_t size)
{
    return "bytes " + std::to_string(range.First) + "-" + std::to_string(range.Last) + "/" + std::to_string(size);
}

std::string HttpDate(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    // Names come from these tables, not from strftime, so the date stays English in any locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

} // namespace kalvo
