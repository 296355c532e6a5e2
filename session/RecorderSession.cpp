/*
 * Joins the log writer, the recording pipeline, the loudness keeper, the capture component and the
 * recording control into one run, and passes their callbacks on as Events. A captured buffer
 * enters at AudioIn1BufferFilled, moves the audio clock if there is one, goes through the
 * pipeline, then the loudness meter, and ends in BufferHandled. Start opens the log and calls
 * Record, which first settles what the last run left. Finish stops the recording, notes a clean
 * end and closes the log; it takes effect once, at the latest from the destructor.
 */
#include "session/RecorderSession.h"

#include "eventlog/NowPlayingFile.h"

#include "common/Translation.h"

#include "common/Decimal.h"
#include "common/PcmFormat.h"
#include "recording/UnfinishedRecording.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvo {

LogKeys LogKeysFrom(const Parametrs& params)
{
    LogKeys keys = LogKeys::Defaults();
    if (params.LogKeys.empty() && params.LogMarker.empty())
        return keys;
    // Either text may be given alone, the other then coming from the built-in keys. Parsing fills
    // a separate object, so a refused pair leaves the built-in keys whole.
    std::string error;
    LogKeys parsed;
    if (!LogKeys::Parse(params.LogKeys.empty() ? keys.KeysHex() : params.LogKeys,
                        params.LogMarker.empty() ? keys.MarkerHex() : params.LogMarker, parsed, error)) {
        PrintMessage(
            Fill(TrEn("RecorderSession", "LogKeys/LogMarker refused (%1); the built-in keys are used"), {error}));
        return keys;
    }
    return parsed;
}

bool ParseDateTimeText(const std::string& text, TDateTime& out)
{
    // %n stores how many characters were read and does not count among the six fields. Text left
    // over is thus refused: "01.02.2024 10:00:00x" fills all six fields, but used is 19 and the
    // size is 20.
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0, used = 0;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &s, &used) != 6 ||
        used != static_cast<int>(text.size()))
        return false;
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    // How many days a month has is not tested above; encoding and decoding again does it, as a
    // real date must come back with the same day and month. The result is assigned only after
    // that, so a refused text leaves out unchanged.
    const TDateTime t = EncodeDateTime(y, mo, d, h, mi, s);
    const DateTimeParts back = DecodeDateTime(t);
    if (back.Day != d || back.Month != mo) // 31.02 and the like
        return false;
    out = t;
    return true;
}

