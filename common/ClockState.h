#pragma once
// D123: what the kernel says of the system clock (adjtimex, read only):
// whether a time service keeps it synchronised, and its estimated and largest
// error. Recordings are evidence of when: the day's log and a clip's
// evidence carry this beside the times they state.

#include <cstdint>
#include <string>

namespace kalvo {

struct ClockState {
    bool Synchronised = false;
    std::int64_t EstimatedErrorUs = 0; // the kernel's estimate (esterror)
    std::int64_t MaximumErrorUs = 0;   // its bound (maxerror)
    bool operator==(const ClockState&) const = default;
};

ClockState ReadClockState();

// The estimated error's order (under 1 ms, 10 ms, 100 ms, 1 s, more): a change
// of order is a change worth a record; the kernel's estimate wanders within one.
int ClockErrorOrder(std::int64_t errorUs);

// "синхронизированы, оценка погрешности 0.8 мс" or "не синхронизированы".
std::string ClockStateText(bool synchronised, std::int64_t errorUs);

} // namespace kalvo
