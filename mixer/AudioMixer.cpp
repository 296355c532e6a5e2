/*
 * Keeps one mixer device open at a time and rebuilds its line tree and descriptive fields on each
 * switch. SetMixerId closes the old device, opens the new one and then builds the tree. Device
 * notifications pass through a queued call to DispatchNotification, which picks the event.
 */
#include "mixer/AudioMixer.h"

#include <QMetaObject>

namespace kalvo {

TAudioMixer::TAudioMixer(MixerService& service) : service_(service)
{
    notifyTarget_ = std::make_unique<QObject>();
    DeviceCount = service_.GetNumDevs();
    mixerId_ = -1;
    if (DeviceCount == 0)
        destinations_ = std::make_unique<TMixerDestinations>(nullptr);
    else
        SetMixerId(0);
}

TAudioMixer::~TAudioMixer()
{
    CloseMixer();
    // Destroying the target makes Qt drop the calls still queued to it, which hold this object's
    // pointer.
    notifyTarget_.reset();
}

void TAudioMixer::CloseMixer()
{
    // The tree asks nothing of the device when it goes, but goes first all the same.
    destinations_.reset();
    if (mixerId_ >= 0)
        device_.reset();
    mixerId_ = -1;
    notifying_ = false;
}

void TAudioMixer::SetMixerId(std::int32_t value)
{
    if (value < 0 || value >= DeviceCount)
        return;
    CloseMixer();
    const std::uint64_t session = ++session_;
    QObject* window = notifyTarget_.get();
    MixerSink sink = [this, window, session](std::uint32_t message, std::int32_t handle, std::int32_t id) {
        QMetaObject::invokeMethod(
            window,
            [this, session, message, handle, id] {
                // A call queued under session 1 is dropped once SetMixerId has moved session_ to
                // 2, so the old device's ids never reach the new tree's listeners.
                if (session == session_)
                    DispatchNotification(message, handle, id);
            },
            Qt::QueuedConnection);
    };
    MixerResult opened = service_.Open(value, sink, device_);
    if (opened != MixerResult::Ok)
        opened = service_.Open(value, sink, device_);
    notifying_ = opened == MixerResult::Ok;
    // After two failed tries with the sink, a device without notifications is still better than
    // none; notifying_ is already false here.
    if (opened != MixerResult::Ok)
        opened = service_.Open(value, nullptr, device_);
    if (opened != MixerResult::Ok) {
        device_.reset();
        mixerId_ = -1;
        destinations_ = std::make_unique<TMixerDestinations>(nullptr);
        return;
    }
    mixerId_ = value;
    // Cleared first, so a failed query cannot leave the previous device's values.
    caps_ = {};
    service_.GetDevCaps(value, caps_);
    Manufacturer = caps_.wMid == 1 ? "Microsoft" : std::to_string(caps_.wMid) + " = Unknown";
    DriverVersion = caps_.vDriverVersion;
    ProductId = caps_.wPid;
    ProductName = caps_.szPname.substr(0, caps_.szPname.find('\0'));
    NumberOfLine = static_cast<std::int32_t>(caps_.cDestinations);
    destinations_ = std::make_unique<TMixerDestinations>(this);
}

std::intptr_t TAudioMixer::DispatchNotification(std::uint32_t message, std::int32_t wParam, std::int32_t lParam)
{
    if (message == MM_MIXM_LINE_CHANGE) {
        if (OnLineChange)
            OnLineChange(this, wParam, lParam);
        return 0;
    }
    if (message == MM_MIXM_CONTROL_CHANGE) {
        if (OnControlChange)
            OnControlChange(this, wParam, lParam);
        return 0;
    }
    return 0; // no other message is sent
}

} // namespace kalvo
