#pragma once
// The mixer state of the last run restored at start-up without the mixer
// panel's widgets: the device by RecDevice, its last destination, the source
// line by RecLine, then the stored mute (or selection) state and level.

#include "mixer/AudioMixer.h"

#include <optional>
#include <string>

namespace kalvo {

// Only what the settings file holds is written: without a window nobody chose
// a level, and the default 100 would be full gain on a hardware card (D36).
struct MixerChoice {
    std::string RecDevice;
    std::string RecLine;
    std::optional<bool> Mute;
    std::optional<int> RecLevel; // percent, 0 to 100
};

struct MixerRestored {
    bool Done = false;        // a device was opened and its line chosen
    std::string Device;       // its product name
    std::string Line;         // the source line, or the destination's own name
    std::optional<int> Level; // percent written, when one was
};

MixerRestored RestoreMixer(TAudioMixer& Mixer, const MixerChoice& choice);

} // namespace kalvo
