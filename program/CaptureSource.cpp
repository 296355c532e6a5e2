#include "program/CaptureSource.h"

#include "capture/AlsaCaptureService.h"
#include "capture/SourceCaptureService.h"

namespace kalvo {

std::unique_ptr<CaptureService> CaptureFor(const std::string& source, bool& soundCard, std::string& error)
{
    soundCard = false;
    if (source == "tone")
        return std::make_unique<ToneCaptureService>(SourcePace::RealTime);
    if (source.rfind("file:", 0) == 0) {
        auto file = std::make_unique<WavFileCaptureService>(source.substr(5), SourcePace::RealTime);
        if (!file->Ok()) {
            error = file->Error();
            return nullptr;
        }
        return file;
    }
    soundCard = true;
    return std::make_unique<AlsaCaptureService>(source.empty() ? "default" : source);
}

} // namespace kalvo
