#include "capture/CaptureService.h"

#include <cstring>

namespace kalvo {

std::string CommonCaptureErrorText(CaptureResult code)
{
    switch (code) {
    case CaptureOk: return "The operation completed successfully";
    case CaptureBadDeviceId: return "The specified device ID is out of range";
    case CaptureBadFormat: return "The audio format is not supported by the device";
    case CaptureNotPrepared: return "The buffer was not prepared";
    case CaptureNoSource: return "The source has no audio to give";
    default: break;
    }
    if (code < 0)
        return std::strerror(-code);
    return "Capture error " + std::to_string(code);
}

} // namespace kalvo
