#pragma once
// Capture from a PulseAudio source named outright (`--input pulse:SOURCE`;
// PipeWire's pulse server answers the same), through the server's own
// library (D142). The stream is tied to its source: a source that goes away
// ends the capture, a device gone, opened again on the device's schedule;
// the server never moves it silently to another source, as it moves a
// stream opened through ALSA's plugin.

#include "capture/NamedSourceService.h"

#include <memory>
#include <string>

namespace kalvo {

class PulseCaptureService final : public NamedSourceService {
public:
    explicit PulseCaptureService(std::string source);
    ~PulseCaptureService() override;

    // Whether the server answers and has the source: false with Error() naming what is wrong.
    bool Check();

    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;

private:
    std::string source_;
};

} // namespace kalvo
