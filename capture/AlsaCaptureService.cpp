#include "capture/AlsaCaptureService.h"

#include "common/Translation.h"

#include "alsa/AlsaCards.h"
#include "capture/ThreadedCaptureDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>

namespace kalvo {
namespace {

// The first capture device of a card, if it has one that is not a modem.
int FirstCaptureDevice(int card)
{
    snd_ctl_t* ctl = nullptr;
    const std::string hw = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0)
        return -1;
    int device = -1, found = -1;
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    while (found < 0 && snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_set_device(info, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
        if (snd_ctl_pcm_info(ctl, info) < 0)
            continue;
        const auto cls = snd_pcm_info_get_class(info);
        if (cls != SND_PCM_CLASS_MODEM && cls != SND_PCM_CLASS_DIGITIZER)
            found = device;
    }
    snd_ctl_close(ctl);
    return found;
}

class AlsaFrameSource final : public FrameSource {
public:
    // picked: the device's channels (from 0) that become the buffers' two; none: it has those two.
    AlsaFrameSource(snd_pcm_t* pcm, unsigned rate, unsigned frameBytes, unsigned deviceChannels = 2,
                    std::vector<unsigned> picked = {})
        : pcm_(pcm), rate_(rate), frameBytes_(frameBytes), deviceChannels_(deviceChannels), picked_(std::move(picked))
    {
    }
    ~AlsaFrameSource() override { snd_pcm_close(pcm_); }

    CaptureResult StartSource() override
    {
        const int prepared = snd_pcm_prepare(pcm_);
        if (prepared < 0)
            return prepared;
        const int started = snd_pcm_start(pcm_);
        if (started < 0)
            return started;
        t0_ = lastData_ = std::chrono::steady_clock::now();
        framesAccounted_ = 0;
        stalled_ = false;
        flowing_ = false;
        return CaptureOk;
    }

    void StopSource() override { snd_pcm_drop(pcm_); }

    Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) override
    {
        if (picked_.empty())
            return FillFrames(data, bytes);
        // D141: the device's frames read whole, its picked channels kept.
        const std::uint32_t frames = bytes / frameBytes_;
        raw_.resize(static_cast<std::size_t>(frames) * deviceChannels_);
        const Fill fill = FillFrames(reinterpret_cast<std::uint8_t*>(raw_.data()),
                                     static_cast<std::uint32_t>(raw_.size() * sizeof(std::int16_t)));
        const std::uint32_t got = fill.Bytes / static_cast<std::uint32_t>(deviceChannels_ * sizeof(std::int16_t));
        auto* out = reinterpret_cast<std::int16_t*>(data);
        const unsigned left = picked_.front(), right = picked_.back();
        for (std::uint32_t i = 0; i < got; ++i) {
            out[2 * i] = raw_[static_cast<std::size_t>(i) * deviceChannels_ + left];
            out[2 * i + 1] = raw_[static_cast<std::size_t>(i) * deviceChannels_ + right];
        }
        return {fill.Status, got * frameBytes_, fill.Error};
    }

