#pragma once
// A capture service of one source named outright (a stream, a sound server's
// source, JACK's ports): one device, id 0, which is also the default (-1).
// What went wrong is its trouble's text, set by the checks at start, by an
// open and by the capture thread when the source goes away.

#include "capture/CaptureService.h"
#include "capture/TroubleText.h"

#include <memory>
#include <string>

namespace kalvo {

// A stream that failed or stalled; a source named outright that went away.
inline constexpr CaptureResult CaptureStreamFailed = 36;
inline constexpr CaptureResult CaptureSourceGone = 37;

class NamedSourceService : public CaptureService {
public:
    // Why the check or the last open failed, or why the source went away.
    std::string Error() const { return trouble_->Get(); }

    int DeviceCount() override { return 1; }
    std::string ErrorText(CaptureResult code) override
    {
        if (code == CaptureNoSource || code == CaptureStreamFailed || code == CaptureSourceGone)
            return trouble_->Get();
        return CommonCaptureErrorText(code);
    }

protected:
    static bool IsOwnId(int id) { return id == 0 || id == -1; }

    std::shared_ptr<TroubleText> trouble_ = std::make_shared<TroubleText>();
};

} // namespace kalvo
