#include "capture/AlsaCaptureService.h"
#include "mixer/AlsaMixerService.h"
#include "mixer/AudioMixer.h"
#include "program/Runners.h"

#include <cstdio>

namespace kalvo {

int RunListDevices()
{
    AlsaCaptureService capture;
    const int count = capture.DeviceCount();
    std::printf("Capture devices:\n");
    for (int id = -1; id < count; ++id)
        std::printf("  %d  %s\n", id, capture.DeviceName(id).c_str());

    AlsaMixerService service;
    TAudioMixer Mixer(service);
    std::printf("Mixer devices:\n");
    if (Mixer.DeviceCount <= 0)
        std::printf("  (none)\n");
    for (std::int32_t i = 0; i < Mixer.DeviceCount; ++i) {
        Mixer.SetMixerId(i);
        std::printf("  %d  %s\n", i, Mixer.ProductName.c_str());
        if (Mixer.MixerId() != i) {
            std::printf("      (cannot be opened)\n");
            continue;
        }
        TMixerDestinations& destinations = Mixer.Destinations();
        for (std::int32_t d = 0; d < destinations.Count(); ++d) {
            const TMixerDestination* dest = destinations.GetDestination(d);
            std::printf("      destination %d: %s\n", d, dest->LineInfo.szName.c_str());
            for (std::int32_t c = 0; c < dest->Connections.Count(); ++c)
                std::printf("        source %d: %s\n", c, dest->Connections.GetConnection(c)->LineInfo.szName.c_str());
        }
    }
    return 0;
}

} // namespace kalvo
