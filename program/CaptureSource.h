#pragma once
// The capture service a run records from: --input SOURCE ("tone",
// "file:PATH.wav", a stream's address, an ALSA PCM name), else RecDevice when
// it holds a stream's address, else the sound cards through ALSA's default
// device (RecDevice then chooses among them by name).

#include "capture/CaptureService.h"

#include <memory>
#include <string>

namespace kalvo {

struct RunContext;

struct CaptureChoice {
    std::unique_ptr<CaptureService> Service; // none when the source cannot be used
    std::string Source;                      // what was named; empty: the sound cards
    bool SoundCard = false;                  // whose mixer then matters
    std::string Error;
    bool Refused = false; // the source named cannot be recorded (EX_CONFIG), rather than missing for now
};

CaptureChoice CaptureFor(const RunContext& context);

} // namespace kalvo
