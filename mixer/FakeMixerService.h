#pragma once
// A scripted mixer for tests: devices built as trees of destinations, sources
// and controls, values held, failures on demand and notifications raised.
// Main thread only.

#include "mixer/MixerService.h"

#include <map>
#include <set>

namespace kalvo {

struct FakeControl {
    MixerControl Info;
    std::vector<std::uint32_t> Values; // channels x max(items, 1), as the device holds them
    std::vector<MixerListText> Texts;  // channels x items
    bool FailRead = false, FailWrite = false, FailText = false;
};

struct FakeLine {
    MixerLine Info;
    std::vector<FakeControl> Controls;
    bool FailQuery = false;         // the line query fails
    bool FailControlsQuery = false; // the all-controls query fails
};

struct FakeDestination {
    FakeLine Line;
    std::vector<FakeLine> Sources;
};

struct FakeMixerDevice {
    MixerCaps Caps;
    std::vector<FakeDestination> Destinations;
    int OpenFailures = 0; // this many opens fail before one succeeds
    std::vector<MixerControlDetails> Writes;
};

class FakeMixerService final : public MixerService {
public:
    std::vector<FakeMixerDevice> Devices;
    std::vector<std::pair<int, bool>> Opens; // (index, with a sink) of every open tried
    std::map<int, MixerSink> Sinks;          // of the devices open with notifications

    int GetNumDevs() override { return static_cast<int>(Devices.size()); }
    MixerResult GetDevCaps(int index, MixerCaps& caps) override;
    MixerResult Open(int index, MixerSink sink, std::unique_ptr<MixerDevice>& device) override;

    // Raises a notification as the device would.
    void Notify(int index, std::uint32_t message, std::int32_t id);
    FakeControl* Control(int device, std::uint32_t controlId);
};

// Fills a control's values for its channels x items.
FakeControl MakeFakeControl(std::uint32_t id, std::uint32_t type, std::uint32_t flags,
                            std::vector<std::uint32_t> values, std::uint32_t items = 0);

} // namespace kalvo
