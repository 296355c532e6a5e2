// D123: the clock's state in the day's log: at the first check, and when it
// changes enough to matter.
#include "eventlog/LogReader.h"
#include "session/ClockWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kalvo {
namespace {

TEST(ClockWatchTest, TheStateIsRecordedFirstAndWhenItsSyncOrErrorOrderChanges)
{
    struct Step {
        ClockState read;
        const char* recorded; // the log's line for it; none: not recorded
    };
    const std::vector<Step> steps = {
        {{true, 800, 50000}, "Часы синхронизированы, оценка погрешности 0.800 мс"},  // the first, always
        {{true, 950, 60000}, nullptr},                                               // wanders within its order
        {{true, 4000, 60000}, "Часы синхронизированы, оценка погрешности 4.000 мс"}, // past 1 ms
        {{false, 4000, 16000000}, "Часы не синхронизированы"},                       // the time service lost
        {{false, 3000, 16000000}, nullptr},
        {{true, 3000, 90000}, "Часы синхронизированы, оценка погрешности 3.000 мс"}, // back
    };
    ManualClock clock(EncodeDateTime(2026, 12, 14, 4, 0, 0));
    LogChannel log;
    log.Publish(1);
    std::size_t next = 0;
    ClockWatch watch(log, clock, [&] { return steps[next].read; });
    for (; next < steps.size(); ++next) {
        SCOPED_TRACE(next);
        watch.Check();
        auto message = log.Take();
        ASSERT_EQ(message.has_value(), steps[next].recorded != nullptr);
        if (!message)
            continue;
        ASSERT_TRUE(message->Event);
        EXPECT_EQ(message->Event->Code, EventClock);
        EXPECT_EQ(message->Event->Level, steps[next].read.Synchronised ? 1 : 0);
        LogRecord record;
        record.Code = message->Event->Code;
        record.Level = message->Event->Level;
        record.Time = message->Event->Time;
        record.Duration = message->Event->Duration;
        const std::string line = LogLine(record);
        EXPECT_NE(line.find(steps[next].recorded), std::string::npos) << line;
    }
}

// A damaged record's error is read as none, never converted out of range
// (the log fuzzer found -5.6e263 days).
TEST(ClockWatchTest, ADamagedRecordsErrorIsReadAsNone)
{
    for (const double days : {-5.61134e+263, 1e300, std::nan(""), -1.0 / 86400}) {
        LogRecord record;
        record.Code = EventClock;
        record.Level = 1;
        record.Time = EncodeDateTime(2026, 12, 14, 4, 0, 0);
        record.Duration = days;
        EXPECT_NE(LogLine(record).find("Часы синхронизированы, оценка погрешности 0.000 мс"), std::string::npos)
            << days;
    }
}

} // namespace
} // namespace kalvo
