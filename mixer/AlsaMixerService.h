#pragma once
// The mixer service over ALSA's simple mixer: each card, and the default
// control device when a sound server provides it, is a device with two
// destinations, 0 playback and 1 recording (left out when the card records
// nothing). Elements become source lines; volumes are scaled linearly to 0 to
// 65535; capture source selection becomes MUX or MIXER controls.
//
// Threads: main thread only. Change notifications come from the mixer's poll
// descriptors through QSocketNotifier on the main thread, coalesced per burst.

#include "mixer/MixerService.h"

#include <string>
#include <vector>

namespace kalvo {

class AlsaMixerService final : public MixerService {
public:
    AlsaMixerService();

    int GetNumDevs() override;
    MixerResult GetDevCaps(int index, MixerCaps& caps) override;
    MixerResult Open(int index, MixerSink sink, std::unique_ptr<MixerDevice>& device) override;

    // The devices again, after a card came or went.
    void Refresh();

    struct Entry {
        std::string Ctl;  // "default", "hw:0", ...
        std::string Name; // the product name
        int Card = -1;    // -1 for a sound server's control device
    };
    const std::vector<Entry>& Entries();

private:
    std::vector<Entry> entries_;
    bool listed_ = false;
};

} // namespace kalvo
