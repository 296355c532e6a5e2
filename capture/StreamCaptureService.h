#pragma once
// A capture service over a network stream (Icecast or Shoutcast over HTTP,
// an HLS playlist, SRT, RTP) or an SDP file, read through FFmpeg's libraries.
// It has one device, id 0, which is also the default (-1); opening it
// connects, and a stream that fails or stalls is a device gone (D139).

#include "capture/CaptureService.h"

#include <chrono>
#include <memory>
#include <string>

namespace kalvo {

inline constexpr CaptureResult CaptureStreamFailed = 36;

class TroubleText;
struct OpenStream;

class StreamCaptureService final : public CaptureService {
public:
    explicit StreamCaptureService(std::string address);
    ~StreamCaptureService() override;

    // Connects once and decodes the first audio: false with Error() naming
    // what is wrong (no answer, not audio, a codec the libraries lack).
    bool Check(std::chrono::milliseconds timeout);
    std::string Error() const;
    // What Check found: the codec, its rate and channels, and whether it is resampled.
    const std::string& Description() const { return description_; }

    int DeviceCount() override { return 1; }
    // The address as given, a password in it hidden.
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;
    std::string ErrorText(CaptureResult code) override;

private:
    std::string address_;
    std::string description_;
    std::shared_ptr<TroubleText> trouble_;
    std::unique_ptr<OpenStream> checked_; // the connection Check made, until the first Open
};

} // namespace kalvo
