/*
 * Records from one named source of a PulseAudio server through the asynchronous client library.
 * Open connects, starts a record stream and hands both to a frame source that a threaded capture
 * device pulls buffers from; Check makes a connection of its own just to see whether the source
 * exists. The library's callbacks do little more than wake whoever waits on the loop, and the
 * waiting code then looks at the state again. Failures are put as text into a TroubleText that the
 * service shares with its frame source.
 */
#include "capture/PulseCaptureService.h"

#include "capture/ThreadedCaptureDevice.h"
#include "capture/TroubleText.h"
#include "common/PcmFormat.h"
#include "common/Translation.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kalvo {
namespace {

// Every call into the library is made holding its loop's lock.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// A connection to the sound server, on the library's own thread, and once
// opened a record stream of one source.
class PulseConnection {
public:
    PulseConnection() : loop_(pa_threaded_mainloop_new()) {}
    ~PulseConnection()
    {
        if (!loop_)
            return;
        // The loop is stopped first, without its lock, as its thread may need that to finish; with
        // the thread gone, the stream and context can be released without locking. The stream goes
        // before the context it belongs to.
        pa_threaded_mainloop_stop(loop_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* Loop() const { return loop_; }
    pa_stream* Stream() const { return stream_; }

    bool Connect(std::string& error)
    {
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            error = TrEn("PulseCaptureService", "the sound server's library does not start");
            return false;
        }
        LoopLock lock(loop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "KalvoRec");
        if (!context_)
            return Failed(error);
        // Set before connecting, so that no change of state goes by unsignalled.
        pa_context_set_state_callback(context_, &ContextChanged, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Failed(error);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state))
                return Failed(error);
            // Gives up the lock while it waits and takes it again before it returns, so the
            // library's thread can move the state on; a wake for another reason just goes round
            // the loop.
            pa_threaded_mainloop_wait(loop_);
        }
    }

    bool HasSource(const std::string& name)
    {
        LoopLock lock(loop_);
        found_ = false;
        // The answer comes on the loop's thread: once with the source if there is one, then once
        // with a null info that ends the list, which is why SourceFound leaves found_ alone on
        // null.
        pa_operation* asked = pa_context_get_source_info_by_name(context_, name.c_str(), &SourceFound, this);
        if (!asked)
            return false;
        while (pa_operation_get_state(asked) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(asked);
        return found_;
    }

    bool Record(const std::string& source, std::string& error)
    {
        LoopLock lock(loop_);
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(FrameRate), 2};
        stream_ = pa_stream_new(context_, "KalvoRec", &sampleFormat, nullptr);
        if (!stream_)
            return Failed(error);
        pa_stream_set_state_callback(stream_, &StreamChanged, this);
        pa_stream_set_read_callback(stream_, &DataCame, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(pa_usec_to_bytes(2000000, &sampleFormat)); // as deep as ALSA's ring
        // At 44100 Hz, 100 ms is 4410 frames of 4 bytes, so 17640 bytes a fragment; the 2 seconds
        // above come to 352800.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(100000, &sampleFormat));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        // D142: tied to its source, never moved to another.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        // The two timing flags have the library keep its own estimate of the latency, so
        // FillBuffer can ask for it without a round trip to the server.
        if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0)
            return Failed(error);
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return Failed(error);
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Under the lock: whether the stream still records, and if not, why.
    bool Recording(std::string& why) const
    {
        // The stream can fail while the connection stays good, as when its source is removed, so
        // both are looked at.
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            return true;
        why = pa_strerror(pa_context_errno(context_));
        return false;
    }

private:
    bool Failed(std::string& error) const
    {
        error = context_ ? pa_strerror(pa_context_errno(context_)) : "out of memory";
        return false;
    }
    // Callbacks already run with the loop's lock held, so this takes none; the 0 means the loop
    // does not wait for the woken thread.
    static void Signal(void* self) { pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->loop_, 0); }
    static void ContextChanged(pa_context*, void* self) { Signal(self); }
    static void StreamChanged(pa_stream*, void* self) { Signal(self); }
    static void DataCame(pa_stream*, std::size_t, void* self) { Signal(self); }
    static void SourceFound(pa_context*, const pa_source_info* info, int, void* self)
    {
        if (info)
            static_cast<PulseConnection*>(self)->found_ = true;
        Signal(self);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool found_ = false;
};

class PulseFrameSource final : public FrameSource {
public:
    PulseFrameSource(std::unique_ptr<PulseConnection> connection, std::string source,
                     std::shared_ptr<TroubleText> trouble)
        : c_(std::move(connection)), source_(std::move(source)), trouble_(std::move(trouble))
    {
    }

