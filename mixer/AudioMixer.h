#pragma once
// TAudioMixer: one open mixer device as a tree of lines and controls, its
// descriptive data, its change notifications as two events, and the value
// operations on a line (volume, mute or selection).
//
// Threads: main thread only. Notifications are delivered through the Qt event
// loop (queued calls), in the order the device raised them.

#include "mixer/MixerService.h"
#include "mixer/MixerTree.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kalvo {

// (sender, handle of the device that changed, line or control id)
using TMixerChange = std::function<void(TAudioMixer* sender, std::int32_t mixerH, std::int32_t id)>;

struct LineVolume {
    std::int32_t LeftVolume = -1;
    std::int32_t RightVolume = -1;
    std::int32_t MuteValue = -1;
    bool StereoVolume = false;
    bool VolumeDisabled = true;
    bool MuteDisabled = true;
    bool MuteFromSelect = false;
};

class TAudioMixer {
public:
    explicit TAudioMixer(MixerService& service);
    ~TAudioMixer();
    TAudioMixer(const TAudioMixer&) = delete;
    TAudioMixer& operator=(const TAudioMixer&) = delete;

    // Counted once, at construction.
    std::int32_t DeviceCount = 0;
    std::int32_t MixerId() const { return mixerId_; }
    // Closes, opens device value and rebuilds the tree; an invalid index changes nothing.
    void SetMixerId(std::int32_t value);
    void CloseMixer();

    std::uint32_t DriverVersion = 0;
    std::string Manufacturer;
    std::uint16_t ProductId = 0;
    std::int32_t NumberOfLine = 0;
    std::string ProductName;
    TMixerChange OnLineChange;
    TMixerChange OnControlChange;

    TMixerDestinations& Destinations() { return *destinations_; }
    // Whether the open device sends notifications (opened with a callback).
    bool Notifying() const { return notifying_; }
    MixerDevice* Device() { return device_.get(); }
    const MixerCaps& Caps() const { return caps_; }

    // Answers true when the line exists; out holds what was found.
    bool GetLineVolume(std::int32_t destIndex, std::int32_t connIndex, LineVolume& out);
    // -1: leave alone (left, mute); right -1: the left value. True when the line exists.
    bool SetLineVolume(std::int32_t destIndex, std::int32_t connIndex, std::int32_t leftVolume,
                       std::int32_t rightVolume, std::int32_t muteValue);
    // True only when a write succeeded.
    bool SetLineMute(std::int32_t destIndex, std::int32_t connIndex, bool mute);

    // A device notification handed to OnLineChange or OnControlChange; answers 0.
    std::intptr_t DispatchNotification(std::uint32_t message, std::int32_t wParam, std::int32_t lParam);

private:
    struct Line {
        TMixerDestination* Destination = nullptr;
        const MixerLine* Info = nullptr;
        const TMixerControls* Controls = nullptr;
        const TMixerConnection* Connection = nullptr; // null for the destination itself
    };
    bool LookUp(std::int32_t destIndex, std::int32_t connIndex, Line& line);
    MixerControlDetails Request(const MixerControl& control, const MixerLine& line) const;
    // The item index of the connection in a selection control, or -1.
    std::int32_t FindItem(const MixerControlDetails& request, const TMixerConnection& connection);

    MixerService& service_;
    std::unique_ptr<QObject> notifyTarget_; // the main-thread object the notifications are queued to
    std::unique_ptr<TMixerDestinations> destinations_;
    std::unique_ptr<MixerDevice> device_;
    std::int32_t mixerId_ = -1;
    MixerCaps caps_;
    bool notifying_ = false;
    std::uint64_t session_ = 0;
};

// A level in percent and the mixer's 0..65535, rounded both ways (D89): a
// level survives any number of round trips, where truncating lost a point on
// each (50 % was read back as 49). No volume control (-1) reads as 0 %.
inline std::uint16_t PercentToVolume(double percent)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(percent, 0.0, 100.0) * 655.35));
}
inline int VolumeToPercent(std::int32_t volume)
{
    return volume <= 0 ? 0 : static_cast<int>(std::lround(std::min(volume, 65535) / 655.35));
}

} // namespace kalvo
