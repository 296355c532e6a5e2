#pragma once
// A capture service over a network stream (Icecast or Shoutcast over HTTP,
// an HLS playlist, SRT, RTP) or an SDP file, read through FFmpeg's libraries.
// It has one device, id 0, which is also the default (-1); opening it
// connects, and a stream that fails or stalls is a device gone (D139).

#include "capture/NamedSourceService.h"

#include <chrono>
#include <memory>
#include <string>

namespace kalvo {

struct OpenStream;

class StreamCaptureService final : public NamedSourceService {
public:
    explicit StreamCaptureService(std::string address);
    ~StreamCaptureService() override;

    // Connects once and decodes the first audio: false with Error() naming
    // what is wrong (no answer, not audio, a codec the libraries lack).
    bool Check(std::chrono::milliseconds timeout);
    // What Check found: the codec, its rate and channels, and whether it is resampled.
    const std::string& Description() const { return description_; }

    // The address as given, a password in it hidden.
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;

private:
    std::string address_;
    std::string description_;
    std::unique_ptr<OpenStream> checked_; // the connection Check made, until the first Open
};

} // namespace kalvo
