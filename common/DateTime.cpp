/*
 * Converts between calendar fields and a day count held in a double, and writes such values as
 * text. Encoding counts days from 1970 in integers, shifts them to the 1899 epoch and adds the
 * time as a fraction; decoding rounds to whole milliseconds first, then undoes those steps. The
 * date and time formatters go through DecodeDateTime and share its rounding and its fallback to
 * day 0, while LengthText works from ToMs and treats the value as a span.
 */
#include "common/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvo {
namespace {

// Days from 01.01.1970 for a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so that the leap day falls at its end: January and February
    // belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. A day past the month's end runs on into the next month: 31 April gives
    // 31 + 31 - 1 = 61, the same as 1 May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // Subtracting 146096 makes the division round down for a negative z; plain division would
    // round toward zero and leave doe below 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t DaysFrom1899To1970 = 25569;

// Writes value with at least width digits; answers the position after them.
// Formatting by hand: the log viewer formats millions of these.
char* PutDigits(char* at, int value, int width)
{
    char digits[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        digits[n++] = '0';
    while (n)
        *at++ = digits[--n];
    return at;
}

} // namespace

std::string FormatDateParts(const DateTimeParts& p, const char* betweenDateAndTime, bool withTime)
{
    // With a four-digit year the date and time take 18 characters, which leaves 30 for the
    // separator.
    char text[48];
    char* at = PutDigits(text, p.Day, 2);
    *at++ = '.';
    at = PutDigits(at, p.Month, 2);
    *at++ = '.';
    at = PutDigits(at, p.Year, 4);
    if (withTime) {
        for (const char* c = betweenDateAndTime; *c; ++c)
            *at++ = *c;
        at = PutDigits(at, p.Hour, 2);
        *at++ = ':';
        at = PutDigits(at, p.Minute, 2);
        *at++ = ':';
        at = PutDigits(at, p.Second, 2);
    }
    return std::string(text, at);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    const auto days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                      DaysFrom1899To1970;
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    return static_cast<double>(days) + ms / MsPerDay;
}

DateTimeParts DecodeDateTime(TDateTime value)
{
    // Values from outside (a log record) may be anything: beyond year 9999 or
    // not a number they read as day 0 rather than overflow.
    if (!std::isfinite(value) || std::fabs(value) > 2958465.0)
        value = 0.0;
    // Rounding once, before the split, lets a carry reach each field; seconds rounded by
    // themselves could come out as 60.
    const auto totalMs = static_cast<std::int64_t>(std::llround(value * MsPerDay));
    auto days = totalMs / WholeMsPerDay;
    auto msOfDay = totalMs % WholeMsPerDay;
    // Division rounds toward zero, so a moment before the epoch borrows a day: -0.25 is -21600000
    // ms, which becomes day -1 and 64800000 ms, that is 29.12.1899 18:00.
    if (msOfDay < 0) {
        msOfDay += WholeMsPerDay;
        --days;
    }
    DateTimeParts p;
    CivilFromDays(days - DaysFrom1899To1970, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(msOfDay / 3600000);
    p.Minute = static_cast<int>(msOfDay / 60000 % 60);
    p.Second = static_cast<int>(msOfDay / 1000 % 60);
    p.Millisecond = static_cast<int>(msOfDay % 1000);
    return p;
}

std::string FormatDateTimeText(TDateTime value)
{
    return FormatDateParts(DecodeDateTime(value), " ", true);
}

std::string FormatDateText(TDateTime value)
{
    return FormatDateParts(DecodeDateTime(value), "", false);
}

std::string IsoDateText(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return text;
}

std::string FormatTimeMsText(TDateTime value)
{
    const auto p = DecodeDateTime(value);
    char text[24];
    char* at = PutDigits(text, p.Hour, 2);
    *at++ = ':';
    at = PutDigits(at, p.Minute, 2);
    *at++ = ':';
    at = PutDigits(at, p.Second, 2);
    *at++ = '.';
    at = PutDigits(at, p.Millisecond, 3);
    return std::string(text, at);
}

std::int64_t ToMs(TDateTime value)
{
    // Around day 46000 neighbouring doubles lie less than a microsecond apart, so rounding gives
    // back exactly the millisecond that FromMs was given.
    return std::llround(value * MsPerDay);
}

TDateTime FromMs(std::int64_t ms)
{
    return static_cast<double>(ms) / MsPerDay;
}

TDateTime MsToTime(std::uint64_t ms)
{
    return static_cast<double>(ms) / MsPerDay;
}

std::string LengthText(TDateTime duration)
{
    const std::int64_t ms = std::max<std::int64_t>(ToMs(duration), 0);
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    std::string cut = text;
    std::size_t at = 0;
    // The point is neither a zero nor a colon, so the cut ends there at the latest: a zero length,
    // or a negative one raised to 0 above, reads 0.000.
    while (at < cut.size() && (cut[at] == '0' || cut[at] == ':'))
        ++at;
    cut.erase(0, at);
    if (!cut.empty() && cut[0] == '.')
        cut.insert(cut.begin(), '0');
    return cut;
}

} // namespace kalvo
