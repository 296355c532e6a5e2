#pragma once
// The recording pipeline: the buffer handler AudioIn1BufferFilled with the
// split check, the sample steps, file opening and the encode step, plus the
// encoder's start, restart and finish. Main thread only; the one hand-over to
// another thread is the log channel.

#include "common/Clock.h"
#include "common/PcmFormat.h"
#include "common/LogChannel.h"
#include "recording/MemStream.h"
#include "recording/AudioEncoder.h"
#include "recording/OutputFile.h"
#include "recording/RecorderSettings.h"
#include "recording/RecordingState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

namespace test {
class PipelineAccess; // the tests' way to the parts below
}

struct PipelineOutputs {
    std::function<void(const std::string&)> Journal;      // one UTF-8 line per call
    std::function<void()> MeterStart;                     // the level meter timer is to run
    std::function<void()> DisplayChanged;                 // PanelDcText or Panel1Text changed
    std::function<void(const std::string&)> FileClosed{}; // a finished file's path
    // A silence the detector sees has run SilenceAlarmSeconds (ms so far), and
    // such a silence has ended (its whole length in ms).
    std::function<void(std::uint64_t)> SilenceAlarm{};
    std::function<void(std::uint64_t)> SilenceOver{};
    std::function<void(const std::string&)> FileOpened{}; // a new file's path
    // The path a new file is about to be made under (each free name tried).
    std::function<void(const std::string&)> FileCreating{};
};

class RecordingPipeline {
public:
    enum class StartResult { Started, BadInterval, EncoderFailed };

    // D23: PCM waiting for an encoder that is down is kept up to this much
    // (5 s); older audio is dropped in whole frames and counted.
    static constexpr std::uint32_t PendingPcmLimit = 5 * BytesPerSecond;

    RecordingPipeline(const RecorderSettings& settings, const Clock& clock, LogChannel& log, PipelineOutputs outputs);
    // Closes an open file while the members its callbacks use are still there.
    ~RecordingPipeline();
    RecordingPipeline(const RecordingPipeline&) = delete;
    RecordingPipeline& operator=(const RecordingPipeline&) = delete;

    // The capture component's OnBufferFilled: buffer holds size bytes of PCM,
    // changed in place; always answers true.
    bool AudioIn1BufferFilled(void* buffer, std::int32_t& size);
    // AudioIn1.Capturing; a buffer that arrives while it answers false is ignored.
    std::function<bool()> Capturing = [] { return true; };
    // D108: the capture source's own delay that came with the buffer being
    // handled, in frames: its last frame was captured that long before it arrived.
    std::function<std::uint64_t()> SourceLatencyFrames = [] { return std::uint64_t{0}; };

    // D112: how the previous run ended, told before this run's first buffer:
    // the time from its last audio to this run's first is a gap in the day's
    // log (a capture gap whose level says how that run ended).
    struct PreviousRun {
        std::int64_t LastAudioMs = 0; // the last sample's capture time, on the UTC scale
        bool Clean = false;
    };
    void SetPreviousRun(const PreviousRun& run)
    {
        pendingGap_ = PendingGap{run.LastAudioMs, static_cast<std::uint8_t>(run.Clean ? 1 : 2)};
    }
    // D117: the device went away: the gap in the day's log runs from the last
    // audio handled (now, when none came yet) to the first after its return,
    // logged with that first buffer, or at a stop that comes first.
    void CaptureInterrupted();
    void EndCaptureGapAtStop();
    // When the last sample handled so far was captured (or the stop that
    // ended a gap logged up to it); none before the first buffer.
    std::optional<std::int64_t> LastAudioMs() const { return lastAudioMs_; }

    // The pipeline's part of a recording start: the interval checked first, the
    // detector values, the DC history, the encoder, the byte count, the split seeds.
    StartResult PrepareRecording();
    // Answers success; Encoder.Result() holds the library's code. A stream that
    // begins a file reserves its first frame for the file's Info tag (D58).
    bool EncoderStart(bool beginsFile = true);
    // At Stop, with EncodeBusy clear: the last partial chunk and the encoder's
    // tail into the file, then closed.
    void EncoderFinish();
    // At Stop: a silence still running is reported, as ended with the recording.
    void ReportRunningSilence();

