/*
 * Records named JACK ports by moving audio across two threads. JACK's process thread interleaves
 * each cycle's floats into a ring and posts a semaphore; the capture side, inside FillBuffer,
 * drains the ring, converts to the recorder's 16-bit stereo and hands out buffers with their
 * delay. JackConnection owns the client, ring and semaphore, and JackFrameSource owns the
 * connection and the resampler. Failures are written to the shared trouble text, which the service
 * reads back as its error. The connection must be opened before a frame source is built on it, and
 * StartSource must succeed before FillBuffer is called.
 */
#include "capture/JackCaptureService.h"

#include "capture/ThreadedCaptureDevice.h"
#include "capture/TroubleText.h"
#include "common/PcmFormat.h"
#include "common/Translation.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace kalvo {
namespace {

// As deep as ALSA's ring: what the capture thread may fall behind by.
constexpr int RingSeconds = 2;

std::string Joined(const std::vector<std::string>& ports)
{
    std::string all;
    for (const auto& p : ports)
        all += (all.empty() ? "" : ",") + p;
    return all;
}

// The library's own remarks (a server not found) would fill the journal;
// what matters is said by us.
void QuietLibrary()
{
    // The handlers belong to the whole process, not to one client, so setting them once is enough.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

jack_client_t* OpenClient(std::string& error)
{
    QuietLibrary();
    jack_status_t status{};
    // JackNoStartServer keeps the library from launching a server when none is running; the open
    // fails instead.
    jack_client_t* client = jack_client_open("kalvorec", JackNoStartServer, &status);
    if (!client) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
        error = Fill(TrEn("JackCaptureService", "the JACK server does not answer (status %1)"), {code});
    }
    return client;
}

// Why the port named cannot be recorded; empty when it can.
std::string PortTrouble(jack_client_t* client, const std::string& name)
{
    const jack_port_t* port = jack_port_by_name(client, name.c_str());
    if (!port)
        return Fill(TrEn("JackCaptureService", "JACK has no port \"%1\""), {name});
    // Directions are seen from JACK: a port that gives audio to others is an output, even when it
    // stands for a sound card's input.
    if (!(jack_port_flags(port) & JackPortIsOutput) || std::strcmp(jack_port_type(port), JACK_DEFAULT_AUDIO_TYPE) != 0)
        return Fill(TrEn("JackCaptureService", "JACK's port \"%1\" sends no audio"), {name});
    return {};
}

// A JACK client of its own with an input port for each source, connected to
// them. The server's process thread writes what comes into a ring; the
// capture thread reads it.
class JackConnection {
public:
    explicit JackConnection(std::vector<std::string> sources) : sources_(std::move(sources))
    {
        sem_init(&ready_, 0, 0);
    }
    ~JackConnection()
    {
        // The client goes first, because its callbacks use the ring and the semaphore. Freeing
        // either while the process thread still runs would leave it writing to dead memory. After
        // a failed Open some of these are still null, hence the tests.
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        if (ring_)
            jack_ringbuffer_free(ring_);
        sem_destroy(&ready_);
    }
    // JACK keeps this object's address as the callbacks' argument, so it must stay one object in
    // one place.
    JackConnection(const JackConnection&) = delete;
    JackConnection& operator=(const JackConnection&) = delete;

