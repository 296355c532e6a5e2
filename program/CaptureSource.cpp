#include "program/CaptureSource.h"

#include "capture/AlsaCaptureService.h"
#include "capture/SourceCaptureService.h"
#include "capture/StreamCaptureService.h"
#include "common/StreamAddress.h"
#include "common/Translation.h"
#include "program/Runners.h"

#include <cstdio>

namespace kalvo {
namespace {

// How long a stream may take at start to answer and send its first audio.
constexpr auto StreamCheckTimeout = std::chrono::seconds(15);

} // namespace

CaptureChoice CaptureFor(const RunContext& context)
{
    CaptureChoice choice;
    const std::string& input = context.Line.Input;
    choice.Source = !input.empty() || !IsStreamAddress(context.Params.RecDevice) ? input : context.Params.RecDevice;
    const std::string& source = choice.Source;
    if (source == "tone") {
        choice.Service = std::make_unique<ToneCaptureService>(SourcePace::RealTime);
    } else if (source.rfind("file:", 0) == 0) {
        auto file = std::make_unique<WavFileCaptureService>(source.substr(5), SourcePace::RealTime);
        if (file->Ok())
            choice.Service = std::move(file);
        else
            choice.Error = file->Error();
    } else if (IsStreamAddress(source)) {
        // D139: an address that does not answer with audio the libraries decode
        // is refused at start; once recording, a stream that fails is a device gone.
        auto stream = std::make_unique<StreamCaptureService>(source);
        if (stream->Check(StreamCheckTimeout)) {
            std::fprintf(stderr, "kalvorec: %s\n",
                         Fill(TrEn("CaptureSource", "recording the stream %1: %2"),
                              {ShownAddress(source), stream->Description()})
                             .c_str());
            choice.Service = std::move(stream);
        } else {
            choice.Error = stream->Error();
            choice.Refused = true;
        }
    } else {
        choice.SoundCard = true;
        choice.Service = std::make_unique<AlsaCaptureService>(source.empty() ? "default" : source);
    }
    return choice;
}

} // namespace kalvo
