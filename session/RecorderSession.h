#pragma once
// One run of the recorder: the log writer, the pipeline fed by the wave-input
// component, and recording control, behind one surface. The window and the
// runners drive it through its methods and learn what happens through its
// events, to which any number of parts subscribe (the window, a runner's
// printer, the hooks, the service notifier, the figures). Main thread only.

#include "capture/AudioIn.h"
#include "common/Clock.h"
#include "common/Listeners.h"
#include "recording/RecordingPipeline.h"
#include "session/ConsoleLines.h"
#include "session/LevelsKeeper.h"
#include "session/ClockWatch.h"
#include "session/LogThread.h"
#include "session/RecordingControl.h"
#include "session/RunNote.h"
#include "settings/Parametrs.h"

#include "common/MainThreadQueue.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kalvo {

// A clock that the audio itself drives (replay): told of every buffer's frames
// before the buffer is handled, so that the buffer's time is its own.
class FrameClock : public Clock {
public:
    virtual void FramesDelivered(std::uint64_t frames) = 0;
};

struct SessionOptions {
    std::string LogBasePath; // folder + executable name without extension
    std::chrono::milliseconds LogPeriod{1000};
    bool WaitForStartRecord = false; // replay: events only after the start record
    bool ChooseDeviceByName = true;
    FrameClock* AudioClock = nullptr; // replay's; the session's clock as well
    // D112: where the run notes how it stands, for the next run to know how
    // it ended; empty: no note (a replay, which runs beside the recorder).
    std::string RunNotePath = {};
    // D123: the system clock's state into the day's log (a live run; a replay's
    // clock is the file's).
    bool WatchClock = false;
};

// Audio lost: why ("overrun", "stalled", "gone"), how much when known (ms),
// and the device's error when it went away.
struct CaptureLoss {
    std::string Reason;
    std::uint64_t Ms = 0;
    std::string Error;
};

// What a session tells. Every event is raised on the main thread.
struct SessionEvents {
    Listeners<> BufferHandled;                        // after the pipeline handled a buffer
    Listeners<const std::string&> FileOpened;         // a new file's path
    Listeners<const std::string&> FileClosed;         // a finished file's path
    Listeners<std::uint64_t> SilenceStarted;          // a silence ran SilenceAlarmSeconds (ms so far)
    Listeners<std::uint64_t> SilenceEnded;            // such a silence ended (its whole length, ms)
    Listeners<const CaptureLoss&> CaptureLost;        // audio the capture device lost
    Listeners<std::uint64_t> CaptureBack;             // a device that went away works again after ms
    Listeners<const LoudnessChange&> LoudnessChanged; // D97: a loudness limit's alarm or its clearing
    Listeners<const std::string&> JournalLine;        // one UTF-8 line
    Listeners<const std::string&> Message;            // a message box's text
    Listeners<> DisplayChanged;                       // Panel1Text or PanelDcText changed
    Listeners<> MeterStart;                           // a buffer's peaks are ready to show
    Listeners<> MetersClear;                          // at start and stop
    Listeners<> MetersStop;                           // the meter timer, at stop
    Listeners<> SaveRequested;                        // the operator's settings are to be saved
    Listeners<> Stopped;                              // a recording ended
    Listeners<> Finishing;                            // the run is ending
    Listeners<> EndOfData;                            // a finite source delivered its last buffer
};

class RecorderSession {
public:
    using StartOutcome = RecordingControl::StartOutcome;

    RecorderSession(const Parametrs& params, const Clock& clock, CaptureService& capture, SessionOptions options);
    ~RecorderSession();
    RecorderSession(const RecorderSession&) = delete;
    RecorderSession& operator=(const RecorderSession&) = delete;

    SessionEvents Events;

    // The run. Start is the log writer, then Record; Finish is Stop, then the
    // log writer's close sequence with the exit record.
    StartOutcome Start();
    void Finish();
    // The log writer alone (the window starts it at its first activation) and its close.
    void StartLog();
    void CloseLog();
    // The record and stop buttons. DeviceFailed still leaves the session
    // recording (Stop ends it).
    StartOutcome Record();
    void Stop();
    // Capture stopped without a recording to finish.
    void StopCapture();
    // D41: after Finish, whether the run lost audio or, saving, wrote nothing;
    // said on standard error. Such a run ends with status 1.
    bool LostOrWroteNothing() const;

