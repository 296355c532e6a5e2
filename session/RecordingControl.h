#pragma once
// Starting and stopping a recording: the record and stop handlers less their
// widgets, the device chosen by name, and the journal lines of lost audio and
// of a capture device that went away and came back. Main thread only.

#include "capture/AudioIn.h"
#include "recording/RecordingPipeline.h"

#include <QTimer>

#include <chrono>

#include <functional>
#include <string>

namespace kalvo {

struct ControlOutputs {
    std::function<void(const std::string&)> Message; // a message box's text
    std::function<void(const std::string&)> Journal;
    std::function<void()> SaveParametrs;
    std::function<void()> MetersClear; // at start and stop
    std::function<void()> MetersStop;  // the meter timer, at stop
    // Audio lost: why ("overrun", "stalled", "gone"), how much when known (ms),
    // and the device's error when it went away.
    std::function<void(const std::string& reason, std::uint64_t ms, const std::string& error)> CaptureLost{};
    // A device that went away works again after ms.
    std::function<void(std::uint64_t ms)> CaptureBack{};
};

// D68: a device that went away is tried again every QuickMs while the outage
// is younger than QuickForMs (a restarted sound server is back within
// seconds, and a slow retry made a 1 s outage a 6 s gap), then at delays that
// double up to MostMs.
struct RetrySchedule {
    int QuickMs = 500;
    std::int64_t QuickForMs = 30000;
    int MostMs = 5000;
};
// The delay before the next attempt, after one that failed sinceLossMs into
// the outage, previousMs after the one before.
int NextRetryDelayMs(const RetrySchedule& schedule, std::int64_t sinceLossMs, int previousMs);

class RecordingControl {
public:
    enum class StartOutcome { Started, BadFolder, BadInterval, BadEncoderSettings, EncoderFailed, DeviceFailed };
    // Whether a refusal is the settings' fault (the operator must change them).
    static bool SettingsRefused(StartOutcome outcome);

    RecordingControl(RecordingPipeline& pipeline, TAudioIn& audioIn, RecorderSettings& settings,
                     ControlOutputs outputs);

    // A recording starts: the folder, the interval and the encoder checked,
    // capture opened. DeviceFailed still leaves the control recording (Stop ends it).
    StartOutcome Start();
    // Stop: capture stopped, the encode step waited for, the encoder's
    // tail written into the open file, which is closed.
    void Stop();

    bool Recording() const { return recording_; }
    // A device that went away is being tried again.
    bool WaitingForDevice() const { return retryTimer_.isActive(); }
    // Audio the capture device lost so far (overruns, stalls, outages), in ms.
    std::uint64_t CaptureLostMs() const { return captureLostMs_; }
    // The device name chosen in the window (RecDevice); empty chooses the default.
    std::string RecDevice;
    // When false the capture device is the default one whatever RecDevice says
    // (an explicitly named input).
    bool ChooseDeviceByName = true;
    // How long to wait before opening a device that went away again (D42, D68).
    RetrySchedule Retries;

private:
    void ChooseDevice();
    void DeviceLost(const std::string& error);
    void Retry();
    void WaitForEncodeStep();
    // A journal line with the date and time in front, as the silence lines have.
    void Say(const std::string& text);
    void LogCapture(std::uint8_t code, std::uint64_t lostMs);

    RecordingPipeline& pipeline_;
    TAudioIn& audioIn_;
    RecorderSettings& settings_;
    ControlOutputs outputs_;
    QTimer retryTimer_;
    bool recording_ = false;
    bool retrySaid_ = false;
    TDateTime lostAt_ = 0; // when the device went away
    std::chrono::steady_clock::time_point lostSteady_;
    int retryDelayMs_ = 0;
    std::string unmatchedSaid_; // the RecDevice that matched no device, said once
    std::uint64_t captureLostMs_ = 0;
};

} // namespace kalvo
