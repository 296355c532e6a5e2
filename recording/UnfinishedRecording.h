#pragma once
// D112: a recording whose close never came (the recorder was killed or the
// machine went down) made whole at the next start: its frames scanned, a torn
// last frame cut off, its head written for what it holds, so that it decodes
// and measures as a closed one does; a file that holds no audio (its tag
// alone, or the reserved frame alone) is removed.

#include "common/Clock.h"
#include "recording/AudioEncoder.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kalvo {

struct FinishedRecording {
    enum class Outcome {
        Completed, // its head written, a torn tail cut off
        WasWhole,  // closed after all: nothing to do
        Removed,   // no audio in it
        Gone,      // no such file
        Refused,   // not a recording this program began, or it could not be changed
    };
    Outcome What = Outcome::Refused;
    std::uint64_t AudioFrames = 0;     // the format's frames of audio, the head not counted
    std::uint64_t AudioSamples = 0;    // what they hold, less the format's lead
    std::optional<ClockReading> Start; // its first sample, from its tag
    std::string Error;                 // why Refused
    // When its last sample was captured; none without a start.
    std::optional<std::int64_t> EndMs() const;
};

FinishedRecording FinishUnfinishedRecording(const std::string& path, const AudioEncoder& encoder);

} // namespace kalvo
