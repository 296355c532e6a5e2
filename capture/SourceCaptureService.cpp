#include "capture/SourceCaptureService.h"

#include "common/PcmFormat.h"
#include "capture/ThreadedCaptureDevice.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace kalvo {
namespace {

bool IsCdFormat(const TWaveFormat& f)
{
    return f.FormatTag == WAVE_FORMAT_PCM && f.Channels == 2 && f.SamplesPerSec == FrameRate && f.BitsPerSample == 16;
}

// libsndfile's own name of a container (major) or sample format (subtype).
std::string FormatName(int format, int countCommand, int nameCommand, const char* unknown)
{
    int count = 0;
    sf_command(nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO candidate{};
        candidate.format = i;
        sf_command(nullptr, nameCommand, &candidate, sizeof candidate);
        if (candidate.format == format && candidate.name)
            return candidate.name;
    }
    return unknown;
}

bool ServedContainer(int format)
{
    // D26: RF64 and W64 are read like WAV; a refusal names what it found.
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64: return true;
    default: return false;
    }
}

// Hands out frames at the pace asked for, from the moment capture starts.
class PacedSource : public FrameSource {
public:
    explicit PacedSource(SourcePace pace) : pace_(pace) {}

protected:
    // The next frames of the source into data; answers how many bytes; fewer
    // than asked only at the end.
    virtual std::uint32_t Produce(std::uint8_t* data, std::uint32_t bytes) = 0;

    CaptureResult StartSource() override
    {
        started_ = std::chrono::steady_clock::now();
        return CaptureOk;
    }

    Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) override
    {
        const std::uint32_t produced = Produce(data, bytes);
        framesGiven_ += produced / BytesPerFrame;
        if (pace_ == SourcePace::RealTime) {
            const auto due = started_ + std::chrono::microseconds(framesGiven_ * 1000000 / FrameRate);
            while (std::chrono::steady_clock::now() < due) {
                if (StopRequested())
                    return {FillStatus::Stopped, 0, 0};
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
            }
        }
        if (produced < bytes)
            return {FillStatus::End, produced, 0};
        return {FillStatus::Full, produced, 0};
    }

private:
    SourcePace pace_;
    std::chrono::steady_clock::time_point started_;
    std::int64_t framesGiven_ = 0;
};

// Reads the service's handle, which outlives it.
class WavFileSource final : public PacedSource {
public:
    WavFileSource(SourcePace pace, SNDFILE* file) : PacedSource(pace), file_(file) {}

protected:
    std::uint32_t Produce(std::uint8_t* data, std::uint32_t bytes) override
    {
        const sf_count_t frames = sf_readf_short(file_, reinterpret_cast<short*>(data), bytes / BytesPerFrame);
        return frames > 0 ? static_cast<std::uint32_t>(frames) * BytesPerFrame : 0;
    }

private:
    SNDFILE* file_;
};

class ToneSource final : public PacedSource {
public:
    explicit ToneSource(SourcePace pace) : PacedSource(pace) {}

protected:
    std::uint32_t Produce(std::uint8_t* data, std::uint32_t bytes) override
    {
        auto* pcm = reinterpret_cast<std::int16_t*>(data);
        const std::uint32_t frames = bytes / BytesPerFrame;
        for (std::uint32_t i = 0; i < frames; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = ToneCaptureService::ToneSample(frame_++);
        return frames * BytesPerFrame;
    }

private:
    std::int64_t frame_ = 0;
};

} // namespace

WavFileCaptureService::WavFileCaptureService(std::string path, SourcePace pace) : path_(std::move(path)), pace_(pace)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path_.c_str(), SFM_READ, &info);
    if (!file) {
        lastError_ = "Cannot read " + path_ + ": " + sf_strerror(nullptr);
        return;
    }
    const bool pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (!ServedContainer(info.format) || !pcm16 || info.channels != 2 || info.samplerate != FrameRate) {
        lastError_ = path_ + " is not 16-bit PCM stereo at 44100 Hz in a WAV, RF64 or W64 file: found " +
                     FormatName(info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR,
                                "an unknown kind of file") +
                     ", " +
                     FormatName(info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE,
                                "an unknown sample format") +
                     ", " + std::to_string(info.channels) + (info.channels == 1 ? " channel, " : " channels, ") +
                     std::to_string(info.samplerate) + " Hz";
        sf_close(file);
        return;
    }
    file_ = file;
}

WavFileCaptureService::~WavFileCaptureService()
{
    if (file_)
        sf_close(file_);
}

std::string WavFileCaptureService::DeviceName(int id)
{
    if (id != 0 && id != -1)
        return {};
    const auto slash = path_.rfind('/');
    std::string name = "file:" + (slash == std::string::npos ? path_ : path_.substr(slash + 1));
    return name.substr(0, 31);
}

CaptureResult WavFileCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                          std::unique_ptr<CaptureDevice>& device)
{
    if (id != 0 && id != -1)
        return CaptureBadDeviceId;
    if (!file_)
        return CaptureBadFormat;
    if (!IsCdFormat(format)) {
        lastError_ = "the recorder asked for a format other than 16-bit PCM stereo at 44100 Hz";
        return CaptureBadFormat;
    }
    // A later recording starts the file again; a pipe cannot be.
    if (handedOut_ && sf_seek(file_, 0, SEEK_SET) != 0) {
        lastError_ = path_ + " cannot be read again from its start (a pipe is read once)";
        return CaptureNoSource;
    }
    handedOut_ = true;
    sink({CaptureEvent::Open, nullptr, 0, 0});
    device = std::make_unique<ThreadedCaptureDevice>(std::move(sink), std::make_unique<WavFileSource>(pace_, file_));
    return CaptureOk;
}

std::string WavFileCaptureService::ErrorText(CaptureResult code)
{
    if ((code == CaptureBadFormat || code == CaptureNoSource) && !lastError_.empty())
        return lastError_;
    return CommonCaptureErrorText(code);
}

std::string ToneCaptureService::DeviceName(int id)
{
    return id == 0 || id == -1 ? "tone" : std::string();
}

std::int16_t ToneCaptureService::ToneSample(std::int64_t frame)
{
    if (frame % (10 * FrameRate) >= 8 * FrameRate)
        return 0;
    // -20 dBFS: a tenth of full scale.
    return static_cast<std::int16_t>(
        std::lround(3276.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame % FrameRate) / FrameRate)));
}

CaptureResult ToneCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                       std::unique_ptr<CaptureDevice>& device)
{
    if (id != 0 && id != -1)
        return CaptureBadDeviceId;
    if (!IsCdFormat(format))
        return CaptureBadFormat;
    sink({CaptureEvent::Open, nullptr, 0, 0});
    device = std::make_unique<ThreadedCaptureDevice>(std::move(sink), std::make_unique<ToneSource>(pace_));
    return CaptureOk;
}

} // namespace kalvo
