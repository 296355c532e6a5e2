/*
 * Serves recordings from something other than a sound card: an audio file or pipe read through
 * libsndfile, and a computed test tone. Open checks the device number and format, reports the
 * opening to the sink, then hands a paced source to a threaded capture device; the source's
 * FillBuffer gets its frames from Produce. The file handle and the pipe's state belong to the
 * service and are only borrowed by its sources, so the service has to outlive its devices. Pipes
 * go through the Stream functions, which give libsndfile a limited stretch of backward seeking and
 * let a waiting read be given up.
 */
#include "capture/SourceCaptureService.h"

#include "common/Translation.h"

#include "common/PcmFormat.h"
#include "capture/ThreadedCaptureDevice.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <numbers>
#include <thread>

namespace kalvo {
namespace {

// libsndfile's own name of a container (major) or sample format (subtype).
std::string FormatName(int format, int countCommand, int nameCommand, const char* unknown)
{
    int count = 0;
    sf_command(nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO candidate{};
        // The index goes in here and the library writes the format code over it, which is what the
        // test below compares.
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

// D75: a pipe, FIFO or device is read through libsndfile's virtual I/O, so
// that a read waiting for data that does not come can be given up: it waits
// in slices and returns what it has once interrupted. The library's header
// probing seeks back a few bytes: those are kept; a seek past what was read
// (to look behind the audio) is refused, as a stream cannot skip ahead.
sf_count_t StreamLength(void*)
{
    // The length of a stream is not known beforehand, so the largest count stands for it.
    return SF_COUNT_MAX;
}

sf_count_t StreamRead(void* ptr, sf_count_t count, void* user)
{
    auto* in = static_cast<StreamInput*>(user);
    auto* out = static_cast<char*>(ptr);
    sf_count_t total = 0;
    // What was read before and sought back to.
    const auto historyStart = in->End - static_cast<sf_count_t>(in->History.size());
    // History holds the bytes just before End. With End at 100, all 100 kept and a seek back to
    // 12, a read of 120 takes 88 from here and 32 from the descriptor.
    while (total < count && in->Position < in->End) {
        out[total++] = in->History[static_cast<std::size_t>(in->Position - historyStart)];
        ++in->Position;
    }
    while (total < count && !in->Interrupted) {
        pollfd fd{in->Fd, POLLIN, 0};
        // Waits a tenth of a second at most, so Interrupted is seen soon even when no data comes.
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(in->Fd, out + total, static_cast<std::size_t>(count - total));
        if (n == 0)
            break; // its end
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        in->History.insert(in->History.end(), out + total, out + total + n);
        // No kept byte is still to be handed out here, so dropping the oldest ones only shortens
        // how far back a seek may go.
        if (in->History.size() > StreamInput::HistoryBytes)
            in->History.erase(in->History.begin(),
                              in->History.begin() +
                                  static_cast<std::ptrdiff_t>(in->History.size() - StreamInput::HistoryBytes));
        total += n;
        in->Position += n;
        in->End += n;
    }
    return total;
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user)
{
    auto* in = static_cast<StreamInput*>(user);
    // SEEK_END gives -1, which lies before any history and is refused below, as the end is not
    // known.
    const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? in->Position + offset : -1;
    if (target < in->End - static_cast<sf_count_t>(in->History.size()) || target > in->End)
        return -1;
    in->Position = target;
    return target;
}

sf_count_t StreamTell(void* user)
{
    return static_cast<StreamInput*>(user)->Position;
}

sf_count_t StreamWrite(const void*, sf_count_t, void*)
{
    return 0;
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
        // Counted before the wait, so a buffer is due when its last frame is: a first one of 4410
        // frames at 100 ms. Reckoning from the start keeps the errors of single sleeps from adding
        // up.
        framesGiven_ += produced / BytesPerFrame;
        if (pace_ == SourcePace::RealTime) {
            const auto due = started_ + std::chrono::microseconds(framesGiven_ * 1000000 / FrameRate);
            while (std::chrono::steady_clock::now() < due) {
                if (StopRequested()) {
                    // D113: a stop keeps the frames whose time has come.
                    const auto late = std::chrono::duration_cast<std::chrono::microseconds>(
                        due - std::chrono::steady_clock::now());
                    // Stopped 40 ms before a 4410-frame buffer is due, 1764 frames are still to
                    // come, so 2646 are kept, 10584 bytes.
                    const auto notYet = std::min<std::uint32_t>(
                        produced / BytesPerFrame, static_cast<std::uint32_t>(late.count() * FrameRate / 1000000));
                    return {FillStatus::Stopped, produced - notYet * BytesPerFrame, 0};
                }
                // In steps of at most 20 ms, so a stop is noticed soon.
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
            }
        }
        // Tested after the wait, so that the short last buffer also takes its time.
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
    WavFileSource(SourcePace pace, SNDFILE* file, StreamInput* stream) : PacedSource(pace), file_(file), stream_(stream)
    {
        // The flag lives in the service's stream, where the stop of an earlier source may have
        // left it set.
        if (stream_)
            stream_->Interrupted = false;
    }
    // D75: a read waiting on a stalled pipe returns, so the capture thread ends.
    void Interrupt() override
    {
        if (stream_)
            stream_->Interrupted = true;
    }

protected:
    std::uint32_t Produce(std::uint8_t* data, std::uint32_t bytes) override
    {
        // libsndfile counts in frames here, a left and a right sample each, so bytes are converted
        // on the way in and back on the way out.
        const sf_count_t frames = sf_readf_short(file_, reinterpret_cast<short*>(data), bytes / BytesPerFrame);
        return frames > 0 ? static_cast<std::uint32_t>(frames) * BytesPerFrame : 0;
    }

private:
    SNDFILE* file_;
    StreamInput* stream_;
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
    // Goes on from buffer to buffer, so the wave has no jump between them.
    std::int64_t frame_ = 0;
};

} // namespace

// A failure here leaves file_ null with the reason in lastError_; Open then answers
// CaptureBadFormat and ErrorText gives that reason.
WavFileCaptureService::WavFileCaptureService(std::string path, SourcePace pace) : path_(std::move(path)), pace_(pace)
{
    SF_INFO info{};
    SNDFILE* file = nullptr;
    struct stat st {};
    // Regular files can be sought by libsndfile itself. Directories and paths that stat cannot
    // read go the same way, so the reason for refusing them comes from the library.
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        stream_ = std::make_unique<StreamInput>();
        // On a FIFO this waits until someone opens the other end for writing.
        stream_->Fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (stream_->Fd < 0) {
            lastError_ = Fill(TrEn("WavFileCaptureService", "Cannot read %1: %2"), {path_, std::strerror(errno)});
            return;
        }
        static SF_VIRTUAL_IO io{StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
        // The library keeps the pointer to the stream and passes it to the callbacks, so stream_
        // must stay until sf_close.
        file = sf_open_virtual(&io, SFM_READ, &info, stream_.get());
    } else {
        file = sf_open(path_.c_str(), SFM_READ, &info);
    }
    if (!file) {
        lastError_ = Fill(TrEn("WavFileCaptureService", "Cannot read %1: %2"), {path_, sf_strerror(nullptr)});
        return;
    }
    const bool pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (!ServedContainer(info.format) || !pcm16 || info.channels != 2 || info.samplerate != FrameRate) {
        const std::string kind = FormatName(info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_MAJOR_COUNT,
                                            SFC_GET_FORMAT_MAJOR,
                                            TrEn("WavFileCaptureService", "an unknown kind of file").c_str()),
                          sample = FormatName(info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_SUBTYPE_COUNT,
                                              SFC_GET_FORMAT_SUBTYPE,
                                              TrEn("WavFileCaptureService", "an unknown sample format").c_str());
        lastError_ = Fill(info.channels == 1
                              ? TrEn("WavFileCaptureService", "%1 is not 16-bit PCM stereo at 44100 Hz in a WAV, RF64 "
                                                              "or W64 file: found %2, %3, %4 channel, %5 Hz")
                              : TrEn("WavFileCaptureService", "%1 is not 16-bit PCM stereo at 44100 Hz in a WAV, RF64 "
                                                              "or W64 file: found %2, %3, %4 channels, %5 Hz"),
                          {path_, kind, sample, std::to_string(info.channels), std::to_string(info.samplerate)});
        sf_close(file);
        return;
    }
    file_ = file;
}

WavFileCaptureService::~WavFileCaptureService()
{
    // Closed before the descriptor and the stream that its callbacks use.
    if (file_)
        sf_close(file_);
    if (stream_ && stream_->Fd >= 0)
        ::close(stream_->Fd);
}

std::string WavFileCaptureService::DeviceName(int id)
{
    if (id != 0 && id != -1)
        return {};
    const auto slash = path_.rfind('/');
    std::string name = "file:" + (slash == std::string::npos ? path_ : path_.substr(slash + 1));
    // 31 bytes with the prefix, so 26 are left for the file's name.
    return name.substr(0, 31);
}

CaptureResult WavFileCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                          std::unique_ptr<CaptureDevice>& device)
{
    if (id != 0 && id != -1)
        return CaptureBadDeviceId;
    if (!file_)
        return CaptureBadFormat;
    if (!IsRecorderFormat(format)) {
        lastError_ = TrEn("WavFileCaptureService",
                          "the recorder asked for a format other than 16-bit PCM stereo at 44100 Hz");
        return CaptureBadFormat;
    }
    // A later recording starts the file again; a pipe cannot be.
    if (handedOut_ && sf_seek(file_, 0, SEEK_SET) != 0) {
        lastError_ = path_ + " cannot be read again from its start (a pipe is read once)";
        return CaptureNoSource;
    }
    // From now on an Open has to seek back first. The first one does not, so a pipe, which cannot
    // go back, can be recorded once.
    handedOut_ = true;
    sink({CaptureEvent::Open, nullptr, 0, 0});
    device = std::make_unique<ThreadedCaptureDevice>(std::move(sink),
                                                     std::make_unique<WavFileSource>(pace_, file_, stream_.get()));
    return CaptureOk;
}

std::string WavFileCaptureService::ErrorText(CaptureResult code)
{
    // Other failures, such as a bad device number, do not set lastError_, so they get the common
    // text.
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
    // Eight seconds of tone, then two of silence: frame 352800 is the first silent one, and at
    // 441000 the tone is back. A second holds 1000 whole waves, so frame % FrameRate below does
    // not shift the wave and keeps the sine's argument small.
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
    if (!IsRecorderFormat(format))
        return CaptureBadFormat;
    sink({CaptureEvent::Open, nullptr, 0, 0});
    // A new source counts from frame 0, so every recording begins with the same eight seconds of
    // tone.
    device = std::make_unique<ThreadedCaptureDevice>(std::move(sink), std::make_unique<ToneSource>(pace_));
    return CaptureOk;
}

} // namespace kalvo
