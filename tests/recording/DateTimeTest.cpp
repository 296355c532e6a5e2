/*
 * Pins the date arithmetic to fixed values: a TDateTime counts days as a double, with the time of
 * day as the fraction. The first tests encode calendar fields, format them and convert to and from
 * whole milliseconds without touching a time zone. The last one sets a zone and checks both
 * directions against each other, ReadingAt from an instant to wall time plus offset, and
 * ReadingsOf and FirstReadingOf from wall time back to the offsets it occurs at.
 */
#include "common/Clock.h"
#include "common/DateTime.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace kalvo {
namespace {

TEST(DateTime, EncodesDaysSince30December1899)
{
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2006, 3, 14, 12), 38790.5);
}

TEST(DateTime, FormatsRoundTripEveryField)
{
    const TDateTime t = EncodeDateTime(2024, 2, 29, 23, 59, 58, 7);
    EXPECT_EQ(FormatDateTimeText(t), "29.02.2024 23:59:58");
    EXPECT_EQ(FormatDateText(t), "29.02.2024");
    EXPECT_EQ(FormatTimeMsText(t), "23:59:58.007");
    const auto p = DecodeDateTime(t);
    EXPECT_EQ(p.Millisecond, 7);
}

TEST(DateTime, ALastHalfMillisecondRoundsIntoTheNextDay)
{
    // This is 0.4 ms before midnight, so rounding to the nearest millisecond must carry through
    // day, month and year. Rounding only the time part would leave 31.12.2024 or give an hour of
    // 24.
    const TDateTime t = EncodeDateTime(2024, 12, 31) + (86400000.0 - 0.4) / MsPerDay;
    EXPECT_EQ(FormatDateTimeText(t), "01.01.2025 00:00:00");
}