    // The capture component's handler of a filled buffer, given to it at construction.
    bool AudioIn1BufferFilled(void* buffer, std::int32_t& size);

    // Settings the operator changes during the run.
    void SetRecDevice(const std::string& name);
    // The output folder from the operator's text (a separator added), used
    // from the next file on; answers it. The pipeline is its one holder.
    const std::string& SetOutputFolder(const std::string& text);
    // The bitrate (kbit/s) and the mode; applied at once while recording.
    void SetEncoder(std::uint32_t bitRate, Mp3Mode mode);
    void SetDetector(bool on);
    void SetDetectorLevel(int db);
    void SetDetectorTime(int ms);
    void SetDcRemoval(bool on);
    void SetSaveMp3(bool on);
    void SetEvenHour(bool on);
    void SetInterval(const std::string& text);
    void SetDeletion(bool on);
    void SetDeletionDays(int days);
    // A deletion pass now, once the log writer runs and while deletion is on (D10).
    void RequestDeletion();

    // What the session is doing.
    const RecorderSettings& Settings() const { return settings_; }
    bool Recording() const { return control_.Recording(); }
    bool WaitingForDevice() const { return control_.WaitingForDevice(); }
    bool LogRunning() const;
    const LogKeys& Keys() const { return log_.Keys(); }
    const RecordingState& State() const { return pipeline_.State(); }
    // The meters' side of the state: the peaks they show and the cursor they move.
    const MeterReadings& Meters() const { return pipeline_.Meters(); }
    const std::string& Panel1Text() const { return pipeline_.Panel1Text(); }
    const std::string& PanelDcText() const { return pipeline_.PanelDcText(); }
    const std::string& OutputFolder() const { return pipeline_.OutputFolder(); }
    std::string CurrentFile() const;
    std::uint64_t BytesWritten() const;
    std::uint64_t SilencesReported() const { return pipeline_.SilencesReported(); }
    std::uint64_t AudioLostMs() const;
    // The capture device's last error text.
    const std::string& DeviceError() const { return audioIn1_.ErrorMessage; }
    // The last buffer's peak of a channel, dBFS (-96 for none).
    int PeakDb(int channel) const;
    // The last whole second's loudness and peaks, once one was measured.
    const std::optional<LevelSecond>& LastLevels() const { return levels_.LastSecond(); }
    TDateTime Now() const { return clock_.Now(); }

private:
    void FileClosed(const std::string& path);
    void FileCreating(const std::string& path);
    void FileOpened(const std::string& path);
    // D112: at the run's first recording, what the last run left: its open
    // file made whole and handed on, and how it ended, for the gap record.
    void TakeUpLastRun();
    void Note(bool written, const std::string& error);
    void NowPlayingSaid(const std::string& title, std::uint64_t framesAgo);

    const Clock& clock_;
    SessionOptions options_;
    MainThreadQueue mainThread_; // D107: the writers' lines come through it; they go with the session
    LogThread log_;              // before the pipeline, which posts to its channel
    RecorderSettings settings_;
    RecordingPipeline pipeline_;
    LevelsKeeper levels_; // hears the pipeline's files; fed by the buffer handler
    TAudioIn audioIn1_;
    RecordingControl control_;
    bool finished_ = false;
    std::optional<RunNote> note_;
    std::optional<ClockWatch> clockWatch_;
    bool lastRunTaken_ = false;
    std::optional<std::int64_t> lastAudioMs_; // the last run's, until this one has audio
    bool noteFailureSaid_ = false;
    std::string lastTitle_; // D140: the last title kept, so a reconnection repeats none
    bool nowPlayingFailureSaid_ = false;
};

// "dd.mm.yyyy hh:nn:ss" as a date-time; false when it is not one.
bool ParseDateTimeText(const std::string& text, TDateTime& out);
// The log keys from the settings; invalid texts are refused on standard error
// and the built-in keys are used.
LogKeys LogKeysFrom(const Parametrs& params);

} // namespace kalvo
