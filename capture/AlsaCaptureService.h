#pragma once
// Capture from ALSA: one device per card that has a capture PCM, named by the
// card's product name and opened through "sysdefault:CARD=<id>" (or plughw);
// -1 is the PCM "default", or the PCM name given at construction.

#include "capture/CaptureService.h"

#include <string>
#include <vector>

namespace kalvo {

class AlsaCaptureService final : public CaptureService {
public:
    // defaultPcm: what id -1 opens ("default", "hw:1", "plughw:CARD=PCH", ...).
    explicit AlsaCaptureService(std::string defaultPcm = "default");

    int DeviceCount() override;
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;
    std::string ErrorText(CaptureResult code) override;

    // Lists the cards again (after a hot-plug).
    void Refresh();

    // D141: records these channels of the device (counted from 1; one, on both
    // channels of the buffers, or two) instead of its first two.
    // deviceChannels: the count to open it with, when it takes several (0: the fewest that hold them).
    void PickChannels(std::vector<unsigned> channels, unsigned deviceChannels = 0)
    {
        picked_ = std::move(channels);
        deviceChannels_ = deviceChannels;
    }
    // Whether the default device has the channels picked; false with why not.
    bool HasPickedChannels(std::string& error);

private:
    struct Entry {
        std::string Name;
        std::vector<std::string> Pcms; // tried in order
    };
    std::string defaultPcm_;
    std::vector<Entry> devices_;
    bool listed_ = false;
    std::string defaultName_;
    std::string openError_; // the last failed open, naming its device
    CaptureResult openCode_ = 0;
    std::vector<unsigned> picked_;
    unsigned deviceChannels_ = 0;
};

} // namespace kalvo
