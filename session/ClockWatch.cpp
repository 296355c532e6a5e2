/*
 * Posts an event when the clock's state differs from the last one recorded, not the last one read,
 * so slow drift still shows.
 */
#include "session/ClockWatch.h"

#include <memory>

namespace kalvo {

void ClockWatch::Check()
{
    const ClockState now = read_();
    if (recorded_ && recorded_->Synchronised == now.Synchronised &&
        ClockErrorOrder(recorded_->EstimatedErrorUs) == ClockErrorOrder(now.EstimatedErrorUs))
        return;
    recorded_ = now;
    auto event = std::make_unique<LogEvent>();
    event->Code = EventClock;
    event->Level = now.Synchronised ? 1 : 0;
    event->Time = clock_.Now();
    // Microseconds to a fraction of a day: 864,000 gives 0.00001.
    event->Duration = static_cast<double>(now.EstimatedErrorUs) / 1e6 / 86400.0;
    log_.Post(WM_LOG_EVENT, std::move(event));
}

} // namespace kalvo
