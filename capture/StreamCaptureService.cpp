/*
 * Serves a network stream as a capture device. Check connects and decodes the first audio; Open
 * gives that connection, or a new one, to a StreamFrameSource inside a ThreadedCaptureDevice,
 * whose thread then calls FillBuffer. Decoded samples gather in the OpenStream's Pcm and leave it
 * through HandOut, which keeps the read position and the latency. What goes wrong is put into
 * words through trouble_, which each OpenStream is given too.
 */
#include "capture/StreamCaptureService.h"

#include "capture/OpenStream.h"

#include "capture/ThreadedCaptureDevice.h"
#include "common/PcmFormat.h"
#include "common/StreamAddress.h"
#include "common/Translation.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace kalvo {
namespace {

// Connecting again after a loss waits no longer than this on the main thread.
constexpr auto ConnectTimeout = std::chrono::seconds(5);

// D139: hands out the stream's audio as it comes, beginning with what the check
// before it decoded.
class StreamFrameSource final : public FrameSource {
public:
    explicit StreamFrameSource(std::unique_ptr<OpenStream> stream) : stream_(std::move(stream)) {}

    CaptureResult StartSource() override
    {
        // The flag stays set after a stop, and the decoder polls it during reads, so without this
        // the first read after a restart would be broken off.
        stream_->Interrupt.store(false);
        return CaptureOk;
    }
    // Called from the thread that stops the device, while FillBuffer may be waiting in a read; the
    // flag is atomic for that reason.
    void Interrupt() override { stream_->Interrupt.store(true); }
    bool Live() const override { return true; }
    std::uint64_t LatencyFrames() const override { return latency_; }

    Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) override
    {
        // Samples, not frames: at 4 bytes a frame, 16384 bytes are 4096 frames or 8192 samples.
        const std::size_t wanted = bytes / BytesPerFrame * 2;
        // Until the first hand-out, reading goes on past a full buffer while the stream has not
        // settled. What is left over stays in Pcm and fills later buffers without a read.
        while (Waiting() < wanted || (handed_ == 0 && !stream_->Settled())) {
            if (StopRequested())
                return HandOut(data, Waiting(), FillStatus::Stopped, 0);
            const StreamDecoder::Step step = stream_->ReadNext();
            if (!step.Ok) {
                // A read broken off by Interrupt fails like a lost connection; only the flag tells
                // a stop from a device gone.
                if (stream_->Interrupt.load())
                    return HandOut(data, Waiting(), FillStatus::Stopped, 0);
                stream_->Trouble->Set(stream_->Decoder.Error());
                return HandOut(data, Waiting(), FillStatus::Gone, CaptureStreamFailed);
            }
            // The decoder has already put silence of this length into the audio, so the sink is
            // only told of it.
            if (step.LostFrames)
                ReportStalled(step.LostFrames);
            TellTitles();
        }
        // When Pcm already holds enough, the loop does not run, and titles gathered earlier would
        // otherwise wait for the next read.
        TellTitles();
        return HandOut(data, wanted, FillStatus::Full, 0);
    }

private:
    void TellTitles()
    {
        const auto now = std::chrono::steady_clock::now();
        for (const auto& title : stream_->Titles)
            ReportTitle(title.Text, stream_->Clock.FramesBehind(title.From, now));
        stream_->Titles.clear();
    }

    std::size_t Waiting() const { return stream_->Pcm.size() - read_; }

    Fill HandOut(std::uint8_t* data, std::size_t samples, FillStatus status, CaptureResult error)
    {
        // A frame is never split, so left and right cannot change places in the next buffer.
        samples -= samples % 2;
        std::vector<std::int16_t>& pcm = stream_->Pcm;
        std::copy_n(pcm.data() + read_, samples, reinterpret_cast<std::int16_t*>(data));
        read_ += samples;
        handed_ += samples / 2;
        // Erasing moves the rest of the vector, so it waits until more than half is used. With
        // 20000 samples and 8192 a buffer, read_ is 8192 after the first and nothing moves; after
        // the second it is 16384, and the last 3616 move to the front.
        if (read_ > pcm.size() / 2) {
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(read_));
            read_ = 0;
        }
        // Measured at the end of what was just handed out, as handed_ already includes it; the
        // capture thread asks for it right after FillBuffer.
        latency_ = stream_->Clock.FramesBehind(handed_, std::chrono::steady_clock::now());
        return {status, static_cast<std::uint32_t>(samples * sizeof(std::int16_t)), error};
    }

    std::unique_ptr<OpenStream> stream_;
    std::size_t read_ = 0;
    std::uint64_t handed_ = 0; // frames handed out since the stream's first
    std::uint64_t latency_ = 0;
};

} // namespace

StreamCaptureService::StreamCaptureService(std::string address) : address_(std::move(address)) {}

// Defined here because the header only declares OpenStream, and deleting checked_ needs the whole
// type.
StreamCaptureService::~StreamCaptureService() = default;

bool StreamCaptureService::Check(std::chrono::milliseconds timeout)
{
    // Kept open for the first recording: a sender that serves one listener
    // (an SRT listener) would not take a second connection.
    const auto until = std::chrono::steady_clock::now() + timeout;
    auto stream = std::make_unique<OpenStream>(trouble_);
    if (!stream->Decoder.Open(address_, stream->Interrupt, timeout)) {
        trouble_->Set(stream->Decoder.Error());
        return false;
    }
    while (stream->Pcm.empty()) {
        // The limit counts from before the connect, so the reads get only the time that it left
        // over.
        if (std::chrono::steady_clock::now() > until || !stream->ReadNext().Ok) {
            trouble_->Set(
                Fill(TrEn("StreamCaptureService", "%1 sends no audio that decodes: %2"),
                     {ShownAddress(address_), stream->Decoder.Error().empty() ? "—" : stream->Decoder.Error()}));
            return false;
        }
    }
    // The decoder knows its description and whether it resamples only once a frame was decoded,
    // hence after the loop.
    description_ = stream->Decoder.Description();
    if (stream->Decoder.Resampled())
        description_ += Fill(TrEn("StreamCaptureService", ", resampled to %1 Hz"), {std::to_string(FrameRate)});
    checked_ = std::move(stream);
    return true;
}

std::string StreamCaptureService::DeviceName(int id)
{
    return IsOwnId(id) ? ShownAddress(address_) : std::string();
}

CaptureResult StreamCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                         std::unique_ptr<CaptureDevice>& device)
{
    if (!IsOwnId(id))
        return CaptureBadDeviceId;
    if (!IsRecorderFormat(format))
        return CaptureBadFormat;
    // The move leaves checked_ empty, so a second Open connects anew.
    std::unique_ptr<OpenStream> stream = std::move(checked_);
    if (!stream) {
        stream = std::make_unique<OpenStream>(trouble_);
        if (!stream->Decoder.Open(address_, stream->Interrupt, ConnectTimeout)) {
            trouble_->Set(stream->Decoder.Error());
            return CaptureNoSource;
        }
    }
    // Sent before the sink is moved into the device, and only once a connection stands: a failed
    // Open sends no event.
    sink({CaptureEvent::Open, nullptr, 0, 0});
    device = std::make_unique<ThreadedCaptureDevice>(std::move(sink),
                                                     std::make_unique<StreamFrameSource>(std::move(stream)));
    return CaptureOk;
}

} // namespace kalvo
