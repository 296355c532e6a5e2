#pragma once
// Capture from JACK ports named outright (`--input jack:PORT[,PORT]`), as a
// JACK client of its own connected to them (D144): one port is a mono
// station on both channels, two are left and right. Audio at another rate
// than the recorder's is resampled once. A server that goes away or a port
// whose client quits ends the capture, a device gone, opened again on the
// device's schedule.

#include "capture/NamedSourceService.h"

#include <memory>
#include <string>
#include <vector>

namespace kalvo {

class JackCaptureService final : public NamedSourceService {
public:
    // ports: "client:port", one or two.
    explicit JackCaptureService(std::vector<std::string> ports);
    ~JackCaptureService() override;

    // Whether the server answers and has the ports, each sending audio:
    // false with Error() naming what is wrong.
    bool Check();
    // What the ports send ("48000 Hz, resampled to 44100 Hz"), once checked.
    const std::string& Description() const { return description_; }

    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;

    // "jack:a:out,b:out" as its ports; none when it names none or more than two.
    static std::vector<std::string> PortsOf(const std::string& source);

private:
    std::vector<std::string> ports_;
    std::string description_;
};

} // namespace kalvo
