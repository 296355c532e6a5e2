/*
 * Turns a source text into a capture service: a tone or a WAV file paced in real time, or else an
 * ALSA device.
 */
#include "CaptureSource.h"

#include "AlsaCaptureService.h"
#include "SourceCaptureService.h"

namespace kalvo {

std::unique_ptr<CaptureService> CaptureFor(const std::string& source, bool& soundCard, std::string& error)
{
    soundCard = false;
    if (source == "tone")
        return std::make_unique<ToneCaptureService>(SourcePace::RealTime);
    if (source.rfind("file:", 0) == 0) {
        // Drops the 5 characters of "file:"; a file that Check refuses gives null.
        const std::string path = source.substr(5);
        if (!WavFileCaptureService::Check(path, error))
            return nullptr;
        return std::make_unique<WavFileCaptureService>(path, SourcePace::RealTime);
    }
    soundCard = true;
    return std::make_unique<AlsaCaptureService>(source.empty() ? "default" : source);
}

} // namespace kalvo