    // Sets up in the order JACK needs and gives up at the first failure with the reason in error.
    // What was made by then is left to the destructor, so a failed connection is simply dropped.
    bool Open(std::string& error)
    {
        client_ = OpenClient(error);
        if (!client_)
            return false;
        for (const auto& source : sources_)
            if (error = PortTrouble(client_, source); !error.empty())
                return false;
        rate_ = jack_get_sample_rate(client_);
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            jack_port_t* port = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (!port) {
                error = TrEn("JackCaptureService", "JACK does not give the recorder a port");
                return false;
            }
            ports_.push_back(port);
        }
        // For two ports at 48000 Hz this asks for 2 * 48000 * 8 = 768000 bytes, which the library
        // rounds up to a power of two. It must exist before jack_activate, as the first cycle may
        // write to it at once.
        ring_ = jack_ringbuffer_create(static_cast<std::size_t>(RingSeconds) * rate_ * FrameBytes());
        if (!ring_) {
            error = TrEn("JackCaptureService", "out of memory");
            return false;
        }
        // Callbacks have to be set while the client is inactive, and ports can be connected only
        // once it is active, so activation stands between the two.
        jack_set_process_callback(client_, &Process, this);
        jack_on_info_shutdown(client_, &ShutDown, this);
        if (jack_activate(client_) != 0) {
            error = TrEn("JackCaptureService", "JACK does not run the recorder's client");
            return false;
        }
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const int r = jack_connect(client_, sources_[i].c_str(), jack_port_name(ports_[i]));
            // EEXIST means the two ports are already connected, which is as good as success.
            if (r != 0 && r != EEXIST) {
                error = Fill(TrEn("JackCaptureService", "JACK's port \"%1\" cannot be connected"), {sources_[i]});
                return false;
            }
        }
        return true;
    }

    std::uint32_t Rate() const { return rate_; }
    std::size_t Channels() const { return sources_.size(); }
    std::size_t FrameBytes() const { return Channels() * sizeof(float); }

    // Why recording cannot go on; empty while it can. A port whose client
    // quit (or that someone disconnected) is no longer connected to ours.
    std::string Trouble()
    {
        {
            // The reason is written by JACK's thread, hence the lock. The server is asked about
            // first, so that its end is not reported as a lost port.
            std::lock_guard lock(mutex_);
            if (!shutDown_.empty())
                return Fill(TrEn("JackCaptureService", "the JACK server went away: %1"), {shutDown_});
        }
        for (std::size_t i = 0; i < ports_.size(); ++i)
            if (!jack_port_connected(ports_[i]))
                return Fill(TrEn("JackCaptureService", "JACK's port \"%1\" went away"), {sources_[i]});
        return {};
    }

    // Whole frames waiting in the ring, taken out onto `into` (interleaved floats).
    std::size_t Take(std::vector<float>& into)
    {
        // The division rounds down, so bytes short of a whole frame stay in the ring for the next
        // call. An empty ring leaves `into` empty and returns 0.
        const std::size_t frames = jack_ringbuffer_read_space(ring_) / FrameBytes();
        into.resize(frames * Channels());
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(into.data()), frames * FrameBytes());
        return frames;
    }
    std::size_t Waiting() const { return jack_ringbuffer_read_space(ring_) / FrameBytes(); }
    // Frames of the server's that were never handed to the recorder.
    std::uint64_t TakeLost() { return lost_.exchange(0); }

    // Until something comes, the server goes or the wait is let go.
    void Wait()
    {
        // sem_timedwait takes an absolute time on the realtime clock. The 100 ms limit matters
        // because a disconnected port posts nothing: the caller has to come round again to notice
        // it.
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 100'000'000;
        // The nanoseconds must stay below one second or the wait fails as invalid: 950,000,000 +
        // 100,000,000 becomes one second more and 50,000,000.
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1'000'000'000;
        }
        // A signal may cut the wait short. Since the deadline is absolute, trying again does not
        // lengthen it.
        while (sem_timedwait(&ready_, &until) != 0 && errno == EINTR) {}
    }
    void Wake() { sem_post(&ready_); }

    // How long ago the newest frame in the ring was captured, in the server's frames.
    std::uint64_t FramesSinceNewest() const
    {
        // Adds the time since the last process cycle to the port's own capture latency. At 48000
        // Hz, 10 ms since the cycle and a latency of 1024 frames give 480 + 1024 = 1504. The first
        // port stands for both.
        const auto cycle = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(cycleAt_.load()));
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - cycle).count();
        jack_latency_range_t range{};
        jack_port_get_latency_range(ports_[0], JackCaptureLatency, &range);
        return static_cast<std::uint64_t>(std::max(0.0, since) * rate_) + range.max;
    }