// Members are built in the order of their declaration, which this list relies on: clock_ looks at
// the options parameter before options_ moves from it, and log_ and settings_ exist before the
// pipeline and the control that are given them.
RecorderSession::RecorderSession(const Parametrs& params, const Clock& clock, CaptureService& capture,
                                 SessionOptions options)
    : clock_(options.AudioClock ? *options.AudioClock : clock),
      options_(std::move(options)),
      // The writer's lines come from its thread and are raised on this one.
      log_(LogWriterOptions{options_.LogBasePath, options_.LogPeriod, LogKeysFrom(params), nullptr,
                            [this](const std::string& line) {
                                // The line is captured by value because the posted call runs
                                // later, on the main thread, when the writer's string may be gone.
                                mainThread_.Post([this, line] { Events.JournalLine(line); });
                            }},
           clock_),
      settings_(ToRecorderSettings(params)),
      pipeline_(settings_, clock_, log_.Channel,
                PipelineOutputs{[this](const std::string& line) { Events.JournalLine(line); },
                                [this] { Events.MeterStart(); }, [this] { Events.DisplayChanged(); },
                                [this](const std::string& path) { FileClosed(path); },
                                [this](std::uint64_t ms) { Events.SilenceStarted(ms); },
                                [this](std::uint64_t ms) { Events.SilenceEnded(ms); },
                                [this](const std::string& path) { FileOpened(path); },
                                [this](const std::string& path) { FileCreating(path); }}),
      levels_(
          options_.LogBasePath, clock_,
          [this](const std::string& line) { mainThread_.Post([this, line] { Events.JournalLine(line); }); },
          LoudnessLimitsFrom(params.LoudnessMaxLUFS, params.LoudnessMaxSeconds, params.LoudnessMinLUFS,
                             params.LoudnessMinSeconds, params.TruePeakMaxDBTP, params.TruePeakMaxSeconds),
          [this](const LoudnessChange& change) {
              // Loudness changes arrive on the buffer handler's thread, so they are raised
              // directly and need no queue.
              Events.JournalLine(FormatDateTimeText(clock_.Now()) + "  " + LoudnessChangeText(change));
              Events.LoudnessChanged(change);
          }),
      audioIn1_(capture, [this](void* buffer, std::int32_t& size) { return AudioIn1BufferFilled(buffer, size); }),
      control_(pipeline_, audioIn1_, settings_,
               ControlOutputs{[this](const std::string& text) { Events.Message(text); },
                              [this](const std::string& line) { Events.JournalLine(line); },
                              [this] { Events.SaveRequested(); }, [this] { Events.MetersClear(); },
                              [this] { Events.MetersStop(); },
                              [this](const std::string& reason, std::uint64_t ms, const std::string& error) {
                                  Events.CaptureLost(CaptureLoss{reason, ms, error});
                              },
                              [this](std::uint64_t ms) { Events.CaptureBack(ms); }})
{
    audioIn1_.SetBufferSize(BytesPerSecond);
    audioIn1_.SetFrameRate(FrameRate);
    audioIn1_.SetStereo(true);
    audioIn1_.OnEndOfData = [this] { Events.EndOfData(); };
    audioIn1_.OnNowPlaying = [this](const std::string& title, std::uint64_t framesAgo) {
        NowPlayingSaid(title, framesAgo);
    };
    // Set here and not in the initializer list because the pipeline is built before audioIn1_;
    // both are read afresh at each call.
    pipeline_.Capturing = [this] { return audioIn1_.Capturing; };
    pipeline_.SourceLatencyFrames = [this] { return audioIn1_.LatencyFrames; };
    pipeline_.SetOutputFolder(params.PathWav);
    control_.RecDevice = params.RecDevice;
    control_.ChooseDeviceByName = options_.ChooseDeviceByName;
    // The note and the clock watch stay empty unless the options ask for them, so each use tests
    // for them first.
    if (!options_.RunNotePath.empty())
        note_.emplace(options_.RunNotePath);
    if (options_.WatchClock)
        clockWatch_.emplace(log_.Channel, clock_);
}

RecorderSession::~RecorderSession()
{
    // Runs while all members still exist, as stopping raises events and posts to the log; after an
    // explicit Finish it returns at once.
    Finish();
}

// D140: a title the stream gave goes into the journal and the day's
// now-playing file, at the moment its audio was sent.
void RecorderSession::NowPlayingSaid(const std::string& title, std::uint64_t framesAgo)
{
    const std::string clean = CleanTitle(title);
    if (clean.empty() || clean == lastTitle_)
        return;
    // Remembered before the file is written, so a title whose write failed is not tried again when
    // the stream repeats it.
    lastTitle_ = clean;
    // The time is set back by the length of the audio since the title: frames worth 2,000 ms put
    // the entry two seconds before now.
    const ClockReading at = clock_.At(clock_.Read().UniversalMs() - static_cast<std::int64_t>(FramesToMs(framesAgo)));
    Events.JournalLine(FormatDateTimeText(at.Local) + "  " + NowPlayingText(clean));
    std::string error;
    // With an empty base path nothing is appended and this counts as success. A success also
    // rearms the message below, so a row of failures is told once and a later row once more.
    if (options_.LogBasePath.empty() || AppendNowPlaying(options_.LogBasePath, {at, clean}, error)) {
        nowPlayingFailureSaid_ = false;
        return;
    }
    if (!nowPlayingFailureSaid_)
        Events.JournalLine(FormatDateTimeText(clock_.Now()) + "  " +
                           Fill(Tr("RecorderSession", "Не записать, что в эфире: %1"), {error}));
    nowPlayingFailureSaid_ = true;
}

