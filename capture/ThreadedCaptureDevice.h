#pragma once
// A capture device whose buffers are filled by a thread of its own: the base of
// the ALSA, WAV-file and tone backends. The main thread queues, starts, resets
// and closes; the capture thread fills the oldest queued buffer and hands it
// back through the sink. The thread never touches anything but the queued
// buffers and the sink.

#include "CaptureService.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kalvo {

class ThreadedCaptureDevice : public CaptureDevice {
public:
    explicit ThreadedCaptureDevice(CaptureSink sink);
    ~ThreadedCaptureDevice() override; // subclasses call Close() in their own destructor

    CaptureResult Prepare(TWaveHeader& header) override;
    CaptureResult AddBuffer(TWaveHeader& header) override;
    CaptureResult Start() override;
    CaptureResult Reset() override;
    CaptureResult Unprepare(TWaveHeader& header) override;
    CaptureResult Close() override;

protected:
    enum class FillStatus { Full, End, Gone, Stopped };
    struct Fill {
        FillStatus Status = FillStatus::Full;
        std::uint32_t Bytes = 0;
        CaptureResult Error = 0;
    };

    // Capture thread: fills up to bytes; a short fill with End is a source's last.
    virtual Fill FillBuffer(std::uint8_t* data, std::uint32_t bytes) = 0;
    // Main thread, in Start before the thread runs; a failure stops the start.
    virtual CaptureResult StartSource() { return CaptureOk; }
    // Main thread, after the thread has ended.
    virtual void StopSource() {}
    virtual void CloseSource() {}

    bool StopRequested() const { return stop_.load(); }
    void ReportLost(std::uint64_t frames) { sink_({CaptureEvent::Lost, nullptr, frames, 0}); }
    void ReportStalled(std::uint64_t frames) { sink_({CaptureEvent::Stalled, nullptr, frames, 0}); }

private:
    void Loop();
    void StopThread();

    CaptureSink sink_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<TWaveHeader*> queue_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool closed_ = false;
};

} // namespace kalvo
