#pragma once
// Capture services over sources that are not sound cards: a WAV file (read
// through libsndfile) and the built-in test tone. Each has one device, id 0,
// which is also the default (-1). Only 16-bit PCM stereo at 44100 Hz is served.

#include "capture/CaptureService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace kalvo {

// D75: a pipe, FIFO or device read so that a capture thread waiting on it can
// be let go: its descriptor, how far it has been read, and the word to stop.
struct StreamInput {
    static constexpr std::size_t HistoryBytes = 4096; // the last bytes read, for seeks back
    int Fd = -1;
    std::int64_t Position = 0; // where the next read starts
    std::int64_t End = 0;      // how far the descriptor was read
    std::vector<char> History;
    std::atomic<bool> Interrupted{false};
};

enum class SourcePace {
    RealTime, // a buffer's worth of audio per buffer duration
    Fast,     // as fast as the owner hands buffers back
};

// The file is opened once, here, and read from that handle (D25): a pipe,
// /dev/stdin or a FIFO is read to its end like a file. WAV, RF64 and W64
// containers are served (D26), so that more than 4 GiB can be replayed.
class WavFileCaptureService final : public CaptureService {
public:
    WavFileCaptureService(std::string path, SourcePace pace);
    ~WavFileCaptureService() override;

    // Whether the file can be served; Error() says why not, naming what was found.
    bool Ok() const { return file_ != nullptr; }
    const std::string& Error() const { return lastError_; }

    int DeviceCount() override { return 1; }
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;
    std::string ErrorText(CaptureResult code) override;

private:
    std::string path_;
    SourcePace pace_;
    std::string lastError_;
    sf_private_tag* file_ = nullptr;      // libsndfile's SNDFILE: the devices read from it; closed here
    std::unique_ptr<StreamInput> stream_; // for a pipe, FIFO or device; none for a regular file
    bool handedOut_ = false;
};

// A 1 kHz tone at -20 dBFS with two seconds of digital silence every ten
// seconds (seconds 8 and 9 of each ten), at real-time pace.
class ToneCaptureService final : public CaptureService {
public:
    explicit ToneCaptureService(SourcePace pace = SourcePace::RealTime) : pace_(pace) {}

    int DeviceCount() override { return 1; }
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;
    std::string ErrorText(CaptureResult code) override { return CommonCaptureErrorText(code); }

    // The tone's sample for frame index (both channels alike).
    static std::int16_t ToneSample(std::int64_t frame);

private:
    SourcePace pace_;
};

} // namespace kalvo
