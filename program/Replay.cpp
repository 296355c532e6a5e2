#include "common/PcmFormat.h"
#include "session/RecorderSession.h"
#include "program/Runners.h"
#include "capture/SourceCaptureService.h"

#include <QEventLoop>

#include <cstdio>

namespace kalvo {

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
        std::fprintf(stderr, "kalvorec: --start \"%s\" is not a date and time dd.mm.yyyy hh:nn:ss\n",
                     context.Line.Start.c_str());
        return 2;
    }

    ManualClock clock(start);
    RecorderSession session(context.Params, clock, capture,
                            SessionOptions{context.LogBasePath, std::chrono::milliseconds(0), true, false});
    // The virtual clock: START plus the audio delivered so far, this buffer
    // included, in whole milliseconds.
    std::uint64_t frames = 0;
    session.AudioIn1.OnBufferFilled = [&](void* buffer, std::int32_t& size) {
        frames += static_cast<std::uint64_t>(size) / BytesPerFrame;
        clock.Set(start + static_cast<double>(FramesToMs(frames)) / MsPerDay);
        return session.Pipeline.AudioIn1BufferFilled(buffer, size);
    };
    bool ended = false;
    QEventLoop loop;
    session.AudioIn1.OnEndOfData = [&] {
        ended = true;
        loop.quit();
    };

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
