#include "common/Clock.h"

#include <chrono>
#include <ctime>

namespace kalvo {

ClockReading ReadingAt(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(instant);
    const auto ms = duration_cast<milliseconds>(instant.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return {EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms)),
            static_cast<std::int32_t>(local.tm_gmtoff)};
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

} // namespace kalvo
