#pragma once
// The clock the recorder reads: local date-time values (DateTime.h). The
// program uses SystemClock; tests use ManualClock; replay drives a ManualClock
// from the frames delivered.

#include "common/DateTime.h"

#include <atomic>

namespace kalvo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    TDateTime Now() const override;
};

// Settable from any thread; the log writer reads it on its own thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TDateTime start = 0.0) : now_(start) {}
    TDateTime Now() const override { return now_.load(); }
    void Set(TDateTime value) { now_.store(value); }
    void AdvanceMs(double ms) { now_.store(now_.load() + ms / MsPerDay); }

private:
    std::atomic<double> now_;
};

} // namespace kalvo