    std::uint64_t LatencyFrames() const override { return latency_; }
    bool Live() const override { return true; }

private:
    Fill FillFrames(std::uint8_t* data, std::uint32_t bytes)
    {
        const unsigned readFrameBytes = picked_.empty() ? frameBytes_ : deviceChannels_ * 2;
        const snd_pcm_uframes_t wanted = bytes / readFrameBytes;
        bufferTime_ = std::chrono::microseconds(static_cast<std::int64_t>(wanted) * 1000000 / rate_);
        snd_pcm_uframes_t got = 0;
        while (got < wanted) {
            if (StopRequested()) {
                // D113: the stop keeps what was captured up to it, what the ring holds too.
                const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, data + got * readFrameBytes, wanted - got);
                if (n > 0)
                    got += static_cast<snd_pcm_uframes_t>(n);
                return {FillStatus::Stopped, static_cast<std::uint32_t>(got * readFrameBytes), 0};
            }
            const int ready = snd_pcm_wait(pcm_, 100);
            if (ready == 0) {
                NoteWaiting(); // a timeout: look at the stop flag again
                continue;
            }
            snd_pcm_sframes_t n = ready < 0 ? ready : snd_pcm_readi(pcm_, data + got * readFrameBytes, wanted - got);
            if (n == -EAGAIN) {
                NoteWaiting();
                continue;
            }
            if (n == 0) {
                NoteWaiting();
                continue;
            }
            if (n > 0) {
                got += static_cast<snd_pcm_uframes_t>(n);
                framesAccounted_ += static_cast<std::uint64_t>(n);
                const auto now = std::chrono::steady_clock::now();
                if (!flowing_) {
                    // D45: the wait for the first frames after a start is the
                    // stream's latency (a sound server's can pass a second), not
                    // a loss: the clock starts where these frames began.
                    flowing_ = true;
                    stalled_ = false;
                    t0_ = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(double(framesAccounted_) / rate_));
                } else if (stalled_ || now - lastData_ > bufferTime_) {
                    // A wait that blocked past a buffer's length is a stall too.
                    EndStall();
                }
                lastData_ = now;
                continue;
            }
            if (n == -EPIPE || n == -ESTRPIPE) {
                if (!Recover(static_cast<int>(n)))
                    return {FillStatus::Gone, static_cast<std::uint32_t>(got * readFrameBytes),
                            static_cast<CaptureResult>(n)};
                continue;
            }
            // -ENODEV, -EBADFD, -EIO: the device went away or its server died;
            // D117: what came before goes on into the file.
            return {FillStatus::Gone, static_cast<std::uint32_t>(got * readFrameBytes), static_cast<CaptureResult>(n)};
        }
        // D124: what the device holds captured after this buffer's last frame
        // (its ring, a sound server's buffer) places the buffer in time. The
        // sound server's plugin leaves its ring out of the delay it reports.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0)
            delay = 0;
        delay = std::max(delay, snd_pcm_avail(pcm_));
        latency_ = delay > 0 ? static_cast<std::uint64_t>(delay) : 0;
        return {FillStatus::Full, bytes, 0};
    }

    // A stall once the device has given nothing for a buffer's length (a
    // suspended server answers the wait but has no frames).
    void NoteWaiting()
    {
        if (flowing_ && !stalled_ && std::chrono::steady_clock::now() - lastData_ > bufferTime_)
            stalled_ = true;
    }

    // D30: the time the device gave nothing is audio lost; counted against the
    // clock like an overrun.
    void EndStall()
    {
        stalled_ = false;
        const std::uint64_t expected = ExpectedFrames();
        const auto bufferFrames = static_cast<std::uint64_t>(std::chrono::duration<double>(bufferTime_).count() *
                                                             rate_);
        // Within a buffer of the clock is the device's latency, not a loss.
        if (expected <= framesAccounted_ + bufferFrames)
            return;
        const std::uint64_t lost = expected - framesAccounted_;
        framesAccounted_ += lost;
        ReportStalled(lost);
    }

    std::uint64_t ExpectedFrames() const
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
        return static_cast<std::uint64_t>(elapsed * rate_);
    }

    // An overrun or a suspend: count what was lost, then capture on.
    bool Recover(int error)
    {
        const auto expected = ExpectedFrames();
        if (error == -ESTRPIPE) {
            int resumed;
            while ((resumed = snd_pcm_resume(pcm_)) == -EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (resumed < 0 && snd_pcm_prepare(pcm_) < 0)
                return false;
        } else if (snd_pcm_prepare(pcm_) < 0) {
            return false;
        }
        if (snd_pcm_start(pcm_) < 0)
            return false;
        const std::uint64_t lost = expected > framesAccounted_ ? expected - framesAccounted_ : 1;
        framesAccounted_ += lost;
        flowing_ = false; // the restarted stream has its latency again
        ReportLost(lost);
        return true;
    }

    snd_pcm_t* pcm_;
    unsigned rate_;
    unsigned frameBytes_;
    unsigned deviceChannels_;
    std::vector<unsigned> picked_;
    std::vector<std::int16_t> raw_;
    std::chrono::steady_clock::time_point t0_;
    std::chrono::steady_clock::time_point lastData_;
    std::chrono::steady_clock::duration bufferTime_ = std::chrono::seconds(1);
    std::uint64_t framesAccounted_ = 0;
    std::uint64_t latency_ = 0;
    bool stalled_ = false;
    bool flowing_ = false; // frames have come since the (re)start
};

// atLeast: D141, the device's own count of channels, at least that many, is
// taken and said in channels; else the format's.
int ConfigurePcm(snd_pcm_t* pcm, const TWaveFormat& f, unsigned atLeast, unsigned wanted, unsigned& channels)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int rc = snd_pcm_hw_params_any(pcm, hw);
    if (rc < 0)
        return rc;
    if ((rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return rc;
    const snd_pcm_format_t format = f.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    channels = f.Channels;
    if (atLeast > 0) {
        unsigned least = std::max(atLeast, wanted);
        if (wanted > 0 ? snd_pcm_hw_params_set_channels(pcm, hw, wanted) < 0
                       : snd_pcm_hw_params_set_channels_min(pcm, hw, &least) < 0 ||
                             snd_pcm_hw_params_set_channels_first(pcm, hw, &channels) < 0)
            return CaptureBadFormat;
        if (wanted > 0)
            channels = wanted;
    } else if (snd_pcm_hw_params_set_channels(pcm, hw, f.Channels) < 0) {
        return CaptureBadFormat;
    }
    if (snd_pcm_hw_params_set_format(pcm, hw, format) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, f.SamplesPerSec, 0) < 0)
        return CaptureBadFormat;
    // A deep ring: the main thread may be late to queue a buffer by a second or two.
    unsigned bufferTime = 2000000, periodTime = 100000;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    return snd_pcm_hw_params(pcm, hw);
}

} // namespace