void RecorderSession::FileClosed(const std::string& path)
{
    // Comes first because it writes the loudness into the file's tag; subscribers, who may copy or
    // send the file, then get it in its final form.
    for (const std::string& line : levels_.FileClosed(path))
        Events.JournalLine(FormatDateTimeText(clock_.Now()) + "  " + line);
    // D112: handed on (a reliable hook's run is in its spool) before the note lets the file go.
    Events.FileClosed(path);
    // With no audio time known yet there is nothing to note, and the note stays as it was.
    if (note_ && pipeline_.LastAudioMs()) {
        std::string error;
        Note(note_->Between(*pipeline_.LastAudioMs(), error), error);
    }
}

void RecorderSession::FileCreating(const std::string& path)
{
    // D112: noted before the file is made, with the last audio before it, so a
    // kill at any moment leaves a file the next run finds, or none.
    if (note_) {
        // A note that cannot be written does not stop the recording; Note only tells of it.
        std::string error;
        Note(note_->FileOpen(path, pipeline_.LastAudioMs(), error), error);
    }
}

void RecorderSession::FileOpened(const std::string& path)
{
    levels_.FileOpened();
    Events.FileOpened(path);
}

// Tells of the first failure only, and nothing rearms it during the session. Callers must have
// checked note_, whose path is read here. Their error string is bound by reference, so the text
// written while the first argument is evaluated is seen here whatever the order of evaluation.
void RecorderSession::Note(bool written, const std::string& error)
{
    if (written || noteFailureSaid_)
        return;
    noteFailureSaid_ = true;
    Events.JournalLine(FormatDateTimeText(clock_.Now()) + "  " +
                       Fill(Tr("RecorderSession", "Не удаётся записать %1: %2; после сбоя открытый файл не будет "
                                                  "закончен сам"),
                            {note_->Path(), error}));
}

void RecorderSession::TakeUpLastRun()
{
    if (!note_ || lastRunTaken_)
        return;
    // Set even when no note can be read: Finish takes it as the sign that this session began to
    // record.
    lastRunTaken_ = true;
    const std::optional<LastRun> last = note_->Read();
    if (!last)
        return;
    lastAudioMs_ = last->LastAudioMs;
    if (last->OpenFile) {
        const std::string& path = *last->OpenFile;
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the name is the
        // whole path.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const FinishedRecording r = FinishUnfinishedRecording(path, *MakeEncoder(settings_));
        std::string said;
        switch (r.What) {
        case FinishedRecording::Outcome::Completed:
        case FinishedRecording::Outcome::WasWhole:
            said = Fill(
                Tr("RecorderSession", "Прошлый запуск прервался, не закрыв файл %1; файл закончен (%2 с звука)"),
                {name, DecimalText(static_cast<double>(r.AudioSamples) / FrameRate, 3)});
            break;
        case FinishedRecording::Outcome::Removed:
            said = Fill(
                Tr("RecorderSession", "Прошлый запуск прервался, не закрыв файл %1; звука в нём не было, файл удалён"),
                {name});
            break;
        case FinishedRecording::Outcome::Gone:
            said = Fill(Tr("RecorderSession", "Прошлый запуск прервался, не закрыв файл %1; файла больше нет"), {path});
            break;
        case FinishedRecording::Outcome::Refused:
            said = Fill(Tr("RecorderSession", "Прошлый запуск прервался, не закрыв файл %1; закончить его нельзя: %2"),
                        {path, r.Error});
            break;
        }
        Events.JournalLine(FormatDateTimeText(clock_.Now()) + "  " + said);
        // The end found in the file itself takes the place of the noted time, so the gap is
        // counted from the audio that was really kept.
        if (r.EndMs())
            lastAudioMs_ = r.EndMs();
        // Handed on as any closed file is; a reliable hook's spool may hold it already.
        if (r.What == FinishedRecording::Outcome::Completed || r.What == FinishedRecording::Outcome::WasWhole)
            Events.FileClosed(path);
        std::string error;
        // Written after the hand-on, so a kill before this point lets the next run find the file
        // again instead of losing its hand-on.
        if (lastAudioMs_)
            Note(note_->Between(*lastAudioMs_, error), error);
    }
    // Left to the end, because finishing the open file may have moved the last audio time; Clean
    // tells the pipeline whether the run ended in order.
    if (lastAudioMs_)
        pipeline_.SetPreviousRun({*lastAudioMs_, last->Clean});
}

