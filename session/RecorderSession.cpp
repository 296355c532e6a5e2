#include "session/RecorderSession.h"

#include "common/PcmFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvo {

void PrintJournalLine(const std::string& line)
{
    // D28: a closed reader (a pipe, a journald restart) drops the line quietly;
    // recording goes on. SIGPIPE is ignored by the program.
    // One write a line, so lines from the hook threads never interleave.
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    if (std::fflush(stdout) != 0)
        std::clearerr(stdout);
}

namespace {

void PrintMessage(const std::string& text)
{
    std::fprintf(stderr, "kalvorec: %s\n", text.c_str());
    std::fflush(stderr);
}

using Text = std::function<void(const std::string&)>;

Text Or(const Text& given, void (*fallback)(const std::string&))
{
    return given ? given : Text(fallback);
}

// Journal lines with the date and time in front, as recording control's have.
Text Dated(Text journal, const Clock& clock)
{
    return [journal, &clock](const std::string& line) { journal(FormatDateTimeText(clock.Now()) + "  " + line); };
}

// A journal line from another thread (the log writer), handed to the main thread.
Text OnMainThread(Text journal)
{
    return [journal](const std::string& line) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [journal, line] { journal(line); }, Qt::QueuedConnection);
    };
}

} // namespace

LogKeys LogKeysFrom(const Parametrs& params)
{
    LogKeys keys = LogKeys::Defaults();
    if (params.LogKeys.empty() && params.LogMarker.empty())
        return keys;
    std::string error;
    LogKeys parsed;
    if (!LogKeys::Parse(params.LogKeys.empty() ? keys.KeysHex() : params.LogKeys,
                        params.LogMarker.empty() ? keys.MarkerHex() : params.LogMarker, parsed, error)) {
        PrintMessage("LogKeys/LogMarker refused (" + error + "); the built-in keys are used");
        return keys;
    }
    return parsed;
}

bool ParseDateTimeText(const std::string& text, TDateTime& out)
{
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0, used = 0;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &s, &used) != 6 ||
        used != static_cast<int>(text.size()))
        return false;
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    const TDateTime t = EncodeDateTime(y, mo, d, h, mi, s);
    const DateTimeParts back = DecodeDateTime(t);
    if (back.Day != d || back.Month != mo) // 31.02 and the like
        return false;
    out = t;
    return true;
}

RecorderSession::RecorderSession(const Parametrs& params, const Clock& clock, CaptureService& capture,
                                 SessionOptions options, SessionOutputs out)
    : Log(LogWriterOptions{options.LogBasePath, options.LogPeriod, LogKeysFrom(params), nullptr,
                           OnMainThread(Or(out.Journal, PrintJournalLine))},
          clock),
      // Standard output takes lines from any thread, so a hook's last words at
      // the end are not left in an event queue that no longer runs.
      Hooks(options.Hooks, out.Journal ? OnMainThread(Dated(out.Journal, clock)) : Dated(PrintJournalLine, clock)),
      Settings(ToRecorderSettings(params)),
      Pipeline(Settings, clock, Log.Channel,
               PipelineOutputs{Or(out.Journal, PrintJournalLine), out.MeterStart, out.DisplayChanged,
                               [this](const std::string& path) { FileClosed(path); },
                               [this](std::uint64_t ms) { Silence(HookEvent::SilenceStart, ms); },
                               [this](std::uint64_t ms) { Silence(HookEvent::SilenceEnd, ms); }}),
      AudioIn1(capture),
      Control(Pipeline, AudioIn1, Settings,
              ControlOutputs{Or(out.Message, PrintMessage), Or(out.Journal, PrintJournalLine), out.SaveParametrs,
                             out.MetersClear, out.MetersStop,
                             [this](const std::string& reason, std::uint64_t ms, const std::string& error) {
                                 CaptureLost(reason, ms, error);
                             },
                             [this](std::uint64_t ms) { CaptureBack(ms); }}),
      Notifier([this] { return Control.WaitingForDevice(); }, [this] { return ServiceStatus(); }),
      clock_(clock),
      options_(std::move(options))
{
    AudioIn1.SetBufferSize(BytesPerSecond);
    AudioIn1.SetFrameRate(FrameRate);
    AudioIn1.SetStereo(true);
    AudioIn1.OnBufferFilled = [this](void* buffer, std::int32_t& size) {
        const bool requeue = Pipeline.AudioIn1BufferFilled(buffer, size);
        Notifier.BufferHandled();
        UpdateFigures();
        return requeue;
    };
    Pipeline.Capturing = [this] { return AudioIn1.Capturing; };
    Control.RecDevice = params.RecDevice;
    Control.ChooseDeviceByName = options_.ChooseDeviceByName;
    SetHooks(params);
}

