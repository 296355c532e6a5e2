#include "session/MixerRestore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvo {

MixerRestored RestoreMixer(TAudioMixer& Mixer, const MixerChoice& choice)
{
    MixerRestored restored;
    if (Mixer.DeviceCount <= 0)
        return restored;
    // The device list as the window fills it; the last device of the stored name wins.
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < Mixer.DeviceCount; ++i) {
        Mixer.SetMixerId(i);
        names.push_back(Mixer.ProductName);
    }
    std::int32_t device = 0;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(names.size()); ++i)
        if (names[i] == choice.RecDevice)
            device = i;
    Mixer.SetMixerId(device);
    if (Mixer.MixerId() == -1 || Mixer.Destinations().Count() <= 0)
        return restored;

    // Choosing a device always takes its last destination, then its first source.
    const std::int32_t dest = Mixer.Destinations().Count() - 1;
    const TMixerDestination* destination = Mixer.Destinations().GetDestination(dest);
    std::int32_t conn = destination->Connections.Count() > 0 ? 0 : -1;
    for (std::int32_t i = 0; i < destination->Connections.Count(); ++i)
        if (destination->Connections.GetConnection(i)->LineInfo.szName == choice.RecLine)
            conn = i;

    if (choice.ChkMute)
        Mixer.SetLineMute(dest, conn, *choice.ChkMute);
    if (choice.RecLevel) {
        const int level = std::clamp(*choice.RecLevel, 0, 100);
        const auto value = static_cast<std::uint16_t>(std::trunc(level / 100.0 * 65535));
        Mixer.SetLineVolume(dest, conn, value, value, -1);
        restored.Level = level;
    }

    restored.Done = true;
    restored.Device = names[device];
    restored.Line = conn >= 0 ? destination->Connections.GetConnection(conn)->LineInfo.szName
                              : destination->LineInfo.szName;
    return restored;
}

} // namespace kalvo
