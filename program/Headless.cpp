#include "mixer/AlsaMixerService.h"
#include "common/Translation.h"
#include "program/CaptureSource.h"
#include "session/MixerRestore.h"
#include "session/RecorderSession.h"
#include "session/StationListeners.h"
#include "program/Serve.h"
#include "program/Runners.h"
#include "program/SignalWatch.h"

#include <QEventLoop>

#include <cstdio>

namespace kalvo {
namespace {

// D36: only the level and mute state the settings file holds; nothing else is changed.
void RestoreSoundCardMixer(const Parametrs& params)
{
    AlsaMixerService service;
    TAudioMixer Mixer(service);
    MixerChoice choice{params.RecDevice, params.RecLine, std::nullopt, std::nullopt};
    if (params.ChkMuteStored)
        choice.Mute = params.ChkMute;
    if (params.RecLevelStored)
        choice.RecLevel = params.RecLevel;
    const MixerRestored r = RestoreMixer(Mixer, choice);
    if (!r.Done)
        return;
    std::string said = "kalvorec: " + Fill(TrEn("Headless", "mixer %1, line %2"), {r.Device, r.Line});
    said += r.Level ? Fill(TrEn("Headless", ": level %1 %"), {std::to_string(*r.Level)})
                    : TrEn("Headless", ": level left as it is");
    if (choice.Mute)
        said += *choice.Mute ? TrEn("Headless", ", muted") : TrEn("Headless", ", not muted");
    std::fprintf(stderr, "%s\n", said.c_str());
}

} // namespace

int RunHeadless(const RunContext& context)
{
    CaptureChoice choice = CaptureFor(context);
    if (!choice.Service) {
        std::fprintf(stderr, "kalvorec: %s\n", choice.Error.c_str());
        return choice.Refused ? ExitConfig : 1;
    }
    std::unique_ptr<CaptureService> capture = std::move(choice.Service);
    const std::string& source = choice.Source;
    if (choice.SoundCard)
        RestoreSoundCardMixer(context.Params);

    SystemClock clock;
    StationListeners station(context.Params, clock, StationListeners::HookLines::Printed,
                             StationListeners::HookOptions(context.LogBasePath));
    RecorderSession session(context.Params, clock, *capture,
                            SessionOptions{context.LogBasePath, std::chrono::milliseconds(1000), false, source.empty(),
                                           nullptr, RunNotePathFor(context.LogBasePath), true});
    const auto journal = session.Events.JournalLine.Add(PrintJournalLine);
    const auto messages = session.Events.Message.Add(PrintMessage);
    station.Attach(session);
    // D81: the archive in a browser, when HttpListen says where, from a
    // process of its own; one that cannot start (D53: refused by its settings)
    // is said, and recording goes on.
    ServeArchiveBeside(context, station);
    QEventLoop loop;
    const auto ended = session.Events.EndOfData.Add([&] { loop.quit(); });
    bool stopRequested = false;
    SignalWatch watch([&] {
        stopRequested = true;
        loop.quit();
    });

    const auto outcome = session.Start();
    if (outcome != RecordingControl::StartOutcome::Started) {
        session.Finish();
        // D24: a refusal the settings caused is EX_CONFIG, which the systemd
        // unit does not restart; anything else (a missing device) is retried.
        return RecordingControl::SettingsRefused(outcome) ? ExitConfig : 1;
    }
    loop.exec();
    session.Finish();
    // D67: a loss is said either way; only a run that ended by itself fails
    // for it, so `systemctl stop` after a lost second leaves no failed unit.
    const bool failed = session.LostOrWroteNothing();
    return failed && !stopRequested ? 1 : 0;
}

} // namespace kalvo
