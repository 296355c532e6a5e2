#pragma once
// D123: the clock's state goes into the day's log when a run starts and when
// it changes: synchronised or not, or its estimated error by an order (the
// kernel's estimate wanders within one all the time). Main thread only.

#include "common/Clock.h"
#include "common/ClockState.h"
#include "common/LogChannel.h"

#include <functional>
#include <optional>

namespace kalvo {

class ClockWatch {
public:
    using Reader = std::function<ClockState()>;
    ClockWatch(LogChannel& log, const Clock& clock, Reader read = ReadClockState)
        : log_(log), clock_(clock), read_(std::move(read))
    {
    }

    // Reads the state; records it when it is the first or has changed.
    void Check();

private:
    LogChannel& log_;
    const Clock& clock_;
    Reader read_;
    std::optional<ClockState> recorded_;
};

} // namespace kalvo
