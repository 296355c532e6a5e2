#pragma once
// One open ALSA mixer as a mixer device: its elements mapped onto the
// playback and recording destinations, their source lines and controls.
// Main thread only.

#include "mixer/MixerService.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace kalvo {

class AlsaMixerDevice final : public MixerDevice {
public:
    static std::unique_ptr<AlsaMixerDevice> Open(const std::string& ctl, int index, MixerSink sink);
    // 2, or 1 when the device records nothing; 0 when it cannot be opened.
    static std::uint32_t DestinationCount(const std::string& ctl);
    ~AlsaMixerDevice() override;

    std::int32_t Handle() const override { return handle_; }
    MixerResult GetLineInfoDestination(std::uint32_t destination, MixerLine& line) override;
    MixerResult GetLineInfoSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override;
    MixerResult GetLineControlsAll(std::uint32_t lineId, std::uint32_t count,
                                   std::vector<MixerControl>& controls) override;
    MixerResult GetLineControlByType(std::uint32_t lineId, std::uint32_t type, MixerControl& control) override;
    MixerResult GetControlValues(const MixerControlDetails& details, std::uint32_t* values) override;
    MixerResult GetControlListText(const MixerControlDetails& details, MixerListText* texts) override;
    MixerResult SetControlValues(const MixerControlDetails& details, const std::uint32_t* values) override;

    struct Data; // the ALSA handles and the mapped tree

private:
    AlsaMixerDevice(std::unique_ptr<Data> data, int index, MixerSink sink);
    void HandleEvents();
    void Died();
    void Emit();

    std::unique_ptr<Data> d_;
    std::int32_t handle_;
    MixerSink sink_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    std::unique_ptr<QTimer> watchdog_;
    bool dead_ = false;
};

} // namespace kalvo
