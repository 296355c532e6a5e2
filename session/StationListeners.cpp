/*
 * Passes what a recorder session reports on to hook commands, the service notifier, the metrics
 * figures and the archive server process. The constructor sets the hooks up from the parameters,
 * and Attach then subscribes to the session's events. Events become environment variables for a
 * hook, while handled buffers refresh the figures, which a one-second timer hands to the archive
 * process. Handlers read the attached session directly, so whatever can run without one tests
 * Attached() first.
 */
#include "session/StationListeners.h"

#include "common/Translation.h"

#include "common/PcmFormat.h"

#include <algorithm>
#include <cstdio>
#include <sys/statvfs.h>

namespace kalvo {

// The notifier and the journal are given lambdas that hold this object and run later, possibly
// before Attach. That is why the health check tests Attached() before it touches the session, and
// ServiceStatus does the same.
StationListeners::StationListeners(const Parametrs& params, const Clock& clock, HookLines lines,
                                   HookRunner::Options hooks)
    : clock_(clock),
      Hooks(hooks, HookJournal(lines)),
      Notifier([this] { return Attached() && session_->WaitingForDevice(); }, [this] { return ServiceStatus(); }),
      station_(params.StationName),
      lines_(lines)
{
    Figures.SetStation(station_);
    // D50: every recording run has them: the window, --headless and --replay.
    const struct {
        HookEvent Event;
        const std::string& Command;
        int TimeoutSeconds;
    } commands[] = {
        {HookEvent::FileClosed, params.OnFileClosed, params.OnFileClosedTimeoutSeconds},
        {HookEvent::SilenceStart, params.OnSilenceStart, params.OnSilenceStartTimeoutSeconds},
        {HookEvent::SilenceEnd, params.OnSilenceEnd, params.OnSilenceEndTimeoutSeconds},
        {HookEvent::CaptureLost, params.OnCaptureLost, params.OnCaptureLostTimeoutSeconds},
        {HookEvent::CaptureBack, params.OnCaptureBack, params.OnCaptureBackTimeoutSeconds},
        {HookEvent::LoudnessAlarm, params.OnLoudnessAlarm, params.OnLoudnessAlarmTimeoutSeconds},
        {HookEvent::LoudnessNormal, params.OnLoudnessNormal, params.OnLoudnessNormalTimeoutSeconds},
    };
    for (const auto& c : commands) {
        // D71: its own bound or the hooks' one; a finished file's hand-over is retried until it is done.
        const int seconds = c.TimeoutSeconds >= 0 ? c.TimeoutSeconds : params.HookTimeoutSeconds;
        Hooks.Set(c.Event, c.Command, HookSetup{std::chrono::seconds(seconds), c.Event == HookEvent::FileClosed});
    }
}

HookRunner::Options StationListeners::HookOptions(const std::string& logBasePath)
{
    HookRunner::Options options;
    // D71: beside the day logs: "kalvorec hooks.spool".
    options.SpoolPath = logBasePath + " hooks.spool";
    return options;
}

HookRunner::Journal StationListeners::HookJournal(HookLines lines)
{
    // Printed lines go out on the thread that calls the journal; the others are posted through
    // mainThread_ to reach the session's events.
    if (lines == HookLines::Printed)
        return [this](const std::string& line) { PrintJournalLine(FormatDateTimeText(clock_.Now()) + "  " + line); };
    return [this](const std::string& line) {
        // Dated before posting, so that the line carries the time it was made, not the time it was
        // delivered. Attachment is tested only on delivery, since it may have changed meanwhile;
        // with no session the line is dropped.
        const std::string dated = FormatDateTimeText(clock_.Now()) + "  " + line;
        mainThread_.Post([this, dated] {
            if (Attached())
                session_->Events.JournalLine(dated);
        });
    };
}

void StationListeners::Attach(RecorderSession& session)
{
    // Held by pointer and not owned, so the session must stay alive while attached. It is set
    // before the subscriptions because every handler below relies on it.
    session_ = &session;
    SessionEvents& e = session.Events;
    plain_.push_back(e.BufferHandled.Add([this] {
        Notifier.BufferHandled();
        UpdateFigures();
    }));
    // No buffer follows a stop, so without this the figures would go on showing the state at the
    // last buffer.
    plain_.push_back(e.Stopped.Add([this] { UpdateFigures(); }));
    plain_.push_back(e.Finishing.Add([this] { Notifier.Stopping(); }));
    lengths_.push_back(e.SilenceStarted.Add([this](std::uint64_t ms) { Silence(HookEvent::SilenceStart, ms); }));
    lengths_.push_back(e.SilenceEnded.Add([this](std::uint64_t ms) { Silence(HookEvent::SilenceEnd, ms); }));
    lengths_.push_back(e.CaptureBack.Add([this](std::uint64_t ms) { CaptureBack(ms); }));
    fileClosed_ = e.FileClosed.Add([this](const std::string& path) { FileClosed(path); });
    captureLost_ = e.CaptureLost.Add([this](const CaptureLoss& loss) { CaptureLost(loss); });
    loudness_ = e.LoudnessChanged.Add([this](const LoudnessChange& change) { LoudnessChanged(change); });
}

// The variables common to all hooks; each handler adds its own and moves the map into Fire. The
// time has no zone, as in 2024-05-01T09:07:03, and needs a session attached.
std::map<std::string, std::string> StationListeners::HookVariables() const
{
    const DateTimeParts t = DecodeDateTime(session_->Now());
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return {{"KALVO_TIME", text}, {"KALVO_STATION", station_}}; // D62
}

void StationListeners::FileClosed(const std::string& path)
{
    // Counted before the hook test, so that the figures are right even when no command is set.
    ++filesWritten_;
    if (!Hooks.Has(HookEvent::FileClosed))
        return;
    auto variables = HookVariables();
    variables["KALVO_FILE"] = path;
    Hooks.Fire(HookEvent::FileClosed, std::move(variables));
}

void StationListeners::Silence(HookEvent event, std::uint64_t ms)
{
    if (!Hooks.Has(event))
        return;
    auto variables = HookVariables();
    variables["KALVO_LENGTH_MS"] = std::to_string(ms);
    // The level from the settings, not a measured one.
    variables["KALVO_LEVEL_DB"] = std::to_string(session_->Settings().SilenceLevelDb);
    Hooks.Fire(event, std::move(variables));
}

void StationListeners::CaptureLost(const CaptureLoss& loss)
{
    if (!Hooks.Has(HookEvent::CaptureLost))
        return;
    auto variables = HookVariables();
    variables["KALVO_REASON"] = loss.Reason;
    // A loss of 0 ms has no known length, as when RecordingControl reports a device "gone". The
    // variable is then left out, so a hook must not count on finding it; KALVO_ERROR is likewise
    // set only when there is an error text.
    if (loss.Ms > 0)
        variables["KALVO_LENGTH_MS"] = std::to_string(loss.Ms);
    if (!loss.Error.empty())
        variables["KALVO_ERROR"] = loss.Error;
    Hooks.Fire(HookEvent::CaptureLost, std::move(variables));
}

void StationListeners::CaptureBack(std::uint64_t ms)
{
    if (!Hooks.Has(HookEvent::CaptureBack))
        return;
    auto variables = HookVariables();
    variables["KALVO_LENGTH_MS"] = std::to_string(ms);
    Hooks.Fire(HookEvent::CaptureBack, std::move(variables));
}

// D97: the limit, the value that decided and the last second's measures.
void StationListeners::LoudnessChanged(const LoudnessChange& change)
{
    const HookEvent event = change.Alarm ? HookEvent::LoudnessAlarm : HookEvent::LoudnessNormal;
    if (!Hooks.Has(event))
        return;
    auto variables = HookVariables();
    variables["KALVO_ALARM"] = LoudnessLimitName(change.Limit.Kind);
    variables["KALVO_LIMIT"] = DecibelText(change.Limit.Level);
    variables["KALVO_SECONDS"] = std::to_string(change.Limit.Seconds);
    variables["KALVO_VALUE"] = DecibelText(change.Value);
    variables["KALVO_MOMENTARY_LUFS"] = DecibelText(change.Second.Momentary);
    variables["KALVO_SHORTTERM_LUFS"] = DecibelText(change.Second.ShortTerm);
    // The louder of the two channels: -3.0 and -0.5 give -0.5.
    variables["KALVO_TRUE_PEAK_DBTP"] = DecibelText(std::max(change.Second.TruePeak[0], change.Second.TruePeak[1]));
    Hooks.Fire(event, std::move(variables));
}

std::string StationListeners::ServiceStatus() const
{
    if (!Attached())
        return Tr("StationListeners", "Запись остановлена");
    // RecordingControl stays recording while it retries a lost device, so without this test the
    // status would still claim a recording in progress.
    if (session_->WaitingForDevice())
        return Tr("StationListeners", "Устройство записи недоступно, новые попытки");
    if (!session_->Recording())
        return Tr("StationListeners", "Запись остановлена");
    const std::string current = session_->CurrentFile();
    const std::string file = current.empty() ? Tr("StationListeners", "нет файла") : current;
    return Fill(Tr("StationListeners", "Запись: %1; пик L %2 dB, R %3 dB"),
                {file, std::to_string(session_->PeakDb(0)), std::to_string(session_->PeakDb(1))});
}

void StationListeners::ServeArchive(std::string program, std::vector<std::string> arguments,
                                    std::vector<std::string> environment)
{
    archive_ = std::make_unique<ArchiveServerProcess>(std::move(program), std::move(arguments), std::move(environment),
                                                      HookJournal(lines_));
    // May be called before Attach: the ticks then do nothing until a session is there. The process
    // object must exist first, since TellArchive returns at once without it; the direct call below
    // spares it a second's wait for its first tick.
    QObject::connect(&archiveTicks_, &QTimer::timeout, &archiveTicks_, [this] { TellArchive(); });
    archiveTicks_.start(1000);
    TellArchive();
}

void StationListeners::TellArchive()
{
    if (!Attached() || !archive_)
        return;
    if (!session_->Recording())
        UpdateFigures(); // no buffers to refresh them
    archive_->Tick(session_->OutputFolder(), Figures.MetricsText());
}

// Builds a whole new snapshot each time, on a buffer, on a stop or on an archive tick while not
// recording. The session must be attached; TellArchive tests that before calling.
void StationListeners::UpdateFigures()
{
    RecorderSnapshot s;
    s.Recording = session_->Recording();
    s.CurrentFile = session_->CurrentFile();
    s.FilesWritten = filesWritten_;
    s.BytesWritten = session_->BytesWritten();
    s.Silences = session_->SilencesReported();
    s.AudioLostMs = session_->AudioLostMs();
    s.PeakLeftDb = session_->PeakDb(0);
    s.PeakRightDb = session_->PeakDb(1);
    const RecordingState& state = session_->State();
    // With detection off or no silence running, SilenceMs keeps the snapshot's default.
    if (session_->Settings().DetectSilence && state.SilenceRunning())
        s.SilenceMs = FramesToMs(state.SilentFrames);
    // Once a second at most: a buffer's worth.
    const auto now = std::chrono::steady_clock::now();
    // The steady clock keeps this pace even if the system time is changed. With buffers at 0, 400
    // and 1100 ms after a check falls due, the disk is asked at 0 and 1100, and the one at 400
    // reuses the stored answer.
    if (now - freeCheckedAt_ >= std::chrono::seconds(1)) {
        freeCheckedAt_ = now;
        struct statvfs fs {};
        freeKnown_ = ::statvfs(session_->OutputFolder().c_str(), &fs) == 0;
        // Widened before multiplying, as 2,000,000 blocks of 4096 bytes make 8,192,000,000, too
        // much for 32 bits. A failed call gives 0 with freeKnown_ false, which tells it apart from
        // a full disk.
        freeBytes_ = freeKnown_ ? static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize : 0;
    }
    s.FreeBytes = freeBytes_;
    s.FreeBytesKnown = freeKnown_;
    s.Levels = session_->LastLevels();
    Figures.Update(s);
}

} // namespace kalvo
