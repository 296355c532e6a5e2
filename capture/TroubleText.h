#pragma once
// What a capture service and its capture thread say of the last failure: set
// on the capture thread before the Gone message, read on the main thread.

#include <mutex>
#include <string>

namespace kalvo {

class TroubleText {
public:
    void Set(std::string text)
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    std::string Get() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

} // namespace kalvo
