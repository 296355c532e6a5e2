#include "common/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>

namespace kalvo {

namespace {

// A moment as seconds and milliseconds since 1970: the system's clock counts
// nanoseconds, which end in 2262, and an archive may name any year to 9999.
ClockReading ReadingAtUnixMs(std::int64_t unixMs)
{
    const std::int64_t ms = ((unixMs % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((unixMs - ms) / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<int>(ms)),
            static_cast<std::int32_t>(local.tm_gmtoff)};
}

} // namespace

ClockReading ReadingAt(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    return ReadingAtUnixMs(duration_cast<milliseconds>(instant.time_since_epoch()).count());
}

ClockReading ReadingAtUniversalMs(std::int64_t universalMs)
{
    return ReadingAtUnixMs(universalMs - UnixEpochUniversalMs);
}

namespace {

// Each offset in force within a day of a wall time: a zone changes its offset
// at most once in that long.
std::vector<std::int32_t> OffsetsAround(TDateTime local)
{
    std::vector<std::int32_t> offsets;
    for (const std::int64_t around : {-WholeMsPerDay, std::int64_t{0}, WholeMsPerDay}) {
        const auto offset = ReadingAtUniversalMs(ToMs(local) + around).UtcOffsetSeconds;
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
            offsets.push_back(offset);
    }
    return offsets;
}

} // namespace

std::vector<ClockReading> ReadingsOf(TDateTime local)
{
    std::vector<ClockReading> readings;
    for (const std::int32_t offset : OffsetsAround(local)) {
        const ClockReading back = ReadingAtUniversalMs(ToMs(local) - std::int64_t{offset} * 1000);
        if (back.UtcOffsetSeconds == offset && ToMs(back.Local) == ToMs(local))
            readings.push_back(back);
    }
    std::sort(readings.begin(), readings.end(),
              [](const ClockReading& a, const ClockReading& b) { return a.UniversalMs() < b.UniversalMs(); });
    return readings;
}

ClockReading FirstReadingOf(TDateTime local)
{
    const auto readings = ReadingsOf(local);
    if (!readings.empty())
        return readings.front();
    // Skipped: the first instant whose wall time is past it is the change,
    // between this wall time read at the later offset and at the earlier one.
    const auto offsets = OffsetsAround(local);
    const auto [least, most] = std::minmax_element(offsets.begin(), offsets.end());
    const std::int64_t from = ToMs(local) - std::int64_t{*most} * 1000, to = ToMs(local) - std::int64_t{*least} * 1000;
    return ReadingAtUniversalMs(OffsetChangeIn(from, to).value_or(to));
}

std::optional<std::int64_t> OffsetChangeIn(std::int64_t fromMs, std::int64_t toMs)
{
    const std::int32_t offset = ReadingAtUniversalMs(fromMs).UtcOffsetSeconds;
    if (toMs <= fromMs || ReadingAtUniversalMs(toMs).UtcOffsetSeconds == offset)
        return std::nullopt;
    std::int64_t low = fromMs, high = toMs; // low keeps the offset, high has another
    while (low + 1 < high) {
        const std::int64_t middle = low + (high - low) / 2;
        (ReadingAtUniversalMs(middle).UtcOffsetSeconds == offset ? low : high) = middle;
    }
    return high;
}

TDateTime SystemClock::Now() const
{
    return Read().Local;
}

ClockReading SystemClock::Read() const
{
    // One instant for both, so a reading at the change is never half of each.
    return ReadingAt(std::chrono::system_clock::now());
}

ClockReading SystemClock::At(std::int64_t universalMs) const
{
    return ReadingAtUniversalMs(universalMs);
}

std::string StartText(const ClockReading& r)
{
    const DateTimeParts t = DecodeDateTime(r.Local);
    const int offset = r.UtcOffsetSeconds / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second, t.Millisecond, offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return text;
}

std::optional<ClockReading> ParseStartText(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, oh = 0, om = 0, used = 0;
    char sign = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &ms, &sign, &oh,
                    &om, &used) != 10 ||
        used != static_cast<int>(text.size()) || (sign != '+' && sign != '-') || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        h > 23 || mi > 59 || s > 59 || y < 1900 || y > 9999)
        return std::nullopt;
    ClockReading r;
    r.Local = EncodeDateTime(y, mo, d, h, mi, s, ms);
    r.UtcOffsetSeconds = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    return r;
}

} // namespace kalvo
