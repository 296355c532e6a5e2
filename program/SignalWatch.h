#pragma once
// SIGINT, SIGTERM and SIGHUP turned into a call on the main thread's event loop.

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace kalvo {

class SignalWatch {
public:
    // onSignal runs on the main thread once per signal that arrives.
    explicit SignalWatch(std::function<void()> onSignal);
    ~SignalWatch();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onSignal_;
};

} // namespace kalvo
