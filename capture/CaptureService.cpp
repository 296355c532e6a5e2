/*
 * Gives the text for a capture result code and decides whether a wave format is the one the
 * recorder takes.
 */
#include "capture/CaptureService.h"

#include "common/PcmFormat.h"
#include "common/Translation.h"

#include <cstring>

namespace kalvo {

bool IsRecorderFormat(const TWaveFormat& f)
{
    // BlockAlign and AvgBytesPerSec are not looked at. A default TWaveFormat fails here, being
    // mono.
    return f.FormatTag == WAVE_FORMAT_PCM && f.Channels == 2 && f.SamplesPerSec == FrameRate && f.BitsPerSample == 16;
}

std::string CommonCaptureErrorText(CaptureResult code)
{
    switch (code) {
    case CaptureOk: return TrEn("CaptureService", "The operation completed successfully");
    case CaptureBadDeviceId: return TrEn("CaptureService", "The specified device ID is out of range");
    case CaptureBadFormat: return TrEn("CaptureService", "The audio format is not supported by the device");
    case CaptureNotPrepared: return TrEn("CaptureService", "The buffer was not prepared");
    case CaptureNoSource: return TrEn("CaptureService", "The source has no audio to give");
    default: break;
    }
    // The sign is turned back for strerror, which wants a positive errno.
    if (code < 0)
        return std::strerror(-code);
    // A positive code without a case above, such as 36, ends as "Capture error 36".
    return Fill(TrEn("CaptureService", "Capture error %1"), {std::to_string(code)});
}

} // namespace kalvo
