#include "session/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdlib>

namespace kalvo {

namespace {

// The status line is refreshed this often even without a watchdog.
constexpr std::chrono::milliseconds StatusPeriod{5000};

} // namespace

ServiceNotifier::ServiceNotifier(std::function<bool()> healthy, std::function<std::string()> status)
    : healthy_(std::move(healthy)), status_(std::move(status))
{
    const char* socket = std::getenv("NOTIFY_SOCKET");
    active_ = socket && *socket;
    if (!active_)
        return;
    std::chrono::milliseconds period = StatusPeriod;
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        watchdog_ = true;
        // Twice within the watchdog's time, as systemd advises.
        period = std::min(period, std::chrono::milliseconds(std::max<std::uint64_t>(usec / 2000, 1)));
    }
    timer_.setInterval(period);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
}

ServiceNotifier::~ServiceNotifier()
{
    timer_.stop();
}

void ServiceNotifier::BufferHandled()
{
    if (!active_)
        return;
    ++buffers_;
    if (!ready_) {
        ready_ = true;
        Send("READY=1\nSTATUS=" + status_());
    }
}

void ServiceNotifier::Stopping()
{
    if (!active_)
        return;
    timer_.stop();
    Send("STOPPING=1");
}

void ServiceNotifier::Tick()
{
    std::string message = "STATUS=" + status_();
    const bool waitingForDevice = healthy_ && healthy_();
    // D46: a recorder that waits for its device to come back has started as well as
    // it can; a restart would not bring the device sooner.
    if (!ready_ && waitingForDevice) {
        ready_ = true;
        message = "READY=1\n" + message;
    }
    // Before it is ready, the start timeout watches it, not the watchdog.
    if (watchdog_ && ready_ && (buffers_ > 0 || waitingForDevice))
        message = "WATCHDOG=1\n" + message;
    buffers_ = 0;
    Send(message);
}

void ServiceNotifier::Send(const std::string& text)
{
    sd_notify(0, text.c_str());
}

} // namespace kalvo
