#pragma once
// The mixer state of the last run restored at start-up without the mixer
// panel's widgets: the device by RecDevice, its last destination, the source
// line by RecLine, then the stored mute (or selection) state and level.

#include "AudioMixer.h"

#include <string>

namespace kalvo {

struct MixerChoice {
    std::string RecDevice;
    std::string RecLine;
    bool ChkMute = false;
    int RecLevel = 100; // percent, 0 to 100
};

struct MixerRestored {
    bool Done = false;       // a device was opened and written to
    std::string Device;      // its product name
    std::string Line;        // the source line, or the destination's own name
    int Level = 0;           // percent written
};

MixerRestored RestoreMixer(TAudioMixer& Mixer, const MixerChoice& choice);

} // namespace kalvo
