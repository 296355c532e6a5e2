#pragma once
// Date-time values as the recorder keeps them: a double counting days since
// 30.12.1899 00:00, the fraction being the local time of day
// (one millisecond = 1 / 86 400 000).

#include <cstdint>
#include <string>

namespace kalvo {

using TDateTime = double;

inline constexpr std::int64_t WholeMsPerDay = 86400000;
inline constexpr double MsPerDay = static_cast<double>(WholeMsPerDay);
inline constexpr std::int64_t MsPerHour = 3600000;

struct DateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
// Rounds to the nearest millisecond, so 23:59:59.9996 reads as the next midnight.
// A value that is not finite or lies past 31.12.9999 decodes as 30.12.1899.
DateTimeParts DecodeDateTime(TDateTime value);

// "dd.mm.yyyy", then, withTime, the separator and "hh:nn:ss".
std::string FormatDateParts(const DateTimeParts& parts, const char* betweenDateAndTime, bool withTime);
// "dd.mm.yyyy hh:nn:ss"
std::string FormatDateTimeText(TDateTime value);
// "dd.mm.yyyy"
std::string FormatDateText(TDateTime value);
// "yyyy-mm-dd", as addresses and machine texts name a day
std::string IsoDateText(TDateTime value);
// "hh:nn:ss.zzz" of the time of day
std::string FormatTimeMsText(TDateTime value);

// A date-time value as whole milliseconds since its epoch, and back: moments
// compared or stepped in milliseconds are exact, where sums of day fractions drift.
// D18: split moments are held and compared in whole milliseconds.
std::int64_t ToMs(TDateTime value);
TDateTime FromMs(std::int64_t ms);

// Milliseconds as a day fraction; a day or more stays what it is (D22).
TDateTime MsToTime(std::uint64_t ms);

// A length as shown in the journal and the log viewer: "hh:nn:ss.zzz" with the
// leading zeros and colons cut, and "0" put back before a bare point
// (1.500, 0.250, 1:05.250, 1:00:00.000); hours past 24 as they are (25:00:00.000).
std::string LengthText(TDateTime duration);

} // namespace kalvo
