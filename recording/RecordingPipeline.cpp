#include "recording/RecordingPipeline.h"

#include "common/Translation.h"

#include "common/Decimal.h"
#include "common/FolderPath.h"

#include "recording/FileNames.h"
#include "common/PcmFormat.h"
#include "recording/SampleBlock.h"

#include <cmath>
#include <cstdlib>

namespace kalvo {

RecordingPipeline::RecordingPipeline(const RecorderSettings& settings, const Clock& clock, LogChannel& log,
                                     PipelineOutputs outputs)
    : encoder_(MakeEncoder(settings)),
      output_([this](const std::string& line) { Journal(line); }, encoder_->Frames()),
      settings_(settings),
      clock_(clock),
      log_(log),
      outputs_(std::move(outputs))
{
    output_.OnClosed = [this](const std::string& path) {
        if (outputs_.FileClosed)
            outputs_.FileClosed(path);
    };
    output_.OnDropped = [this](std::uint64_t droppedMs, std::uint64_t newerMs) { LogDropped(droppedMs, newerMs); };
    // D58: the file's head, made true for the whole file at its close.
    output_.FirstFrame = [this](std::uint64_t fileBytes, std::uint64_t audioFrames) {
        return encoder_->FileHead(fileBytes, audioFrames, streamEndsInFile_);
    };
}

RecordingPipeline::~RecordingPipeline()
{
    output_.CloseOutputFile();
    output_.WriteOwedHeads(true);
}

void RecordingPipeline::Journal(const std::string& line) const
{
    if (outputs_.Journal)
        outputs_.Journal(line);
}

bool RecordingPipeline::AudioIn1BufferFilled(void* buffer, std::int32_t& size)
{
    if (Capturing && !Capturing())
        return true;
    FollowSettings();
    const std::int64_t frames = size > 0 ? size / BytesPerFrame : 0;
    // D59, D108: the buffer's last sample was captured the source's delay before now.
    const std::uint64_t latency = SourceLatencyFrames ? SourceLatencyFrames() : 0;
    std::int64_t lastSampleMs = clock_.Read().UniversalMs() - static_cast<std::int64_t>(FramesToMs(latency));
    // D117: a buffer cut short by a loss (or a stop) is handed over only once
    // the loss is seen; its audio ran on from the buffer before without a break.
    if (frames < FrameRate && lastAudioMs_ && !pendingGap_)
        lastSampleMs = std::min(lastSampleMs, *lastAudioMs_ + static_cast<std::int64_t>(FramesToMs(frames)));
    if (pendingGap_) {
        const bool outage = pendingGap_->Level == 0;
        LogGap(lastSampleMs - static_cast<std::int64_t>(FramesToMs(static_cast<std::uint64_t>(frames))));
        // D125: the audio after a device's outage begins a file of its own, so
        // that a file's start tag places all of its audio.
        if (outage && settings_.SaveFiles && encoder_->IsOpen() && !streamStartPending_)
            SplitFile();
    }
    lastAudioMs_ = lastSampleMs;
    if (settings_.SaveFiles)
        SplitCheck(clock_.Read());

    auto* pcm = static_cast<std::int16_t*>(buffer);
    if (settings_.RemoveDc)
        panelDc_ = RemoveDcOffset(state_, pcm, frames);

    state_.ByteCount += size;
    panel1_ = ElapsedText(state_.ByteCount);
    if (outputs_.DisplayChanged)
        outputs_.DisplayChanged();

    SegmentPeaksAndSilence(state_, pcm, frames, settings_.DetectSilence, [&](std::uint64_t silent, std::int64_t at) {
        // D84: the silence ended where the sound came back, this buffer's
        // frame at, not when the buffer arrived (up to a second later).
        ReportSilence(silent, static_cast<std::uint64_t>(frames - at));
        if (silenceAlarmed_ && outputs_.SilenceOver)
            outputs_.SilenceOver(FramesToMs(silent));
        silenceAlarmed_ = false;
    });
    WatchSilence();
    UpdateHoldMarks(state_);
    if (outputs_.MeterStart)
        outputs_.MeterStart();

    if (settings_.SaveFiles) {
        if (streamStartPending_) {
            // D59: the stream's first sample is this buffer's first: a buffer's length before now,
            // and the source's own delay before that (D108); D61: read at its
            // own offset, should a clock change lie between.
            const auto back = static_cast<std::uint64_t>(frames) + latency;
            streamStart_ = clock_.At(clock_.Read().UniversalMs() - static_cast<std::int64_t>(FramesToMs(back)));
            streamStartPending_ = false;
            // Its frames run the encoder's delay and the decoder's behind its audio.
            output_.BeginStream(streamStart_, encoder_->LeadSamples(), true, clock_.Now());
        }
        if (!output_.IsOpen())
            OpenNextFile();
        EncodeStep(buffer, size);
        WriteWaitingStreams(false);
    }
    return true;
}

// D112, D117: nothing was recorded from the last audio to endMs (this
// buffer's first sample, or a stop): a capture gap ending there. Level 0 an
// outage of the device; 1 and 2 the time between two runs, the last of which
// ended cleanly or was cut off.
void RecordingPipeline::LogGap(std::int64_t endMs)
{
    const PendingGap gap = *pendingGap_;
    pendingGap_.reset();
    const std::int64_t gapMs = endMs - gap.FromMs;
    if (gapMs <= 0)
        return;
    auto event = std::make_unique<LogEvent>();
    event->Code = EventCaptureLost;
    event->Level = gap.Level;
    event->Time = clock_.At(endMs).Local;
    event->Duration = static_cast<double>(gapMs) / MsPerDay;
    log_.Post(WM_LOG_EVENT, std::move(event));
    if (gap.Level == 0)
        return; // the outage and the return are said by recording control
    const std::string seconds = DecimalText(static_cast<double>(gapMs) / 1000.0, 3);
    Journal(
        gap.Level == 1
            ? Fill(Tr("RecordingPipeline", "Между запусками не записано %1 с (прошлый запуск закончился штатно)"),
                   {seconds})
            : Fill(Tr("RecordingPipeline", "Между запусками не записано %1 с (прошлый запуск прервался)"), {seconds}));
}

void RecordingPipeline::CaptureInterrupted()
{
    // A gap between runs still open (no audio yet in this run) runs on into this one.
    if (!pendingGap_)
        pendingGap_ = PendingGap{lastAudioMs_.value_or(clock_.Read().UniversalMs()), 0};
}

void RecordingPipeline::EndCaptureGapAtStop()
{
    // A gap between runs is the next run's to log, from the same last audio.
    if (!pendingGap_ || pendingGap_->Level != 0)
        return;
    const std::int64_t now = clock_.Read().UniversalMs();
    LogGap(now);
    lastAudioMs_ = now; // accounted for up to the stop
}

// D110
void RecordingPipeline::FollowSettings()
{
    state_.SilenceThreshold = DbToAmplitude(settings_.SilenceLevelDb);
    state_.SilenceMinFrames = MsToFrames(settings_.SilenceMinMs);
    // A bitrate or mode changed and changed back between two buffers restarts nothing.
    if (encoder_->Differs(settings_))
        state_.EncoderReconfigure = true;
}

void RecordingPipeline::ReportRunningSilence()
{
    // D21: a silence still running at Stop ended with the recording.
    if (settings_.DetectSilence && state_.SilenceRunning())
        ReportSilence(state_.SilentFrames);
    state_.SilentFrames = 0;
    silenceAlarmed_ = false; // a stop ends the watch; the audio is not back
}

void RecordingPipeline::WatchSilence()
{
    // D49: the detector reports a stretch only at its end; a dead-air alarm cannot wait that long.
    if (!settings_.DetectSilence || settings_.SilenceAlarmSeconds <= 0)
        return;
    if (silenceAlarmed_) {
        // D73: again every SilenceAlarmRepeatSeconds while it lasts.
        const auto repeat = static_cast<std::uint64_t>(std::max(settings_.SilenceAlarmRepeatSeconds, 0)) * FrameRate;
        if (repeat == 0 || state_.SilentFrames < nextAlarmFrames_)
            return;
        nextAlarmFrames_ += repeat;
        if (outputs_.SilenceAlarm)
            outputs_.SilenceAlarm(FramesToMs(state_.SilentFrames));
        return;
    }
    const auto alarmFrames = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(settings_.SilenceAlarmSeconds) * FrameRate,
        static_cast<std::uint64_t>(std::max(state_.SilenceMinFrames, 0)) + 1); // one the detector will report
    if (state_.SilentFrames < alarmFrames)
        return;
    silenceAlarmed_ = true;
    nextAlarmFrames_ = alarmFrames +
                       static_cast<std::uint64_t>(std::max(settings_.SilenceAlarmRepeatSeconds, 0)) * FrameRate;
    if (outputs_.SilenceAlarm)
        outputs_.SilenceAlarm(FramesToMs(state_.SilentFrames));
}