private:
    // The server's process thread: no locks, no allocation.
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* c = static_cast<JackConnection*>(self);
        // A cycle the server skipped (an xrun) is audio lost.
        const jack_nframes_t at = jack_last_frame_time(c->client_);
        // The unsigned difference read as signed survives the wrap: from 0xFFFFFFF0 to 0x10 is 32
        // frames.
        const auto skipped = static_cast<std::int32_t>(at - c->nextCycle_); // the count wraps
        // The first cycle has nothing to be compared with. A step backwards, or one of ten seconds
        // or more, is taken as a jump of the counter and not as lost audio.
        if (c->cycled_ && skipped > 0 && static_cast<std::uint32_t>(skipped) < 10 * c->rate_)
            c->lost_ += static_cast<std::uint64_t>(skipped);
        c->nextCycle_ = at + frames;
        c->cycled_ = true;
        // This array and the chunk below have room for two channels, so the connection must not be
        // given more than two ports.
        const float* in[2] = {};
        for (std::size_t ch = 0; ch < c->ports_.size(); ++ch)
            in[ch] = static_cast<const float*>(jack_port_get_buffer(c->ports_[ch], frames));
        // A cycle goes in whole or not at all, which keeps the ring on frame boundaries and the
        // channels in their places.
        if (jack_ringbuffer_write_space(c->ring_) < frames * c->FrameBytes()) {
            c->lost_ += frames; // the capture thread fell behind by the whole ring
        } else {
            // Interleaving goes through a small stack buffer, as this thread may not allocate. A
            // cycle of 1024 frames takes four rounds, one of 300 takes 256 and then 44.
            float chunk[256 * 2];
            const std::size_t channels = c->ports_.size();
            for (jack_nframes_t from = 0; from < frames; from += 256) {
                const jack_nframes_t n = std::min<jack_nframes_t>(256, frames - from);
                for (jack_nframes_t f = 0; f < n; ++f)
                    for (std::size_t ch = 0; ch < channels; ++ch)
                        chunk[f * channels + ch] = in[ch][from + f];
                jack_ringbuffer_write(c->ring_, reinterpret_cast<const char*>(chunk), n * c->FrameBytes());
            }
        }
        // An atomic cannot conveniently hold a time_point for both threads, so the clock's raw
        // tick count is stored and FramesSinceNewest rebuilds the time.
        c->cycleAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        sem_post(&c->ready_);
        return 0;
    }

    static void ShutDown(jack_status_t, const char* reason, void* self)
    {
        auto* c = static_cast<JackConnection*>(self);
        {
            std::lock_guard lock(c->mutex_);
            // An empty string means the server is still there, so a missing reason needs some text
            // in its place.
            c->shutDown_ = reason && *reason ? reason : "—";
        }
        sem_post(&c->ready_);
    }

    std::vector<std::string> sources_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    jack_ringbuffer_t* ring_ = nullptr;
    std::uint32_t rate_ = 0;
    sem_t ready_;
    std::atomic<std::uint64_t> lost_{0};
    // Starts at the construction time, so a delay asked for before the first cycle is not counted
    // from the clock's epoch.
    std::atomic<std::chrono::steady_clock::rep> cycleAt_{std::chrono::steady_clock::now().time_since_epoch().count()};
    jack_nframes_t nextCycle_ = 0; // the process thread's own
    bool cycled_ = false;
    std::mutex mutex_;
    std::string shutDown_;
};

// Turns the connection's floats into the recorder's samples. FillBuffer gathers into pcm_ until a
// buffer's worth is there, and what is left over begins the next one.
class JackFrameSource final : public FrameSource {
public:
    JackFrameSource(std::unique_ptr<JackConnection> connection, std::shared_ptr<TroubleText> trouble)
        : c_(std::move(connection)), trouble_(std::move(trouble))
    {
    }
    ~JackFrameSource() override { swr_free(&resampler_); }

