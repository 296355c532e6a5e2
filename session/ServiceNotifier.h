#pragma once
// What a service manager is told (systemd's notify protocol): ready once the
// first buffer has been handled; a watchdog ping, from the main thread, only
// while buffers keep arriving (or a device that went away is being tried
// again), so that a capture that hangs without an error gets the recorder
// restarted; and a status line. Without NOTIFY_SOCKET it does nothing. Main
// thread only.

#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace kalvo {

class ServiceNotifier {
public:
    // healthy: whether the recorder is doing its job though no buffer came
    // (a lost device waiting for its retry); status: the status line.
    ServiceNotifier(std::function<bool()> healthy, std::function<std::string()> status);
    ~ServiceNotifier();
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;

    bool Active() const { return active_; }
    // After each buffer the pipeline handled.
    void BufferHandled();
    // At the end of the run.
    void Stopping();

private:
    void Tick();
    void Send(const std::string& text);

    std::function<bool()> healthy_;
    std::function<std::string()> status_;
    QTimer timer_;
    bool active_ = false;
    bool watchdog_ = false;
    bool ready_ = false;
    std::uint64_t buffers_ = 0; // since the last tick
};

} // namespace kalvo