    bool Live() const override { return true; }
    std::uint64_t LatencyFrames() const override { return latency_; }
    // A wait for data is let go, so that the capture thread sees the stop.
    void Interrupt() override
    {
        // Holding the lock keeps the signal from falling between FillBuffer's look at
        // StopRequested and its wait, where it would be lost. The stop has to be requested before
        // this is called.
        LoopLock lock(c_->Loop());
        pa_threaded_mainloop_signal(c_->Loop(), 0);
    }

    Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) override
    {
        LoopLock lock(c_->Loop());
        std::uint32_t got = 0;
        while (got < bytes) {
            if (!carry_.empty()) {
                // With 1000 bytes carried and 600 still wanted, 600 are copied and 400 stay for
                // the next call.
                const auto take = std::min<std::size_t>(carry_.size(), bytes - got);
                std::memcpy(data + got, carry_.data(), take);
                carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(take));
                got += static_cast<std::uint32_t>(take);
                continue;
            }
            if (StopRequested())
                return {FillStatus::Stopped, got, 0}; // D113: what came before the stop is kept
            std::string why;
            const void* chunk = nullptr;
            std::size_t size = 0;
            if (!c_->Recording(why) || pa_stream_peek(c_->Stream(), &chunk, &size) < 0) {
                // The reason is empty when it was the peek that failed; a dash then stands in for
                // it. Fill alone would name the return type here, hence the namespace.
                trouble_->Set(kalvo::Fill(TrEn("PulseCaptureService", "the sound server's source \"%1\" went away: %2"),
                                          {source_, why.empty() ? std::string("—") : why}));
                return {FillStatus::Gone, got, CaptureSourceGone};
            }
            if (size == 0) {
                // Nothing has come yet: DataCame, a change of state or Interrupt ends the wait,
                // and the checks above are made again. An empty peek must not be dropped.
                pa_threaded_mainloop_wait(c_->Loop());
                continue;
            }
            if (!chunk) // a hole in the stream: audio the server lost
                ReportLost(size / BytesPerFrame);
            else
                carry_.assign(static_cast<const std::uint8_t*>(chunk), static_cast<const std::uint8_t*>(chunk) + size);
            // The chunk belongs to the library until here, so it was copied first; holes have to
            // be dropped too, or the next peek would return them again.
            pa_stream_drop(c_->Stream());
        }
        // D124: what the server and this buffer hold captured after the buffer's last frame.
        pa_usec_t usec = 0;
        int negative = 0;
        latency_ = carry_.size() / BytesPerFrame;
        // With 400 bytes carried and 50000 microseconds at the server: 100 + 2205 = 2305 frames.
        // If the server's timing is not known yet, only the carried frames count.
        if (pa_stream_get_latency(c_->Stream(), &usec, &negative) == 0 && !negative)
            latency_ += usec * FrameRate / 1000000;
        return {FillStatus::Full, got, 0};
    }

private:
    std::unique_ptr<PulseConnection> c_;
    std::string source_;
    std::shared_ptr<TroubleText> trouble_;
    std::vector<std::uint8_t> carry_; // what was taken from the server and not yet handed out
    std::uint64_t latency_ = 0;
};

} // namespace

PulseCaptureService::PulseCaptureService(std::string source) : source_(std::move(source)) {}

PulseCaptureService::~PulseCaptureService() = default;

bool PulseCaptureService::Check()
{
    PulseConnection connection;
    std::string error;
    if (!connection.Connect(error)) {
        trouble_->Set(Fill(TrEn("PulseCaptureService", "the sound server for the source \"%1\" does not answer: %2"),
                           {source_, error}));
        return false;
    }
    if (!connection.HasSource(source_)) {
        trouble_->Set(Fill(TrEn("PulseCaptureService", "the sound server has no source \"%1\""), {source_}));
        return false;
    }
    return true;
}

std::string PulseCaptureService::DeviceName(int id)
{
    return IsOwnId(id) ? "pulse:" + source_ : std::string();
}

CaptureResult PulseCaptureService::Open(int id, const TWaveFormat& format, CaptureSink sink,
                                        std::unique_ptr<CaptureDevice>& device)
{
    if (!IsOwnId(id))
        return CaptureBadDeviceId;
    if (!IsRecorderFormat(format))
        return CaptureBadFormat;
    auto connection = std::make_unique<PulseConnection>();
    std::string error;
    if (!connection->Connect(error) || !connection->Record(source_, error)) {
        trouble_->Set(
            Fill(TrEn("PulseCaptureService", "cannot record the sound server's source \"%1\": %2"), {source_, error}));
        return CaptureNoSource;
    }
    // Sent only once recording has begun, and before sink is moved into the device below.
    sink({CaptureEvent::Open, nullptr, 0, 0});
    device = std::make_unique<ThreadedCaptureDevice>(
        std::move(sink), std::make_unique<PulseFrameSource>(std::move(connection), source_, trouble_));
    return CaptureOk;
}

} // namespace kalvo