void RecordingPipeline::LogDropped(std::uint64_t droppedMs, std::uint64_t newerMs)
{
    // D56: a gap in the day's log as a capture gap is (D31): it ends where the
    // audio still pending begins, so pages and evidence place it where it was.
    auto event = std::make_unique<LogEvent>();
    event->Code = EventCaptureLost;
    event->Level = 0;
    event->Time = clock_.Now() - static_cast<double>(newerMs) / MsPerDay;
    event->Duration = static_cast<double>(droppedMs) / MsPerDay;
    log_.Post(WM_LOG_EVENT, std::move(event));
}

void RecordingPipeline::ReportSilence(std::uint64_t frames, std::uint64_t framesSinceEnd)
{
    ++silences_;
    const std::uint64_t ms = FramesToMs(frames); // 44.1 frames a millisecond, truncated
    const int level = settings_.SilenceLevelDb;
    const TDateTime length = MsToTime(ms);
    Journal(FormatDateTimeText(clock_.Now()) + "  " +
            Fill(Tr("RecordingPipeline", "Сигнал меньше %1 dB, длина пауза %2"),
                 {std::to_string(level), LengthText(length)}));
    auto event = std::make_unique<LogEvent>();
    event->Code = EventSilence;
    event->Level = static_cast<std::uint8_t>(std::abs(level));
    event->Time = framesSinceEnd == 0 ? clock_.Now()
                                      : clock_
                                            .At(clock_.Read().UniversalMs() -
                                                std::llround(static_cast<double>(framesSinceEnd) * 1000.0 / FrameRate))
                                            .Local;
    event->Duration = length;
    log_.Post(WM_LOG_EVENT, std::move(event));
}

