#pragma once
// The steps of the buffer handler that work on the samples: DC offset removal,
// segment peaks with the silence detector, and the hold marks. PCM is
// interleaved stereo, left first; n is the frame count.

#include "recording/RecordingState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kalvo {

// 32768 / 2^(|dB| / 6) by the recorder's own rounding: 0 -> 32768, -6 -> 16384, -91 -> 0.
std::int32_t DbToAmplitude(std::int32_t db);
// Frames of silence needed for a report, from milliseconds (truncated x 44.1).
std::int32_t MsToFrames(std::int32_t ms);

// Updates the history and offsets, subtracts them (wrapping) from the samples
// and answers the text "L= <left>    R= <right>".
std::string RemoveDcOffset(RecordingState& state, std::int16_t* pcm, std::int64_t frames);

// "h:mm:ss" of whole seconds of audio.
std::string ElapsedText(std::int64_t byteCount);

// One pass over the frames: the five segment peaks of each channel and, while
// detectorOn, the silence count. report(frames, at) runs for every stretch that
// ends longer than SilenceMinFrames; at is the buffer's frame where the sound
// came back (D84).
void SegmentPeaksAndSilence(RecordingState& state, const std::int16_t* pcm, std::int64_t frames, bool detectorOn,
                            const std::function<void(std::uint64_t, std::int64_t)>& report);

void UpdateHoldMarks(RecordingState& state);

} // namespace kalvo
