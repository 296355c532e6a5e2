#pragma once
// The pipeline's state between buffers. Main thread only.

#include "common/DateTime.h"
#include "common/MeterReadings.h"
#include "common/PcmFormat.h"

#include <cstdint>

namespace kalvo {

inline constexpr int DcHistoryLength = 101;

// The meters' part is read by the meters between buffers.
struct RecordingState : MeterReadings {
    // D1: 64-bit, so a long run cannot overflow it.
    std::int64_t ByteCount = 0; // PCM bytes since the file was opened or closed
    std::int32_t DcHistoryLeft[DcHistoryLength] = {};
    std::int32_t DcHistoryRight[DcHistoryLength] = {};
    std::int32_t DcHistoryCount = 0; // 0 to 100 past entries
    std::int16_t DcOffsetLeft = 0;
    std::int16_t DcOffsetRight = 0;
    std::int32_t HoldCountdown = 20; // buffers before the hold marks fall back
    std::int32_t SilenceMinFrames = 4410;
    std::uint64_t SilentFrames = 0;
    // The quiet frames so far are a silence the detector will report.
    bool SilenceRunning() const
    {
        return SilenceMinFrames >= 0 && SilentFrames > static_cast<std::uint64_t>(SilenceMinFrames);
    }
    std::uint16_t SplitHour = 0;
    std::int64_t SplitHourIndex = 0;      // whole hours since the epoch: the current file's date and hour
    std::int32_t SplitUtcOffset = 0;      // the current file's offset from UTC, seconds
    TDateTime NextSplitTime = 0.0;        // universal time, held on whole milliseconds
    TDateTime IntervalInForce = 1.0 / 24; // the last valid interval, kept for a bad text

    bool EncodeBusy = false;
    bool EncoderReconfigure = false;
};

} // namespace kalvo