TEST(DateTime, ValuesOutOfRangeDecodeAsDayZero)
{
    // NaN makes every ordered comparison false, so a check that only looks for values below or
    // above the limits lets it through; it is listed beside the huge values for that reason.
    for (double bad :
         {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(FormatDateTimeText(bad), "30.12.1899 00:00:00") << bad;
}

// A silence of a day or more once read as 0.000: its length must survive.
TEST(DateTime, MsToTimeKeepsADayOrMore)
{
    EXPECT_DOUBLE_EQ(MsToTime(1500), 1500 / MsPerDay);
    EXPECT_DOUBLE_EQ(MsToTime(86399999), 86399999 / MsPerDay);
    EXPECT_DOUBLE_EQ(MsToTime(86400000), 1.0);
    // Cut to 32 bits, 5,000,000,000 ms would become 705,032,704, about 8.2 days instead of 57.9.
    EXPECT_DOUBLE_EQ(MsToTime(5'000'000'000ull), 5e9 / MsPerDay); // past 32 bits: no wrap
}

TEST(DateTime, MillisecondsRoundTripExactly)
{
    const TDateTime t = EncodeDateTime(2026, 12, 13, 10, 15, 20, 123);
    // Compared with EXPECT_EQ, not EXPECT_DOUBLE_EQ: FromMs must return the very same double that
    // EncodeDateTime produced.
    EXPECT_EQ(FromMs(ToMs(t)), t);
    EXPECT_EQ(ToMs(FromMs(ToMs(t) + 20000)) - ToMs(t), 20000);
}

TEST(DateTime, LengthTextCutsLeadingZerosAndColons)
{
    // Minutes and hours appear only once reached, and the first part shown has no leading zero:
    // 65250 gives 1:05.250. Hours never turn into days, so five days and 1 ms read 120:00:00.001.
    const struct {
        std::uint64_t ms;
        const char* text;
    } cases[] = {{1500, "1.500"},
                 {250, "0.250"},
                 {65250, "1:05.250"},
                 {600000, "10:00.000"},
                 {3600000, "1:00:00.000"},
                 {0, "0.000"},
                 {10, "0.010"},
                 {36000000, "10:00:00.000"},
                 {90000000, "25:00:00.000"},
                 {86400000ull * 5 + 1, "120:00:00.001"}};
    for (const auto& c : cases)
        EXPECT_EQ(LengthText(MsToTime(c.ms)), c.text) << c.ms;
}

} // namespace
// D57: the system's reading tells the two 02:00 hours of an autumn night apart.
TEST(DateTime, TheSystemReadingCarriesTheOffsetOfEachInstant)
{
    // The expected wall times and offsets hold for this zone only, so it must be set before the
    // first conversion and stay set to the end of the test.
    const test::ScopedTimeZone berlin("Europe/Berlin");
    using std::chrono::system_clock;
    auto utc = [](int month, int day, int hour, int minute, int second) {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        // timegm reads the fields as UTC; mktime would apply the zone set above and shift each
        // instant.
        return system_clock::from_time_t(::timegm(&t));
    };
    const struct {
        system_clock::time_point instant;
        TDateTime local;
        std::int32_t offset;
    } cases[] = {
        {utc(10, 25, 0, 59, 59), EncodeDateTime(2026, 10, 25, 2, 59, 59), 7200},
        {utc(10, 25, 1, 0, 0), EncodeDateTime(2026, 10, 25, 2, 0, 0), 3600},
        {utc(3, 29, 0, 59, 59), EncodeDateTime(2026, 3, 29, 1, 59, 59), 3600},
        {utc(3, 29, 1, 0, 0), EncodeDateTime(2026, 3, 29, 3, 0, 0), 7200},
    };
    for (const auto& c : cases) {
        const ClockReading r = ReadingAt(c.instant);
        EXPECT_EQ(FormatDateTimeText(r.Local), FormatDateTimeText(c.local));
        EXPECT_EQ(r.UtcOffsetSeconds, c.offset);
    }
    // The wall clock falls by 3599 s here, from 02:59:59 to 02:00:00, while the offset falls by
    // 3600 s; taking the offset off leaves the one second.
    EXPECT_EQ(ReadingAt(utc(10, 25, 1, 0, 0)).UniversalMs() - ReadingAt(utc(10, 25, 0, 59, 59)).UniversalMs(), 1000)
        << "one second of real time across the change";

    // And back: the wall times of each kind of night, with the offsets they occur at.
    const struct {
        TDateTime local;
        std::vector<std::int32_t> offsets;
    } walls[] = {
        {EncodeDateTime(2026, 10, 25, 2, 30, 0), {7200, 3600}}, // twice, summer time first
        {EncodeDateTime(2026, 10, 25, 1, 59, 59, 999), {7200}},
        {EncodeDateTime(2026, 10, 25, 3, 0, 0), {3600}},
        {EncodeDateTime(2026, 3, 29, 2, 30, 0), {}}, // skipped
        {EncodeDateTime(2026, 3, 29, 3, 0, 0), {7200}},
        {EncodeDateTime(2026, 12, 13, 14, 5, 0, 250), {3600}},
    };
    for (const auto& w : walls) {
        std::vector<std::int32_t> offsets;
        // The order matters as well as the content: the earlier instant, with the larger offset in
        // autumn, comes first, and a skipped time gives an empty list.
        for (const ClockReading& r : ReadingsOf(w.local)) {
            offsets.push_back(r.UtcOffsetSeconds);
            EXPECT_EQ(ToMs(r.Local), ToMs(w.local)) << FormatDateTimeText(w.local);
        }
        EXPECT_EQ(offsets, w.offsets) << FormatDateTimeText(w.local);
        if (!w.offsets.empty()) {
            EXPECT_EQ(FirstReadingOf(w.local).UtcOffsetSeconds, w.offsets.front());
        }
    }
    // A skipped wall time's first instant is the change: 03:00 summer time.
    const ClockReading skipped = FirstReadingOf(EncodeDateTime(2026, 3, 29, 2, 30, 0));
    EXPECT_EQ(FormatDateTimeText(skipped.Local), "29.03.2026 03:00:00");
    EXPECT_EQ(skipped.UtcOffsetSeconds, 7200);
}

} // namespace kalvo
