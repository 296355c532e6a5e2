#pragma once
// One run of the recorder without a window: the stored settings, the log
// writer, the pipeline fed by the wave-input component, recording control, and
// the shutdown order (Stop, then the log writer's close sequence). Journal
// lines go to standard output, message texts to standard error. Main thread only.

#include "capture/AudioIn.h"
#include "common/Clock.h"
#include "session/EventHooks.h"
#include "session/LogThread.h"
#include "settings/Parametrs.h"
#include "session/RecordingControl.h"
#include "session/RecorderFigures.h"
#include "recording/RecordingPipeline.h"
#include "session/ServiceNotifier.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kalvo {

// Where a session's texts and display changes go. Empty members print: journal
// lines on standard output, messages on standard error, the rest is dropped.
struct SessionOutputs {
    std::function<void(const std::string&)> Message;
    std::function<void(const std::string&)> Journal;
    std::function<void()> SaveParametrs;
    std::function<void()> MeterStart;     // a buffer's peaks are ready to show
    std::function<void()> MetersClear;    // at start and stop
    std::function<void()> MetersStop;     // the meter timer, at stop
    std::function<void()> DisplayChanged; // Panel1 or Panel_DC text changed
};

struct SessionOptions {
    std::string LogBasePath; // folder + executable name without extension
    std::chrono::milliseconds LogPeriod{1000};
    bool WaitForStartRecord = false; // replay: events only after the start record
    bool ChooseDeviceByName = true;
    HookRunner::Options Hooks{};
};

class RecorderSession {
public:
    RecorderSession(const Parametrs& params, const Clock& clock, CaptureService& capture, SessionOptions options,
                    SessionOutputs outputs = {});
    ~RecorderSession();

    // Start-up: the log writer, then the record button. Answers the outcome.
    RecordingControl::StartOutcome Start();
    // Stop, then the close sequence with the exit record.
    void Finish();
    // D41: after Finish, whether the run lost audio or, saving, wrote nothing;
    // said on standard error. Such a run ends with status 1.
    bool LostOrWroteNothing() const;

    LogThread Log; // first in, last out: the pipeline posts to its channel
    // Before the pipeline, so a file closed at the end still reaches its hook;
    // waits for the hooks still running when the session goes.
    HookRunner Hooks;
    RecorderSettings Settings;
    RecordingPipeline Pipeline;
    TAudioIn AudioIn1;
    RecordingControl Control;
    ServiceNotifier Notifier;
    // For /metrics: refreshed on the main thread, read by the archive server's.
    RecorderFigures Figures;

private:
    void SetHooks(const Parametrs& params);
    void FileClosed(const std::string& path);
    void Silence(HookEvent event, std::uint64_t ms);
    void CaptureLost(const std::string& reason, std::uint64_t ms, const std::string& error);
    void CaptureBack(std::uint64_t ms);
    std::string ServiceStatus() const;
    int PeakDb(int channel) const;
    void UpdateFigures();
    std::map<std::string, std::string> HookVariables() const;

    const Clock& clock_;
    SessionOptions options_;
    bool finished_ = false;
    std::uint64_t filesWritten_ = 0;
};

// "dd.mm.yyyy hh:nn:ss" as a date-time; false when it is not one.
bool ParseDateTimeText(const std::string& text, TDateTime& out);
// The log keys from the settings; invalid texts are refused on standard error
// and the built-in keys are used.
LogKeys LogKeysFrom(const Parametrs& params);
// A journal line on standard output, flushed at once.
void PrintJournalLine(const std::string& line);

} // namespace kalvo