void RecordingPipeline::SplitCheck(const ClockReading& reading)
{
    if (settings_.EvenHours) {
        // D20: the first buffer of another date and hour splits, so an outage
        // across minute 0 does not join two hours in one file. D57: so does
        // another offset from UTC: the hour that the autumn change repeats is
        // another real hour.
        const std::int64_t hour = ToMs(reading.Local) / MsPerHour;
        if (hour != state_.SplitHourIndex || reading.UtcOffsetSeconds != state_.SplitUtcOffset) {
            SplitFile();
            state_.SplitHourIndex = hour;
            state_.SplitUtcOffset = reading.UtcOffsetSeconds;
            state_.SplitHour = static_cast<std::uint16_t>(DecodeDateTime(reading.Local).Hour);
        }
        return;
    }
    // D57: the interval grid runs on universal time, so a clock change makes
    // no file an hour longer or shorter.
    const std::int64_t now = reading.UniversalMs();
    // D18: moments compared in whole milliseconds, so that a buffer stamped at
    // the split moment splits whatever the day fractions summed to.
    std::int64_t next = ToMs(state_.NextSplitTime);
    std::int64_t interval = ToMs(state_.IntervalInForce);
    if (now >= next) {
        SplitFile();
        // A text that is no valid interval keeps the one in force.
        if (const auto edited = ParseIntervalText(settings_.Interval))
            state_.IntervalInForce = *edited;
        interval = ToMs(state_.IntervalInForce);
        // D19: on to the first moment of the grid after this buffer, so a clock
        // that jumped forward makes one split, not one file per buffer.
        next = interval > 0 ? next + ((now - next) / interval + 1) * interval : now;
    } else if (next - now > interval) {
        // D19: a clock set back by more than an interval re-seeds the grid here.
        next = now + interval;
    }
    state_.NextSplitTime = FromMs(next);
}

void RecordingPipeline::CloseOutputFile()
{
    output_.CloseOutputFile();
    state_.ByteCount = 0;
}

const std::string& RecordingPipeline::SetOutputFolder(const std::string& text)
{
    outputFolder_ = AddBackslash(text);
    return outputFolder_;
}

bool RecordingPipeline::CheckOutputFolder() const
{
    return CheckFolder(outputFolder_);
}

void RecordingPipeline::OpenNextFile(bool namedForItsAudio)
{
    // D122: a stream that waited behind another's file is named as it would have been.
    const auto due = namedForItsAudio ? output_.WaitingStreamDue() : std::nullopt;
    const std::string name = RecordingFileName(due.value_or(clock_.Now()));
    // D43: a folder removed while recording is made again; the open says any failure.
    CheckOutputFolder();
    // D59: a file that begins its stream carries when the stream's first sample was captured.
    // After an outage the file begins with older audio: the oldest pending frame's.
    std::vector<std::uint8_t> header;
    if (output_.NextFileBeginsTheStream())
        header = encoder_->FileTag(streamStart_, settings_.StationName);
    else if (const auto older = output_.PendingAudioStart())
        header = encoder_->FileTag(clock_.At(older->UniversalMs()), settings_.StationName);
    if (!output_.OpenOutputFile(outputFolder_ + name, header, outputs_.FileCreating))
        return; // said once in the journal; the next buffer tries again
    state_.ByteCount = 0;
    if (outputs_.FileOpened)
        outputs_.FileOpened(output_.Path());
    if (settings_.DeletesAnything())
        log_.PostRotate(settings_.Deletion(outputFolder_));
}

RecordingPipeline::StartResult RecordingPipeline::PrepareRecording()
{
    const auto interval = ParseIntervalText(settings_.Interval);
    if (!settings_.EvenHours && !interval)
        return StartResult::BadInterval;
    FollowSettings(); // the encoder's start below takes the settings as they are
    state_.DcOffsetLeft = state_.DcOffsetRight = 0;
    state_.DcHistoryCount = 0;
    if (!EncoderStart())
        return StartResult::EncoderFailed;
    state_.ByteCount = 0;
    // D17, D21: a recording holds none of another's audio, and its detector starts afresh.
    MemStreamWav.Clear();
    state_.SilentFrames = 0;
    const ClockReading now = clock_.Read();
    if (interval)
        state_.IntervalInForce = *interval;
    state_.NextSplitTime = FromMs(now.UniversalMs() + ToMs(state_.IntervalInForce));
    state_.SplitHour = static_cast<std::uint16_t>(DecodeDateTime(now.Local).Hour);
    state_.SplitHourIndex = ToMs(now.Local) / MsPerHour;
    state_.SplitUtcOffset = now.UtcOffsetSeconds;
    return StartResult::Started;
}

} // namespace kalvo
