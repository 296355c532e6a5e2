/*
 * Passes messages between threads through a deque guarded by one mutex, with a condition variable
 * to wake the taker. The other posting calls build a LogMessage and end in the first Post. Waiting
 * and taking are separate: WaitForMessage removes nothing and does not say why it returned, so the
 * caller learns from Take whether a message is there.
 */
#include "common/LogChannel.h"

namespace kalvo {

bool LogChannel::Post(LogMessage message)
{
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock as the push, so no message can slip in after Close has
        // emptied the queue.
        if (threadId_ == 0 || closed_)
            return false; // the message, and what it owns, is freed on the way out
        queue_.push_back(std::move(message));
    }
    posted_.notify_all();
    return true;
}

bool LogChannel::Post(std::uint32_t message, std::unique_ptr<LogEvent> event, std::uintptr_t wParam,
                      std::intptr_t lParam)
{
    return Post(LogMessage{message, std::move(event), nullptr, wParam, lParam});
}

bool LogChannel::PostRotate(RotateRequest request)
{
    return Post(LogMessage{WM_ROTATE_FILES, nullptr, std::make_unique<RotateRequest>(std::move(request)), 0, 0});
}

void LogChannel::WaitForMessage(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a post made earlier is not missed, and a
    // spurious wakeup goes back to waiting.
    posted_.wait_for(lock, timeout, [this] { return !queue_.empty() || closed_; });
}

std::optional<LogMessage> LogChannel::Take()
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    LogMessage front = std::move(queue_.front());
    queue_.pop_front();
    return front;
}

void LogChannel::Publish(std::uint64_t threadId)
{
    std::lock_guard lock(mutex_);
    threadId_ = threadId;
}

std::uint64_t LogChannel::ThreadId() const
{
    std::lock_guard lock(mutex_);
    return threadId_;
}

void LogChannel::Close()
{
    // Declared outside the locked block, so the dropped messages are freed after the mutex is
    // released.
    std::deque<LogMessage> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    posted_.notify_all();
}

std::size_t LogChannel::Pending() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace kalvo
