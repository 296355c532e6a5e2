#pragma once
// Going to a moment typed as people type it (D98): "12.12.2026 9:05",
// "2026-12-12 09:05:30", "вчера 14:00", "yesterday", "today 6:00", or a time
// alone for today; a day alone opens the day without a moment.

#include "common/DateTime.h"

#include <optional>
#include <string>

namespace kalvo {

struct GoToTarget {
    TDateTime Day = 0;          // local midnight of the day
    std::optional<int> Seconds; // wall-clock seconds into it, when a time was given
    int Millis = 0;             // and the milliseconds after them (D129)
};

// Nothing for a text it cannot read or a date that does not exist.
std::optional<GoToTarget> ParseGoTo(const std::string& text, TDateTime today);

// Where the target is: "/day/2026-12-12", with "#t=09:05:00" for a time.
std::string GoToPath(const GoToTarget& target);

} // namespace kalvo
