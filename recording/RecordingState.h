#pragma once
// The pipeline's state between buffers. Main thread only.

#include "DateTime.h"
#include "PcmFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kalvo {

inline constexpr int DcHistoryLength = 101;
inline constexpr int MeterSegments = 5;

struct RecordingState {
    std::int64_t ByteCount = 0; // PCM bytes since the file was opened or closed
    std::int32_t DcHistoryLeft[DcHistoryLength] = {};
    std::int32_t DcHistoryRight[DcHistoryLength] = {};
    std::int32_t DcHistoryCount = 0; // 0 to 100 past entries
    std::int16_t DcOffsetLeft = 0;
    std::int16_t DcOffsetRight = 0;
    std::int32_t SegmentPeaks[2][MeterSegments] = {}; // [0] left, [1] right; 0 to 32768
    std::int32_t PeakHold[2][MeterSegments] = {};
    std::int32_t HoldCountdown = 20; // buffers before the hold marks fall back
    std::int32_t MeterPosition = 0;  // segment the meter shows next
    std::int32_t SilenceThreshold = 10;
    std::int32_t SilenceMinFrames = 4410;
    std::uint64_t SilentFrames = 0;
    std::uint16_t SplitHour = 0;
    std::int64_t SplitHourIndex = 0; // whole hours since the epoch: the current file's date and hour
    TDateTime NextSplitTime = 0.0;   // held on whole milliseconds
    TDateTime IntervalInForce = 1.0 / 24; // the last valid interval, kept for a bad text
    std::string OutputFolder;             // ends in a separator

    bool EncodeBusy = false;
    bool EncoderReconfigure = false;
};

} // namespace kalvo
