#pragma once
// Capture from a PulseAudio source named outright (`--input pulse:SOURCE`;
// PipeWire's pulse server answers the same), through the server's own
// library (D142). The stream is tied to its source: a source that goes away
// ends the capture, a device gone, opened again on the device's schedule;
// the server never moves it silently to another source, as it moves a
// stream opened through ALSA's plugin.

#include "capture/CaptureService.h"

#include <memory>
#include <string>

namespace kalvo {

class TroubleText;

class PulseCaptureService final : public CaptureService {
public:
    explicit PulseCaptureService(std::string source);
    ~PulseCaptureService() override;

    // Whether the server answers and has the source: false with Error() naming what is wrong.
    bool Check();
    std::string Error() const;

    int DeviceCount() override { return 1; }
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;
    std::string ErrorText(CaptureResult code) override;

private:
    std::string source_;
    std::shared_ptr<TroubleText> trouble_;
};

} // namespace kalvo
