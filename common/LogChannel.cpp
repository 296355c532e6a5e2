#include "LogChannel.h"

namespace kalvo {

bool LogChannel::Post(std::uint32_t message, std::unique_ptr<LogEvent> event, std::uintptr_t wParam,
                      std::intptr_t lParam)
{
    std::lock_guard lock(mutex_);
    if (threadId_ == 0 || closed_)
        return false;
    queue_.push_back(LogMessage{message, std::move(event), wParam, lParam});
    return true;
}

std::optional<LogMessage> LogChannel::Peek()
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
    std::deque<LogMessage> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
}

std::size_t LogChannel::Pending() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace kalvo