void RecorderSession::SetHooks(const Parametrs& params)
{
    // D50: every recording run has them: the window, --headless and --replay.
    const std::pair<HookEvent, const std::string*> commands[] = {
        {HookEvent::FileClosed, &params.OnFileClosed},   {HookEvent::SilenceStart, &params.OnSilenceStart},
        {HookEvent::SilenceEnd, &params.OnSilenceEnd},   {HookEvent::CaptureLost, &params.OnCaptureLost},
        {HookEvent::CaptureBack, &params.OnCaptureBack},
    };
    for (const auto& [event, command] : commands)
        Hooks.Set(event, *command);
}

std::map<std::string, std::string> RecorderSession::HookVariables() const
{
    const DateTimeParts t = DecodeDateTime(clock_.Now());
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return {{"KALVO_TIME", text}};
}

void RecorderSession::FileClosed(const std::string& path)
{
    ++filesWritten_;
    if (!Hooks.Has(HookEvent::FileClosed))
        return;
    auto variables = HookVariables();
    variables["KALVO_FILE"] = path;
    Hooks.Fire(HookEvent::FileClosed, std::move(variables));
}

void RecorderSession::Silence(HookEvent event, std::uint64_t ms)
{
    if (!Hooks.Has(event))
        return;
    auto variables = HookVariables();
    variables["KALVO_LENGTH_MS"] = std::to_string(ms);
    variables["KALVO_LEVEL_DB"] = std::to_string(Settings.SEdLevelDetect);
    Hooks.Fire(event, std::move(variables));
}

void RecorderSession::CaptureLost(const std::string& reason, std::uint64_t ms, const std::string& error)
{
    if (!Hooks.Has(HookEvent::CaptureLost))
        return;
    auto variables = HookVariables();
    variables["KALVO_REASON"] = reason;
    if (ms > 0)
        variables["KALVO_LENGTH_MS"] = std::to_string(ms);
    if (!error.empty())
        variables["KALVO_ERROR"] = error;
    Hooks.Fire(HookEvent::CaptureLost, std::move(variables));
}

void RecorderSession::CaptureBack(std::uint64_t ms)
{
    if (!Hooks.Has(HookEvent::CaptureBack))
        return;
    auto variables = HookVariables();
    variables["KALVO_LENGTH_MS"] = std::to_string(ms);
    Hooks.Fire(HookEvent::CaptureBack, std::move(variables));
}

std::string RecorderSession::ServiceStatus() const
{
    if (Control.WaitingForDevice())
        return "Устройство записи недоступно, новые попытки";
    if (!Control.Recording())
        return "Запись остановлена";
    const std::string file = Pipeline.Output.IsOpen() ? Pipeline.Output.Path() : std::string("нет файла");
    return "Запись: " + file + "; пик L " + std::to_string(PeakDb(0)) + " dB, R " + std::to_string(PeakDb(1)) + " dB";
}

int RecorderSession::PeakDb(int channel) const
{
    std::int32_t peak = 0;
    for (int k = 0; k < MeterSegments; ++k)
        peak = std::max(peak, Pipeline.State.SegmentPeaks[channel][k]);
    return peak > 0 ? static_cast<int>(std::lround(20 * std::log10(peak / 32768.0))) : -96;
}

void RecorderSession::UpdateFigures()
{
    RecorderSnapshot s;
    s.Recording = Control.Recording();
    s.CurrentFile = Pipeline.Output.IsOpen() ? Pipeline.Output.Path() : std::string();
    s.FilesWritten = filesWritten_;
    s.BytesWritten = Pipeline.Output.BytesWritten();
    s.Silences = Pipeline.SilencesReported();
    s.AudioLostMs = Pipeline.AudioLostMs() + Control.CaptureLostMs();
    s.PeakLeftDb = PeakDb(0);
    s.PeakRightDb = PeakDb(1);
    Figures.Update(s);
}

RecorderSession::~RecorderSession()
{
    Finish();
}

RecordingControl::StartOutcome RecorderSession::Start()
{
    Log.Start(options_.WaitForStartRecord);
    return Control.RecordBtnClick();
}

void RecorderSession::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    Notifier.Stopping();
    if (Control.Recording())
        Control.StopBtnClick();
    UpdateFigures();
    Log.Close();
}

bool RecorderSession::LostOrWroteNothing() const
{
    const std::uint64_t lost = Pipeline.AudioLostMs() + Control.CaptureLostMs();
    if (lost > 0)
        PrintMessage(std::to_string(lost) + " ms of audio were lost in this run");
    const bool nothing = Settings.ChkBoxSaveMP3 && Pipeline.Output.BytesWritten() == 0;
    if (nothing)
        PrintMessage("no audio was written to any file in this run");
    return lost > 0 || nothing;
}

} // namespace kalvo
