#pragma once
// What the level meters show of the last buffer: its segment peaks, the hold
// marks and the silence threshold, written by the recording pipeline and read
// by the meters. Main thread only.

#include <cmath>
#include <cstdint>

namespace kalvo {

inline constexpr int MeterSegments = 5;

struct MeterReadings {
    std::int32_t SegmentPeaks[2][MeterSegments] = {}; // [0] left, [1] right; 0 to 32768
    std::int32_t PeakHold[2][MeterSegments] = {};
    std::int32_t SilenceThreshold = 10;
};

// An amplitude (1 to 32768) in dB below full scale, negative: 20 log10(a / 32768).
inline long double AmplitudeDb(std::int32_t amplitude)
{
    return std::log(static_cast<long double>(amplitude) / 32768.0L) * 8.685889638L; // 20 / ln 10
}

} // namespace kalvo