    // Audio this pipeline lost so far (files that would not take it, an encoder
    // that was down), in milliseconds.
    std::uint64_t AudioLostMs() const { return output_.LostMs() + encoderLostMs_; }
    // Silences the detector reported so far.
    std::uint64_t SilencesReported() const { return silences_; }

    // The clock and the log channel, for recording control's own journal lines and events.
    TDateTime Now() const { return clock_.Now(); }
    LogChannel& Log() { return log_; }

    // The folder the files go into, held here alone: set from the operator's
    // text (a separator added), checked at the start and again before each
    // file is opened, by the one folder rule of CheckFolder.
    const std::string& OutputFolder() const { return outputFolder_; }
    const std::string& SetOutputFolder(const std::string& text);
    bool CheckOutputFolder() const;

    const std::string& PanelDcText() const { return panelDc_; }
    const std::string& Panel1Text() const { return panel1_; }

    const RecordingState& State() const { return state_; }
    // The meters read their part of the state and move their hold marks.
    const MeterReadings& Meters() const { return state_; }
    // The library's code of the encoder's last failure.
    std::uint32_t EncoderErrorCode() const { return encoder_->ErrorCode(); }
    // The file being written and what went to files so far.
    bool FileOpen() const { return output_.IsOpen(); }
    const std::string& FilePath() const { return output_.Path(); }
    std::uint64_t BytesWritten() const { return output_.BytesWritten(); }

private:
    friend class test::PipelineAccess; // D105: the tests set and look into the parts below

    // D110: the settings are the session's to change; each buffer takes them
    // up here, so no change needs a call to follow it.
    void FollowSettings();
    void LogGap(std::int64_t endMs);
    void SplitCheck(const ClockReading& reading);
    void CloseOutputFile();
    // D58: at a split the stream ends in its file and the next file gets its own.
    void SplitFile();
    // A new file; namedForItsAudio: named for when the waiting stream's file was due, not now.
    void OpenNextFile(bool namedForItsAudio = false);
    // framesSinceEnd: how long before now the silence ended (0: now).
    void ReportSilence(std::uint64_t frames, std::uint64_t framesSinceEnd = 0);
    void LogDropped(std::uint64_t droppedMs, std::uint64_t newerMs);
    void WatchSilence();
    void EncodeStep(const void* buffer, std::int32_t size);
    void RestartEncoder();
    void FinishStreamInFile();
    void EncodeFailed(const std::string& what);
    void EncodeRemainder();
    // Opens a file for each waiting stream and writes it (all: to its last byte).
    void WriteWaitingStreams(bool all);
    void BoundPendingPcm();
    void EncoderBack();
    void Journal(const std::string& line) const;

    RecordingState state_;
    std::unique_ptr<AudioEncoder> encoder_; // before the output file, which reads its frames
    TMemStream MemStreamWav;                // PCM waiting for the encoder
    TMemStream MemStreamMP3;                // what the encoder gave for the output file
    OutputFile output_;

    const RecorderSettings& settings_;
    const Clock& clock_;
    LogChannel& log_;
    PipelineOutputs outputs_;
    std::string outputFolder_;
    std::string panelDc_;
    std::string panel1_ = "00:00:00";
    bool silenceAlarmed_ = false;
    std::uint64_t nextAlarmFrames_ = 0; // D73: the silence's length at which the alarm comes again
    bool encoderFailureSaid_ = false;
    bool encoderDown_ = false;        // a restart failed; the next buffer tries again
    std::uint64_t droppedFrames_ = 0; // audio dropped while the encoder was down
    std::uint64_t encoderLostMs_ = 0;
    std::uint64_t silences_ = 0;
    ClockReading streamStart_;        // when the first sample of the stream that began the file was captured
    bool streamStartPending_ = false; // a stream began; its first buffer tells
    bool streamEndsInFile_ = false;   // the file closing now holds its stream's flushed tail
    struct PendingGap {
        std::int64_t FromMs = 0;
        std::uint8_t Level = 0; // of the capture gap record: 0 an outage, 1 and 2 between runs (D112)
    };
    std::optional<PendingGap> pendingGap_;
    std::optional<std::int64_t> lastAudioMs_;
};

} // namespace kalvo