bool RecorderSession::AudioIn1BufferFilled(void* buffer, std::int32_t& size)
{
    // size is in bytes: with 16-bit stereo a frame takes 4, so 176,400 bytes are 44,100 frames.
    // The clock must move before anything below reads the time.
    if (options_.AudioClock)
        options_.AudioClock->FramesDelivered(static_cast<std::uint64_t>(size) / BytesPerFrame);
    if (clockWatch_ && audioIn1_.Capturing)
        clockWatch_->Check(); // before the buffer's own records, at the run's first
    // The answer is held back until the meter has read the samples and the subscribers were told,
    // as the buffer is still in use until then.
    const bool requeue = pipeline_.AudioIn1BufferFilled(buffer, size);
    // Measured as recorded: after the pipeline took the DC offset out, in place.
    if (audioIn1_.Capturing && size > 0)
        levels_.Buffer(static_cast<const std::int16_t*>(buffer), size / BytesPerFrame, clock_.Read().UniversalMs());
    Events.BufferHandled();
    return requeue;
}

RecorderSession::StartOutcome RecorderSession::Start()
{
    // The log goes first, since recording posts its records to the channel whose thread id this
    // publishes.
    log_.Start(options_.WaitForStartRecord);
    return Record();
}

void RecorderSession::Finish()
{
    if (finished_)
        return;
    // Set before any event is raised, so a subscriber that calls Finish again from one of them
    // returns at once.
    finished_ = true;
    // Raised while the recording may still run; the last file's FileClosed and Stopped come after
    // it.
    Events.Finishing();
    if (control_.Recording())
        Stop();
    // D112: a run that recorded ends cleanly, with its last audio (or the last run's).
    const std::optional<std::int64_t> last = pipeline_.LastAudioMs() ? pipeline_.LastAudioMs() : lastAudioMs_;
    // A session that never called Record leaves the note as it found it. One that recorded but got
    // no audio writes the last run's time back, so the gap still counts from there.
    if (note_ && lastRunTaken_ && last) {
        std::string error;
        Note(note_->Stopped(*last, error), error);
    }
    // Last, because stopping the recording can still post records that the writer must take before
    // WM_QUIT.
    log_.Close();
}

void RecorderSession::StartLog()
{
    // Does not wait for the start record, whatever WaitForStartRecord says.
    log_.Start(false);
}

void RecorderSession::CloseLog()
{
    log_.Close(); // the exit record; the wait is bounded
}

RecorderSession::StartOutcome RecorderSession::Record()
{
    // Before the control starts, because the first new file is noted in the same place as the last
    // run's open file.
    TakeUpLastRun();
    return control_.Start();
}

void RecorderSession::Stop()
{
    control_.Stop();
    Events.Stopped();
}

void RecorderSession::StopCapture()
{
    // Goes past the recording control, so no Stopped event is raised.
    audioIn1_.StopNow();
}

