#pragma once
// A capture device whose buffers are filled by a thread of its own from a
// frame source: the ALSA device, a WAV file or a tone. The main thread queues, starts, resets
// and closes; the capture thread fills the oldest queued buffer and hands it
// back through the sink. The thread never touches anything but the queued
// buffers and the sink.

#include "capture/CaptureService.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kalvo {

class ThreadedCaptureDevice;

// What a threaded device captures from. FillBuffer runs on the capture thread,
// the rest on the main thread. The device owns its source, so the capture
// thread has always ended before a source is destroyed.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    enum class FillStatus { Full, End, Gone, Stopped };
    struct Fill {
        FillStatus Status = FillStatus::Full;
        std::uint32_t Bytes = 0;
        CaptureResult Error = 0;
    };

    // Fills up to bytes; a short fill with End is a source's last.
    virtual Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) = 0;
    // Before the thread runs; a failure stops the start.
    virtual CaptureResult StartSource() { return CaptureOk; }
    // On the main thread, as the capture thread is asked to end: a source
    // waiting in a read gives it up (D75).
    virtual void Interrupt() {}
    // After the thread has ended.
    virtual void StopSource() {}
    virtual void CloseSource() {}
    // D108, on the capture thread after a fill: the frames the source holds
    // back before they reach a buffer (a device's queue, a stream's buffer, a
    // decoder's delay), so that the buffer is placed in time where its audio
    // was captured. None unless a source knows better.
    virtual std::uint64_t LatencyFrames() const { return 0; }
    // D124: its audio is captured as the clock runs (a device), so the time a
    // buffer waits after its hand-over is part of its delay.
    virtual bool Live() const { return false; }

protected:
    // The one way a source says what befell its audio, from the capture
    // thread: frames lost (an overrun, a packet that never came), frames that
    // did not come for a while before the audio went on, and (D108) audio that
    // now comes from elsewhere. A source that is gone answers Gone from
    // FillBuffer; one that ran out answers End.
    bool StopRequested() const;
    void ReportLost(std::uint64_t frames);
    void ReportStalled(std::uint64_t frames);
    void ReportMoved(const std::string& where);
    // D140: what is on air from the audio that came framesAgo frames before now.
    void ReportTitle(const std::string& title, std::uint64_t framesAgo);

private:
    friend class ThreadedCaptureDevice;
    ThreadedCaptureDevice* device_ = nullptr;
};

class ThreadedCaptureDevice final : public CaptureDevice {
public:
    ThreadedCaptureDevice(CaptureSink sink, std::unique_ptr<FrameSource> source);
    ~ThreadedCaptureDevice() override; // closes: the thread ends before the source goes

    CaptureResult Prepare(TWaveHeader& header) override;
    CaptureResult AddBuffer(TWaveHeader& header) override;
    CaptureResult Start() override;
    CaptureResult Reset() override;
    CaptureResult Unprepare(TWaveHeader& header) override;
    CaptureResult Close() override;

private:
    friend class FrameSource;
    using FillStatus = FrameSource::FillStatus;
    using Fill = FrameSource::Fill;

    void Loop();
    void StopThread();

    CaptureSink sink_;
    std::unique_ptr<FrameSource> source_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<TWaveHeader*> queue_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool closed_ = false;
};

} // namespace kalvo
