#include "session/RecordingControl.h"

#include "common/Translation.h"

#include "common/FolderPath.h"
#include "common/LastNamed.h"

#include "settings/Parametrs.h"
#include "common/PcmFormat.h"
#include "session/ConsoleLines.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace kalvo {

RecordingControl::RecordingControl(RecordingPipeline& pipeline, TAudioIn& audioIn, RecorderSettings& settings,
                                   ControlOutputs outputs)
    : pipeline_(pipeline), audioIn_(audioIn), settings_(settings), outputs_(std::move(outputs))
{
    retryTimer_.setSingleShot(true);
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] { Retry(); });
    // D12: audio the device loses is counted and said, never silent.
    audioIn_.OnDataLost = [this](std::uint64_t frames) {
        Say(Fill(Tr("RecordingControl", "Потеряно %1 мс звука: устройство записи переполнилось"),
                 {std::to_string(FramesToMs(frames))}));
        LogCapture(EventCaptureLost, FramesToMs(frames));
        if (outputs_.CaptureLost)
            outputs_.CaptureLost("overrun", FramesToMs(frames), {});
    };
    audioIn_.OnDataStalled = [this](std::uint64_t frames) {
        Say(Fill(Tr("RecordingControl", "Нет звука с устройства записи %1 мс"), {std::to_string(FramesToMs(frames))}));
        LogCapture(EventCaptureLost, FramesToMs(frames));
        if (outputs_.CaptureLost)
            outputs_.CaptureLost("stalled", FramesToMs(frames), {});
    };
    audioIn_.OnDeviceLost = [this](const std::string& error) { DeviceLost(error); };
    // D108: where the audio comes from now is said; nothing is lost by it.
    audioIn_.OnDeviceMoved = [this](const std::string& where) {
        Say(Fill(Tr("RecordingControl", "Звук теперь идёт из %1"), {where}));
    };
}

RecordingControl::StartOutcome RecordingControl::Start()
{
    if (outputs_.MetersClear)
        outputs_.MetersClear();
    const std::string& folder = pipeline_.OutputFolder();
    if (!pipeline_.CheckOutputFolder()) {
        // D64: with the reason on a line of its own.
        outputs_.Message(Fill(Tr("RecordingControl", "Ошибочно задан путь записи файлов:%1 !"), {folder}) + "\n" +
                         FolderTrouble(folder));
        return StartOutcome::BadFolder;
    }
    if (outputs_.SaveParametrs)
        outputs_.SaveParametrs();
    // libmp3lame is linked in, so there is no encoder file to look for.
    // D24: a mode or bitrate outside its list is named, not left to the
    // library's bare code.
    if (settings_.Mode < Mp3Mode::Stereo || settings_.Mode > Mp3Mode::Mono) {
        outputs_.Message(Tr("RecordingControl", "Ошибочно задан режим MP3 (MP3_Mode): нужен номер от 0 до 3 "
                                                "(Stereo, JStereo, DualChannel, Mono) !"));
        return StartOutcome::BadEncoderSettings;
    }
    if (!IsListedBitRate(settings_.BitRate)) {
        outputs_.Message(Tr("RecordingControl",
                            "Ошибочно задан битрейт MP3 (MP3_BitRate): нужен номер от 0 (32 кбит/с) "
                            "до 13 (320 кбит/с) !"));
        return StartOutcome::BadEncoderSettings;
    }
    switch (pipeline_.PrepareRecording()) {
    // D4: a wrong interval refuses the start before anything starts; D5: so
    // does an encoder that will not start.
    case RecordingPipeline::StartResult::BadInterval:
        outputs_.Message(
            Fill(Tr("RecordingControl", "Ошибочно задан интервал записи: %1 (нужно чч:мм:сс, часы до 99, минуты и "
                                        "секунды до 59) !"),
                 {settings_.Interval}));
        return StartOutcome::BadInterval;
    case RecordingPipeline::StartResult::EncoderFailed:
        outputs_.Message(Fill(Tr("RecordingControl", "Не удалось запустить кодировщик MP3 (код %1) !"),
                              {std::to_string(pipeline_.EncoderErrorCode())}));
        return StartOutcome::EncoderFailed;
    case RecordingPipeline::StartResult::Started: break;
    }
    ChooseDevice();
    recording_ = true;
    retrySaid_ = false;
    if (!audioIn_.StartRecording()) {
        outputs_.Message(audioIn_.ErrorMessage);
        return StartOutcome::DeviceFailed;
    }
    return StartOutcome::Started;
}

bool RecordingControl::SettingsRefused(StartOutcome outcome)
{
    return outcome == StartOutcome::BadFolder || outcome == StartOutcome::BadInterval ||
           outcome == StartOutcome::BadEncoderSettings;
}

