/*
 * Prints the capture devices, then each mixer with its destinations and their sources, indented by
 * depth. The numbers shown are the indexes the services are asked with. Finding no devices is no
 * failure: the status is 0 either way.
 */
#include "capture/AlsaCaptureService.h"
#include "common/Translation.h"
#include "mixer/AlsaMixerService.h"
#include "mixer/AudioMixer.h"
#include "program/Runners.h"

#include <cstdio>

namespace kalvo {

int RunListDevices()
{
    AlsaCaptureService capture;
    const int count = capture.DeviceCount();
    std::printf("%s\n", TrEn("ListDevices", "Capture devices:").c_str());
    // Starts at -1, an id DeviceName is asked for as well, so one line is printed even when the
    // count is 0.
    for (int id = -1; id < count; ++id)
        std::printf("  %d  %s\n", id, capture.DeviceName(id).c_str());

    AlsaMixerService service;
    // Works through service, which is declared first and so destroyed last.
    TAudioMixer Mixer(service);
    std::printf("%s\n", TrEn("ListDevices", "Mixer devices:").c_str());
    if (Mixer.DeviceCount <= 0)
        std::printf("  %s\n", TrEn("ListDevices", "(none)").c_str());
    for (std::int32_t i = 0; i < Mixer.DeviceCount; ++i) {
        Mixer.SetMixerId(i);
        std::printf("  %d  %s\n", i, Mixer.ProductName.c_str());
        // Reading the id back tells whether the selection took. If not, the mixer keeps its line
        // with a note below it, its destinations are not asked for, and the loop goes on to the
        // next.
        if (Mixer.MixerId() != i) {
            std::printf("      %s\n", TrEn("ListDevices", "(cannot be opened)").c_str());
            continue;
        }
        TMixerDestinations& destinations = Mixer.Destinations();
        for (std::int32_t d = 0; d < destinations.Count(); ++d) {
            const TMixerDestination* dest = destinations.GetDestination(d);
            std::printf(
                "      %s\n",
                Fill(TrEn("ListDevices", "destination %1: %2"), {std::to_string(d), dest->LineInfo.szName}).c_str());
            for (std::int32_t c = 0; c < dest->Connections.Count(); ++c)
                std::printf("        %s\n",
                            Fill(TrEn("ListDevices", "source %1: %2"),
                                 {std::to_string(c), dest->Connections.GetConnection(c)->LineInfo.szName})
                                .c_str());
        }
    }
    return 0;
}

} // namespace kalvo