AlsaCaptureService::AlsaCaptureService(std::string defaultPcm) : defaultPcm_(std::move(defaultPcm))
{
    SilenceAlsaErrors();
}

void AlsaCaptureService::Refresh()
{
    devices_.clear();
    for (const auto& card : AlsaCards()) {
        const int device = FirstCaptureDevice(card.Number);
        if (device < 0)
            continue;
        devices_.push_back(
            {card.Name, {"sysdefault:CARD=" + card.Id, "plughw:CARD=" + card.Id + ",DEV=" + std::to_string(device)}});
    }
    // The default PCM takes the name of the card behind it, or of the sound server.
    defaultName_ = defaultPcm_;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, defaultPcm_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) == 0) {
        snd_pcm_info_t* info = nullptr;
        snd_pcm_info_alloca(&info);
        if (snd_pcm_info(pcm, info) == 0) {
            const int card = snd_pcm_info_get_card(info);
            for (const auto& c : AlsaCards())
                if (c.Number == card)
                    defaultName_ = c.Name;
            // D34: a sound server is named as the mixer list names it, so that
            // the device chosen in the mixer list is found for capture.
            if (card < 0) {
                const std::string server = defaultPcm_ == "default" ? AlsaServerDeviceName() : std::string();
                defaultName_ = !server.empty()
                                   ? server
                                   : AlsaProductName("Default (" + std::string(snd_pcm_info_get_name(info)) + ")");
            }
        }
        snd_pcm_close(pcm);
    }
    listed_ = true;
}

int AlsaCaptureService::DeviceCount()
{
    if (!listed_)
        Refresh();
    return static_cast<int>(devices_.size());
}

std::string AlsaCaptureService::DeviceName(int id)
{
    if (!listed_)
        Refresh();
    if (id == -1)
        return defaultName_.substr(0, 31);
    return id >= 0 && id < DeviceCount() ? devices_[static_cast<std::size_t>(id)].Name : std::string();
}

CaptureResult AlsaCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                       std::unique_ptr<CaptureDevice>& device)
{
    if (!listed_)
        Refresh();
    std::vector<std::string> pcms;
    if (id == -1)
        pcms = {defaultPcm_};
    else if (id >= 0 && id < DeviceCount())
        pcms = devices_[static_cast<std::size_t>(id)].Pcms;
    else
        return CaptureBadDeviceId;
    int rc = -ENODEV;
    for (const auto& name : pcms) {
        snd_pcm_t* pcm = nullptr;
        rc = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (rc < 0) {
            // D35: the refusal names the device, not only the system's word for it.
            openError_ = Fill(TrEn("AlsaCaptureService", "cannot open capture device \"%1\": %2"),
                              {name, snd_strerror(rc)});
            openCode_ = rc;
            continue;
        }
        const unsigned atLeast = picked_.empty() ? 0
                                                 : *std::max_element(picked_.begin(), picked_.end()); // counted from 1
        unsigned channels = 0;
        rc = ConfigurePcm(pcm, format, atLeast, deviceChannels_, channels);
        if (rc < 0 || rc == CaptureBadFormat) {
            snd_pcm_close(pcm);
            continue;
        }
        std::vector<unsigned> fromZero;
        for (const unsigned c : picked_)
            fromZero.push_back(c - 1);
        sink({CaptureEvent::Open, nullptr, 0, 0});
        device = std::make_unique<ThreadedCaptureDevice>(
            std::move(sink), std::make_unique<AlsaFrameSource>(pcm, format.SamplesPerSec, format.BlockAlign, channels,
                                                               std::move(fromZero)));
        return CaptureOk;
    }
    return rc;
}

bool AlsaCaptureService::HasPickedChannels(std::string& error)
{
    if (picked_.empty())
        return true;
    snd_pcm_t* pcm = nullptr;
    const int rc = snd_pcm_open(&pcm, defaultPcm_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0)
        return true; // a device missing for now is tried again as the recording goes on
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned most = 0;
    const bool read = snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_get_channels_max(hw, &most) >= 0;
    snd_pcm_close(pcm);
    const unsigned wanted = std::max(*std::max_element(picked_.begin(), picked_.end()), deviceChannels_);
    if (!read || most >= wanted)
        return true;
    error = Fill(TrEn("AlsaCaptureService", "the capture device \"%1\" has %2 channels; Channels asks for channel %3"),
                 {defaultPcm_, std::to_string(most), std::to_string(wanted)});
    return false;
}

std::string AlsaCaptureService::ErrorText(CaptureResult code)
{
    if (code < 0 && code == openCode_)
        return openError_;
    if (code < 0)
        return snd_strerror(code);
    return CommonCaptureErrorText(code);
}

} // namespace kalvo