    bool Live() const override { return true; }
    std::uint64_t LatencyFrames() const override { return latency_; }
    // Ends a Wait early, so that FillBuffer comes round and sees the stop request.
    void Interrupt() override { c_->Wake(); }

    // Builds the resampler, which also changes the sample format and the channel count, so it is
    // used even when the rates are equal. On failure the half-made context stays for the
    // destructor to free.
    CaptureResult StartSource() override
    {
        AVChannelLayout in{};
        av_channel_layout_default(&in, static_cast<int>(c_->Channels()));
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int r = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, FrameRate, &in, AV_SAMPLE_FMT_FLT,
                                    static_cast<int>(c_->Rate()), 0, nullptr);
        if (r >= 0 && c_->Channels() == 1) {
            // A mono station is heard at its own level on both channels.
            const double both[2] = {1.0, 1.0};
            // One gain per output channel, with a stride of 1 for the single input. It has to be
            // set before swr_init, which fixes the mix.
            r = swr_set_matrix(resampler_, both, 1);
        }
        if (r >= 0)
            r = swr_init(resampler_);
        if (r < 0) {
            trouble_->Set(TrEn("JackCaptureService", "JACK's audio cannot be converted"));
            return CaptureNoSource;
        }
        return CaptureOk;
    }

    Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) override
    {
        // Counted in samples, two to a frame: 4096 bytes at 4 bytes a frame are 1024 frames, so
        // 2048 samples.
        const std::size_t wanted = bytes / BytesPerFrame * 2;
        while (pcm_.size() < wanted) {
            // A stop or a lost source still hands out what has been converted. That is less than
            // wanted here, so it fits the buffer.
            if (StopRequested())
                return HandOut(data, pcm_.size(), FillStatus::Stopped, 0);
            if (const std::string trouble = c_->Trouble(); !trouble.empty()) {
                trouble_->Set(trouble);
                return HandOut(data, pcm_.size(), FillStatus::Gone, CaptureSourceGone);
            }
            // Losses are counted at the server's rate and reported at the recorder's: 480 frames
            // lost at 48000 Hz are 441 at 44100.
            if (const std::uint64_t lost = c_->TakeLost())
                ReportLost(lost * FrameRate / c_->Rate());
            // The semaphore may hold posts for audio already taken; such a wake finds the ring
            // empty and costs one more pass.
            if (c_->Take(floats_) == 0) {
                c_->Wait();
                continue;
            }
            Convert();
        }
        return HandOut(data, wanted, FillStatus::Full, 0);
    }

private:
    void Convert()
    {
        const int frames = static_cast<int>(floats_.size() / c_->Channels());
        // An upper bound that includes what the resampler still holds. pcm_ grows by that much and
        // is cut back below to what was really made.
        const int room = swr_get_out_samples(resampler_, frames);
        if (room <= 0)
            return;
        const std::size_t had = pcm_.size();
        pcm_.resize(had + static_cast<std::size_t>(room) * 2);
        auto* out = reinterpret_cast<std::uint8_t*>(pcm_.data() + had);
        const auto* in = reinterpret_cast<const std::uint8_t*>(floats_.data());
        const int made = swr_convert(resampler_, &out, room, &in, frames);
        // A failed conversion returns a negative count, taken as zero: pcm_ goes back to its old
        // size and this piece of audio is dropped.
        pcm_.resize(had + static_cast<std::size_t>(std::max(made, 0)) * 2);
    }

    Fill HandOut(std::uint8_t* data, std::size_t samples, FillStatus status, CaptureResult error)
    {
        // Rounds down to whole stereo frames, so left and right cannot change places in the next
        // buffer.
        samples -= samples % 2;
        std::memcpy(data, pcm_.data(), samples * sizeof(std::int16_t));
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(samples));
        // D124: what the server, the ring, the resampler and this source hold
        // captured after the buffer's last frame.
        const std::uint64_t serverFrames = c_->FramesSinceNewest() + c_->Waiting();
        // Worked out after the erase, so pcm_ counts only what stays behind. With 960 server
        // frames at 48000 Hz, 16 in the resampler and 200 samples left, the delay at 44100 is 882
        // + 16 + 100 = 998 frames.
        latency_ = serverFrames * FrameRate / c_->Rate() +
                   static_cast<std::uint64_t>(std::max<std::int64_t>(0, swr_get_delay(resampler_, FrameRate))) +
                   pcm_.size() / 2;
        return {status, static_cast<std::uint32_t>(samples * sizeof(std::int16_t)), error};
    }

    std::unique_ptr<JackConnection> c_;
    std::shared_ptr<TroubleText> trouble_;
    SwrContext* resampler_ = nullptr;
    std::vector<float> floats_;     // taken from the ring, to convert
    std::vector<std::int16_t> pcm_; // converted, not yet handed out
    std::uint64_t latency_ = 0;
};

} // namespace

