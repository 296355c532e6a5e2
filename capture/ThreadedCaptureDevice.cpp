/*
 * Runs a FrameSource on a thread of its own. Buffers go from AddBuffer through queue_ to Loop,
 * which has the source fill the front one and passes it to the sink as Data; Reset ends the thread
 * and returns what is still queued the same way. mutex_ guards the queue, and stop_ ends both the
 * wait for a buffer and a source that polls StopRequested.
 */
#include "capture/ThreadedCaptureDevice.h"

namespace kalvo {

bool FrameSource::StopRequested() const
{
    return device_->stop_.load();
}

void FrameSource::ReportLost(std::uint64_t frames)
{
    device_->sink_({CaptureEvent::Lost, nullptr, frames, 0});
}

void FrameSource::ReportStalled(std::uint64_t frames)
{
    device_->sink_({CaptureEvent::Stalled, nullptr, frames, 0});
}

// D108: a source that now takes its audio from elsewhere says so.
void FrameSource::ReportMoved(const std::string& where)
{
    device_->sink_({CaptureEvent::Moved, nullptr, 0, 0, 0, where});
}

void FrameSource::ReportTitle(const std::string& title, std::uint64_t framesAgo)
{
    // framesAgo counts back from this moment, so the moment goes with it.
    CaptureMessage message(CaptureEvent::Title, nullptr, 0, 0, framesAgo, title);
    message.HandedAt = std::chrono::steady_clock::now();
    device_->sink_(message);
}

ThreadedCaptureDevice::ThreadedCaptureDevice(CaptureSink sink, std::unique_ptr<FrameSource> source)
    : sink_(std::move(sink)), source_(std::move(source))
{
    // The source's reports and StopRequested go through this pointer, so none may be called before
    // it is set.
    source_->device_ = this;
}

ThreadedCaptureDevice::~ThreadedCaptureDevice()
{
    Close();
}

CaptureResult ThreadedCaptureDevice::Prepare(TWaveHeader& header)
{
    header.Flags |= HeaderPrepared;
    return CaptureOk;
}

CaptureResult ThreadedCaptureDevice::Unprepare(TWaveHeader& header)
{
    header.Flags &= ~HeaderPrepared;
    return CaptureOk;
}

CaptureResult ThreadedCaptureDevice::AddBuffer(TWaveHeader& header)
{
    if (!(header.Flags & HeaderPrepared))
        return CaptureNotPrepared;
    {
        std::lock_guard lock(mutex_);
        header.Flags = (header.Flags | HeaderInQueue) & ~HeaderDone;
        // Only the pointer is kept: the header and its data must live until the sink gets them
        // back.
        queue_.push_back(&header);
    }
    queued_.notify_one();
    return CaptureOk;
}

CaptureResult ThreadedCaptureDevice::Start()
{
    // A thread that ended by itself after End or Gone is still joinable, so a new one starts only
    // after a Reset.
    if (thread_.joinable())
        return CaptureOk;
    const CaptureResult started = source_->StartSource();
    if (started != CaptureOk)
        return started;
    // Cleared before the thread exists, or Loop would return at once after an earlier stop.
    stop_.store(false);
    thread_ = std::thread([this] { Loop(); });
    return CaptureOk;
}

void ThreadedCaptureDevice::StopThread()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that Loop cannot test the condition, miss the notify and then
        // sleep for good.
        stop_.store(true);
    }
    queued_.notify_all();
    // Lets go a source waiting in a read, which the join would otherwise wait for. The join also
    // means that Reset and Close must not be called from the capture thread.
    source_->Interrupt();
    thread_.join();
}

CaptureResult ThreadedCaptureDevice::Reset()
{
    StopThread();
    source_->StopSource();
    std::deque<TWaveHeader*> returned;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but returned without it, so that a sink calling AddBuffer does
        // not deadlock.
        returned.swap(queue_);
    }
    for (TWaveHeader* header : returned) {
        header->Flags = (header->Flags & ~HeaderInQueue) | HeaderDone;
        sink_({CaptureEvent::Data, header, 0, 0});
    }
    return CaptureOk;
}

CaptureResult ThreadedCaptureDevice::Close()
{
    if (closed_)
        return CaptureOk;
    // Buffers come back before the source is closed and before the Close event, which is sent
    // once.
    Reset();
    source_->CloseSource();
    closed_ = true;
    sink_({CaptureEvent::Close, nullptr, 0, 0});
    return CaptureOk;
}

void ThreadedCaptureDevice::Loop()
{
    for (;;) {
        TWaveHeader* header = nullptr;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stop_.load() || !queue_.empty(); });
            if (stop_.load())
                return;
            header = queue_.front(); // stays queued while it fills, so a reset returns it
        }
        // Filled without the lock, so AddBuffer does not wait for a slow source.
        const Fill fill = source_->FillBuffer(header->Data, header->BufferLength);
        if (fill.Status == FillStatus::Stopped) {
            // D113: what came before the stop goes back with the buffer at the reset.
            std::lock_guard lock(mutex_);
            header->BytesRecorded = fill.Bytes;
            return;
        }
        // Audio that came before an End or Gone is delivered ahead of that event; with no bytes
        // the buffer stays queued for Reset.
        if (fill.Bytes > 0 || fill.Status == FillStatus::Full) {
            {
                std::lock_guard lock(mutex_);
                if (stop_.load())
                    return; // Reset hands it back
                queue_.pop_front();
                header->BytesRecorded = fill.Bytes;
                header->Flags = (header->Flags & ~HeaderInQueue) | HeaderDone;
            }
            CaptureMessage data(CaptureEvent::Data, header, 0, 0, source_->LatencyFrames());
            if (source_->Live())
                data.HandedAt = std::chrono::steady_clock::now();
            sink_(data);
        }
        if (fill.Status == FillStatus::End) {
            sink_({CaptureEvent::End, nullptr, 0, 0});
            return;
        }
        if (fill.Status == FillStatus::Gone) {
            sink_({CaptureEvent::Gone, nullptr, 0, fill.Error});
            return;
        }
    }
}

} // namespace kalvo