void RecordingControl::ChooseDevice()
{
    audioIn_.WaveDevice = -1;
    if (!ChooseDeviceByName)
        return;
    CaptureService& service = audioIn_.Service();
    const auto named = LastNamed(-1, service.DeviceCount(), RecDevice, [&](int id) { return service.DeviceName(id); });
    audioIn_.WaveDevice = named.value_or(-1);
    // D69: a name that matches no device records the default one, and says
    // so once for that name: in the journal and on standard error.
    if (named || RecDevice.empty() || unmatchedSaid_ == RecDevice)
        return;
    unmatchedSaid_ = RecDevice;
    const std::string used = service.DeviceName(-1);
    Say(Fill(Tr("RecordingControl", "Устройство записи \"%1\" не найдено, запись с устройства по умолчанию \"%2\""),
             {RecDevice, used}));
    PrintMessage(Fill(
        TrEn("RecordingControl", "RecDevice \"%1\" matches no capture device; recording from the default one, \"%2\""),
        {RecDevice, used}));
}

void RecordingControl::Stop()
{
    retryTimer_.stop();
    audioIn_.StopNow();
    WaitForEncodeStep();
    pipeline_.EndCaptureGapAtStop();
    pipeline_.ReportRunningSilence();
    pipeline_.EncoderFinish();
    if (outputs_.MetersStop)
        outputs_.MetersStop();
    if (outputs_.MetersClear)
        outputs_.MetersClear();
    recording_ = false;
    if (outputs_.SaveParametrs)
        outputs_.SaveParametrs();
}

void RecordingControl::WaitForEncodeStep()
{
    // D44: the step runs on this thread, so it can be busy here only when Stop came
    // from an event loop nested inside it; that step cannot end before Stop
    // returns, so the wait is bounded rather than endless.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (pipeline_.State().EncodeBusy && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void RecordingControl::Say(const std::string& text)
{
    // D33: the date and time in front, as on the silence lines.
    outputs_.Journal(FormatDateTimeText(pipeline_.Now()) + "  " + text);
}

void RecordingControl::LogCapture(std::uint8_t code, std::uint64_t lostMs)
{
    auto event = std::make_unique<LogEvent>();
    event->Code = code;
    event->Level = 0;
    event->Time = pipeline_.Now();
    event->Duration = static_cast<double>(lostMs) / MsPerDay;
    captureLostMs_ += lostMs;
    pipeline_.Log().Post(WM_LOG_EVENT, std::move(event));
}

void RecordingControl::DeviceLost(const std::string& error)
{
    std::string when = std::to_string(Retries.QuickMs / 1000);
    if (Retries.QuickMs % 1000)
        when += "." + std::to_string(Retries.QuickMs % 1000 / 100);
    Say(Fill(Tr("RecordingControl", "Устройство записи пропало: %1; новая попытка через %2 с"), {error, when}));
    retrySaid_ = false;
    pipeline_.CaptureInterrupted();
    lostAt_ = pipeline_.Now();
    lostSteady_ = std::chrono::steady_clock::now();
    retryDelayMs_ = Retries.QuickMs;
    if (outputs_.CaptureLost)
        outputs_.CaptureLost("gone", 0, error);
    retryTimer_.start(retryDelayMs_);
}

void RecordingControl::Retry()
{
    if (!recording_)
        return;
    ChooseDevice();
    if (audioIn_.StartRecording()) {
        Say(Tr("RecordingControl", "Устройство записи снова работает"));
        // D31: the return in the day's log; D117: the gap, the audio missing
        // from the last sample before to the first after, with the first buffer.
        const auto gapMs = std::max<std::int64_t>(ToMs(pipeline_.Now()) - ToMs(lostAt_), 0);
        captureLostMs_ += static_cast<std::uint64_t>(gapMs);
        LogCapture(EventCaptureBack, 0);
        if (outputs_.CaptureBack)
            outputs_.CaptureBack(static_cast<std::uint64_t>(gapMs));
        return;
    }
    // Said once per outage; the attempts go on quietly.
    if (!retrySaid_) {
        retrySaid_ = true;
        Say(Fill(Tr("RecordingControl", "Устройство записи недоступно: %1"), {audioIn_.ErrorMessage}));
    }
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             lostSteady_);
    retryDelayMs_ = NextRetryDelayMs(Retries, since.count(), retryDelayMs_);
    retryTimer_.start(retryDelayMs_);
}

int NextRetryDelayMs(const RetrySchedule& schedule, std::int64_t sinceLossMs, int previousMs)
{
    if (sinceLossMs < schedule.QuickForMs)
        return schedule.QuickMs;
    return std::min(std::max(previousMs, schedule.QuickMs) * 2, std::max(schedule.MostMs, schedule.QuickMs));
}

} // namespace kalvo
