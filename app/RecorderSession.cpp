/*
 * Joins the log writer's thread, the pipeline, the capture service and the recording control into
 * one session. Captured buffers go to the pipeline, which shares the log's channel, while the
 * control starts and stops the recording. The log is started before the recording and closed after
 * it, so the writer is there for the whole run.
 */
#include "RecorderSession.h"

#include "PcmFormat.h"

#include <QCoreApplication>

#include <cstdio>

namespace kalvo {

void PrintJournalLine(const std::string& line)
{
    // D28: a closed reader (a pipe, a journald restart) drops the line quietly;
    // recording goes on. SIGPIPE is ignored by the program.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // The stream's error flag stays set until cleared.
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
    // Calling an empty std::function throws, so each text output gets a fallback here.
    return given ? given : Text(fallback);
}

// A journal line from another thread (the log writer), handed to the main thread.
Text OnMainThread(Text journal)
{
    // The function and the line are captured by value, because the queued call runs later, when
    // the main thread next handles events.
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
    // Either setting may be given alone; the built-in value fills in for the other. Parsing goes
    // into a separate object, so a refusal leaves the defaults in keys intact.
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
    // %n stores how many characters were read and is not counted among the 6 fields. "01.02.2024
    // 10:00:00x" fills all six, but 19 of its 20 characters are used, so it is refused.
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &s, &used) != 6 ||
        used != static_cast<int>(text.size()))
        return false;
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    const TDateTime t = EncodeDateTime(y, mo, d, h, mi, s);
    const DateTimeParts back = DecodeDateTime(t);
    if (back.Day != d || back.Month != mo) // 31.02 and the like
        return false;
    // Written only on success; a refused text leaves the caller's value as it was.
    out = t;
    return true;
}

// Members are initialised in the order of their declaration, not of this list: options_ has to
// come after Log, which reads options before the move empties it.
RecorderSession::RecorderSession(const Parametrs& params, const Clock& clock, CaptureService& capture,
                                 SessionOptions options, SessionOutputs out)
    : Log(LogWriterOptions{options.LogBasePath, options.LogPeriod, LogKeysFrom(params), nullptr,
                           OnMainThread(Or(out.Journal, PrintJournalLine))},
          clock),
      Settings(ToRecorderSettings(params)),
      Pipeline(Settings, clock, Log.Channel,
               PipelineOutputs{Or(out.Journal, PrintJournalLine), out.MeterStart, out.DisplayChanged}),
      AudioIn1(capture),
      Control(Pipeline, AudioIn1, Settings,
              ControlOutputs{Or(out.Message, PrintMessage), Or(out.Journal, PrintJournalLine), out.SaveParametrs,
                             out.MetersClear, out.MetersStop}),
      options_(std::move(options))
{
    AudioIn1.SetBufferSize(BytesPerSecond);
    AudioIn1.SetFrameRate(FrameRate);
    AudioIn1.SetStereo(true);
    // This callback and the one below hold the session's address, so the session must not move
    // while they are in use.
    AudioIn1.OnBufferFilled = [this](void* buffer, std::int32_t& size) {
        return Pipeline.AudioIn1BufferFilled(buffer, size);
    };
    Pipeline.Capturing = [this] { return AudioIn1.Capturing; };
    Control.RecDevice = params.RecDevice;
    Control.ChooseDeviceByName = options_.ChooseDeviceByName;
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
    // Set before the work, so the destructor's call after an explicit Finish does nothing.
    finished_ = true;
    // Recording stops first, so whatever stopping sends to the log's channel is queued ahead of
    // WM_QUIT.
    if (Control.Recording())
        Control.StopBtnClick();
    Log.Close();
}

bool RecorderSession::LostOrWroteNothing() const
{
    const std::uint64_t lost = Pipeline.AudioLostMs() + Control.CaptureLostMs();
    if (lost > 0)
        PrintMessage(std::to_string(lost) + " ms of audio were lost in this run");
    // With MP3 saving off, zero bytes are expected and do not count as a failure.
    const bool nothing = Settings.ChkBoxSaveMP3 && Pipeline.Output.BytesWritten() == 0;
    if (nothing)
        PrintMessage("no audio was written to any file in this run");
    return lost > 0 || nothing;
}

} // namespace kalvo
