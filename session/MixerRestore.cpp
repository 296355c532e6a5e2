/*
 * Finds the stored device and source line by name, selects them and writes back the stored mute
 * and level. Names that match nothing fall back to the first device and the first source, and
 * without a device or a destination the result keeps Done false.
 */
#include "session/MixerRestore.h"

#include "common/LastNamed.h"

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
    // ProductName is read after each selection, so listing the names moves the mixer through the
    // devices and the wanted one must be selected again afterwards.
    for (std::int32_t i = 0; i < Mixer.DeviceCount; ++i) {
        Mixer.SetMixerId(i);
        names.push_back(Mixer.ProductName);
    }
    const std::int32_t device = LastNamed(0, static_cast<int>(names.size()), choice.RecDevice, [&](int i) {
                                    return names[static_cast<std::size_t>(i)];
                                }).value_or(0);
    Mixer.SetMixerId(device);
    if (Mixer.MixerId() == -1 || Mixer.Destinations().Count() <= 0)
        return restored;

    // Choosing a device always takes its last destination, then its first source.
    const std::int32_t dest = Mixer.Destinations().Count() - 1;
    const TMixerDestination* destination = Mixer.Destinations().GetDestination(dest);
    // Without a match this is source 0, or -1 when the destination has no sources; -1 then
    // addresses the destination itself, whose name is reported as the line.
    const std::int32_t conn = LastNamed(0, destination->Connections.Count(), choice.RecLine, [&](int i) {
                                  return std::string(destination->Connections.GetConnection(i)->LineInfo.szName);
                              }).value_or(destination->Connections.Count() > 0 ? 0 : -1);

    if (choice.Mute)
        Mixer.SetLineMute(dest, conn, *choice.Mute);
    if (choice.RecLevel) {
        // Level reports the clamped figure: a stored 130 is written and returned as 100.
        const int level = std::clamp(*choice.RecLevel, 0, 100);
        const std::uint16_t value = PercentToVolume(level); // D89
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
