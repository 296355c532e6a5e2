#pragma once
// The clock the recorder reads: local date-time values (DateTime.h). The
// program uses SystemClock; tests use ManualClock; replay drives a ManualClock
// from the frames delivered.

#include "common/DateTime.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

// D57: the local time and, for the same instant, how far local time is ahead
// of UTC: the offset tells the two hours apart that the autumn clock change
// shows alike.
struct ClockReading {
    TDateTime Local = 0.0;
    std::int32_t UtcOffsetSeconds = 0;
    // Milliseconds on a scale without clock changes (UTC).
    std::int64_t UniversalMs() const { return ToMs(Local) - std::int64_t{UtcOffsetSeconds} * 1000; }
};

// Where 1970-01-01 00:00 UTC, Unix time's 0, lies on UniversalMs's scale,
// which counts from 1899-12-30 as TDateTime does.
inline constexpr std::int64_t UnixEpochUniversalMs = 25569LL * 86400 * 1000;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;
    // A clock that knows no offset answers 0.
    virtual ClockReading Read() const { return {Now(), 0}; }
    // D61: what it reads, or read, at another instant (on UniversalMs's scale): so
    // that a moment a buffer back, across a clock change, shows the wall time
    // it had. One without a zone keeps today's offset.
    virtual ClockReading At(std::int64_t universalMs) const
    {
        const std::int32_t offset = Read().UtcOffsetSeconds;
        return {FromMs(universalMs + std::int64_t{offset} * 1000), offset};
    }
};

class SystemClock final : public Clock {
public:
    TDateTime Now() const override;
    ClockReading Read() const override;
    ClockReading At(std::int64_t universalMs) const override;
};

// "2026-12-12T10:59:50.123+01:00": the local time to the millisecond with its
// offset from UTC, as a recording's start tag and the day files write it.
std::string StartText(const ClockReading& reading);
// The reading such a text holds; none unless it is exactly such a text.
std::optional<ClockReading> ParseStartText(const std::string& text);

// The system's reading of an instant in the local time zone (TZ).
ClockReading ReadingAt(std::chrono::system_clock::time_point instant);
// The readings at which the local time zone shows this wall time, earlier
// first: none in the hour that spring's change skips, two in the hour that
// the autumn change repeats, one otherwise. Whole milliseconds.
std::vector<ClockReading> ReadingsOf(TDateTime local);
// The earlier of those; for a wall time that spring skips, the change itself.
ClockReading FirstReadingOf(TDateTime local);
// The system's reading of a moment on ClockReading::UniversalMs's scale.
ClockReading ReadingAtUniversalMs(std::int64_t universalMs);
// The first moment in (from, to] whose offset from UTC differs from from's,
// to the millisecond (a zone changes its offset at most once in that span);
// nothing when it stays.
std::optional<std::int64_t> OffsetChangeIn(std::int64_t fromMs, std::int64_t toMs);

// Settable from any thread; the log writer reads it on its own thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TDateTime start = 0.0) : now_(start) {}
    TDateTime Now() const override { return now_.load(); }
    ClockReading Read() const override { return {now_.load(), offset_.load()}; }
    void Set(TDateTime value) { now_.store(value); }
    void AdvanceMs(double ms) { now_.store(now_.load() + ms / MsPerDay); }
    void SetUtcOffset(std::int32_t seconds) { offset_.store(seconds); }

private:
    std::atomic<double> now_;
    std::atomic<std::int32_t> offset_{0};
};

} // namespace kalvo