bool RecorderSession::LostOrWroteNothing() const
{
    // Both conditions are tested and told separately, so a run may print two lines. With saving
    // off, zero bytes are expected and do not count as a failure.
    const std::uint64_t lost = AudioLostMs();
    if (lost > 0)
        PrintMessage(Fill(TrEn("RecorderSession", "%1 ms of audio were lost in this run"), {std::to_string(lost)}));
    const bool nothing = settings_.SaveFiles && pipeline_.BytesWritten() == 0;
    if (nothing)
        PrintMessage(TrEn("RecorderSession", "no audio was written to any file in this run"));
    return lost > 0 || nothing;
}

void RecorderSession::SetRecDevice(const std::string& name)
{
    control_.RecDevice = name;
}

const std::string& RecorderSession::SetOutputFolder(const std::string& text)
{
    return pipeline_.SetOutputFolder(text);
}

// D110: a setter writes its setting, which the pipeline takes up at its next buffer.
void RecorderSession::SetEncoder(std::uint32_t bitRate, Mp3Mode mode)
{
    // Both fields are set within one call on the main thread, so the buffer handler does not meet
    // the new bitrate with the old mode.
    settings_.BitRate = bitRate;
    settings_.Mode = mode;
}

void RecorderSession::SetDetector(bool on)
{
    settings_.DetectSilence = on;
}

void RecorderSession::SetDetectorLevel(int db)
{
    settings_.SilenceLevelDb = db;
}

void RecorderSession::SetDetectorTime(int ms)
{
    settings_.SilenceMinMs = ms;
}

void RecorderSession::SetDcRemoval(bool on)
{
    settings_.RemoveDc = on;
}

void RecorderSession::SetSaveMp3(bool on)
{
    settings_.SaveFiles = on;
}

void RecorderSession::SetEvenHour(bool on)
{
    settings_.EvenHours = on;
}

void RecorderSession::SetInterval(const std::string& text)
{
    settings_.Interval = text;
}

void RecorderSession::SetDeletion(bool on)
{
    settings_.DeleteOld = on;
}

void RecorderSession::SetDeletionDays(int days)
{
    settings_.DeleteAfterDays = days;
}

// SetDeletion and SetDeletionDays only store their values; a pass at once needs this call as well.
void RecorderSession::RequestDeletion()
{
    // Before the log writer runs (the settings load) nothing is posted. The
    // request carries its own copy of the folder and the count (D10).
    if (LogRunning() && settings_.DeletesAnything())
        log_.Channel.PostRotate(settings_.Deletion(pipeline_.OutputFolder()));
}

bool RecorderSession::LogRunning() const
{
    // The id is 0 until LogThread::Start publishes the worker's, so this turns true only after the
    // log was started.
    return log_.Channel.ThreadId() != 0;
}

std::string RecorderSession::CurrentFile() const
{
    // The pipeline's path counts only while a file is open; otherwise the answer is empty, which
    // the metrics take as no current file.
    return pipeline_.FileOpen() ? pipeline_.FilePath() : std::string();
}

std::uint64_t RecorderSession::BytesWritten() const
{
    return pipeline_.BytesWritten();
}

std::uint64_t RecorderSession::AudioLostMs() const
{
    // Two separate counts: what the pipeline found missing and what the control counted while
    // capture was lost.
    return pipeline_.AudioLostMs() + control_.CaptureLostMs();
}

int RecorderSession::PeakDb(int channel) const
{
    // Takes the loudest of the channel's meter segments; channel must be a valid index of
    // SegmentPeaks. Zero has no finite level in decibels and gets the floor of -96, and lround
    // takes halves away from zero, so -6.5 becomes -7.
    std::int32_t peak = 0;
    for (int k = 0; k < MeterSegments; ++k)
        peak = std::max(peak, pipeline_.State().SegmentPeaks[channel][k]);
    return peak > 0 ? static_cast<int>(std::lround(AmplitudeDb(peak))) : -96;
}

} // namespace kalvo
