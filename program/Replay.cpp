#include "common/PcmFormat.h"
#include "common/Translation.h"
#include "session/RecorderSession.h"
#include "session/StationListeners.h"
#include "program/Runners.h"
#include "capture/SourceCaptureService.h"

#include <QEventLoop>

#include <atomic>
#include <cstdio>

namespace kalvo {
namespace {

// The virtual clock: START plus the audio delivered so far, the buffer being
// handled included, in whole milliseconds. D57, D61: it runs on universal time and
// reads it in the local zone, so a replay across a clock change splits and
// tags its files as a live recording would.
class ReplayClock final : public FrameClock {
public:
    explicit ReplayClock(TDateTime start) : start_(FirstReadingOf(start).UniversalMs()) {}
    TDateTime Now() const override { return Read().Local; }
    ClockReading Read() const override
    {
        return ReadingAtUniversalMs(start_ + static_cast<std::int64_t>(FramesToMs(frames_.load())));
    }
    ClockReading At(std::int64_t universalMs) const override { return ReadingAtUniversalMs(universalMs); }
    void FramesDelivered(std::uint64_t frames) override { frames_ += frames; }

private:
    std::int64_t start_;                   // universal milliseconds
    std::atomic<std::uint64_t> frames_{0}; // the log writer and the hooks read the time on their threads
};

} // namespace

int RunReplay(const RunContext& context)
{
    // Opened once, here: a pipe or FIFO has only one reading (D25).
    WavFileCaptureService capture(context.Line.File, SourcePace::Fast);
    if (!capture.Ok()) {
        std::fprintf(stderr, "kalvorec: %s\n", capture.Error().c_str());
        return 1;
    }
    TDateTime start = SystemClock().Now();
    if (!context.Line.Start.empty() && !ParseDateTimeText(context.Line.Start, start)) {
        std::fprintf(
            stderr, "kalvorec: %s\n",
            Fill(TrEn("Replay", "--start \"%1\" is not a date and time dd.mm.yyyy hh:nn:ss"), {context.Line.Start})
                .c_str());
        return 2;
    }

    ReplayClock clock(start);
    StationListeners station(context.Params, clock, StationListeners::HookLines::Printed,
                             StationListeners::HookOptions(context.LogBasePath));
    RecorderSession session(context.Params, clock, capture,
                            SessionOptions{context.LogBasePath, std::chrono::milliseconds(0), true, false, &clock});
    const auto journal = session.Events.JournalLine.Add(PrintJournalLine);
    const auto messages = session.Events.Message.Add(PrintMessage);
    station.Attach(session);
    bool ended = false;
    QEventLoop loop;
    const auto endOfData = session.Events.EndOfData.Add([&] {
        ended = true;
        loop.quit();
    });

    if (session.Start() != RecordingControl::StartOutcome::Started) {
        session.Finish();
        return 1;
    }
    if (!ended)
        loop.exec();
    session.Finish();
    return session.LostOrWroteNothing() ? 1 : 0;
}

} // namespace kalvo
