#pragma once
// The capture service that --input SOURCE names: "tone", "file:PATH.wav", an
// ALSA PCM name, or (empty) the sound cards through ALSA's default device.

#include "capture/CaptureService.h"

#include <memory>
#include <string>

namespace kalvo {

// soundCard tells whether it is a sound card (whose mixer then matters); null
// with error set when the source cannot be used.
std::unique_ptr<CaptureService> CaptureFor(const std::string& source, bool& soundCard, std::string& error);

} // namespace kalvo
