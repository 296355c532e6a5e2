#pragma once
// What the level meters show of the last buffer: its segment peaks, the hold
// marks and the silence threshold, written by the recording pipeline, and the
// cursor the meters keep in it. Main thread only.

#include <cstdint>

namespace kalvo {

inline constexpr int MeterSegments = 5;

struct MeterReadings {
    std::int32_t SegmentPeaks[2][MeterSegments] = {}; // [0] left, [1] right; 0 to 32768
    std::int32_t PeakHold[2][MeterSegments] = {};
    std::int32_t SilenceThreshold = 10;
    std::int32_t MeterPosition = 0; // segment the meters show next; reset by each buffer
};

} // namespace kalvo
