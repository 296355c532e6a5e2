#pragma once
// The one PCM format the recorder works in: interleaved 16-bit stereo at 44100
// frames a second; a capture buffer holds one second of it.

#include <cstdint>

namespace kalvo {

inline constexpr std::int32_t FrameRate = 44100;
inline constexpr std::int32_t BytesPerFrame = 4;                          // two 16-bit samples, left first
inline constexpr std::int32_t BytesPerSecond = FrameRate * BytesPerFrame; // 176400: one buffer
// Frames of PCM in one MPEG-1 Layer III frame, and so in one encoder chunk.
inline constexpr std::int32_t FramesPerMp3Frame = 1152;

// Whole milliseconds of audio in a number of frames, rounded down.
constexpr std::uint64_t FramesToMs(std::uint64_t frames)
{
    return frames * 1000 / FrameRate;
}

} // namespace kalvo