JackCaptureService::JackCaptureService(std::vector<std::string> ports) : ports_(std::move(ports)) {}

JackCaptureService::~JackCaptureService() = default;

// Splits at commas after the five characters of "jack:". In "jack:a:out,b:out" the comma is at 10,
// giving "a:out" and then "b:out" from 11. Colons inside a port's name are kept.
std::vector<std::string> JackCaptureService::PortsOf(const std::string& source)
{
    std::vector<std::string> ports;
    if (source.rfind("jack:", 0) != 0)
        return ports;
    std::size_t at = 5;
    for (;;) {
        const std::size_t comma = source.find(',', at);
        ports.push_back(source.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        // One empty name, as in "jack:" or "jack:a:out,", spoils the whole list instead of being
        // skipped.
        if (ports.back().empty())
            return {};
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (ports.size() > 2)
        return {};
    return ports;
}

// Asks through a short-lived client, closed before the result is judged so that both outcomes
// release it. Open makes its own client and tests the ports again, as they may have gone since.
bool JackCaptureService::Check()
{
    std::string error;
    jack_client_t* client = OpenClient(error);
    if (!client) {
        trouble_->Set(error);
        return false;
    }
    for (const auto& port : ports_)
        if (error = PortTrouble(client, port); !error.empty())
            break;
    const std::uint32_t rate = jack_get_sample_rate(client);
    jack_client_close(client);
    if (!error.empty()) {
        trouble_->Set(error);
        return false;
    }
    description_ = Fill(TrEn("JackCaptureService", "%1 Hz"), {std::to_string(rate)});
    if (rate != FrameRate)
        description_ += Fill(TrEn("JackCaptureService", ", resampled to %1 Hz"), {std::to_string(FrameRate)});
    return true;
}

std::string JackCaptureService::DeviceName(int id)
{
    return IsOwnId(id) ? "jack:" + Joined(ports_) : std::string();
}

CaptureResult JackCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                       std::unique_ptr<CaptureDevice>& device)
{
    if (!IsOwnId(id))
        return CaptureBadDeviceId;
    if (!IsRecorderFormat(format))
        return CaptureBadFormat;
    // Once Open succeeds the process callback is running, so audio gathers in the ring before the
    // capture thread takes its first buffer.
    auto connection = std::make_unique<JackConnection>(ports_);
    std::string error;
    if (!connection->Open(error)) {
        trouble_->Set(Fill(TrEn("JackCaptureService", "cannot record JACK's ports %1: %2"), {Joined(ports_), error}));
        return CaptureNoSource;
    }
    // This must come before the move below, which gives the sink away, and before a device exists
    // that could send data ahead of the Open message.
    sink({CaptureEvent::Open, nullptr, 0, 0});
    device = std::make_unique<ThreadedCaptureDevice>(
        std::move(sink), std::make_unique<JackFrameSource>(std::move(connection), trouble_));
    return CaptureOk;
}

} // namespace kalvo
