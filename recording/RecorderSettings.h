#pragma once
// The plain settings model: what the pipeline reads at run time, typed. The
// window's controls and the headless runner fill it through the session; the
// stored texts become these values once, where they are read. The output
// folder in use is not here: the pipeline holds it. Main thread only.

#include "common/LogChannel.h"

#include <cstdint>
#include <string>

namespace kalvo {

// The encoder's channel mode; the numbers are the library's and the stored index.
enum class Mp3Mode : std::int32_t { None = -1, Stereo = 0, JStereo = 1, DualChannel = 2, Mono = 3 };

// The interval of even-hour files, which the interval box shows while they are chosen.
inline constexpr const char* EvenHourInterval = "01:00:00";

struct RecorderSettings {
    bool RemoveDc = true;                    // remove the DC offset
    bool DetectSilence = true;               // silence detector on
    int SilenceLevelDb = -60;                // detector level, dB, -96 to 0
    int SilenceMinMs = 800;                  // detector length, ms, 1 to 1000
    bool SaveFiles = true;                   // write MP3 files
    bool EvenHours = true;                   // even-hour files; interval files when false
    std::string Interval = EvenHourInterval; // the interval as typed, hh:mm:ss (D4 checks it)
    bool DeleteOld = true;                   // delete the recordings of the day N back
    int DeleteAfterDays = 30;                // N, days, 1 to 1000
    std::uint32_t BitRate = 128;             // kbit/s; 0 when none is chosen
    Mp3Mode Mode = Mp3Mode::Stereo;
    int SilenceAlarmSeconds = 30;      // a running silence is announced after this long
    int SilenceAlarmRepeatSeconds = 0; // D73: and again this often while it lasts; 0: once
    std::string StationName;           // D62: in each file's tag; empty: none
    std::uint64_t KeepFreeMB = 0;      // D70: the oldest days are deleted while less is free; 0: no floor
    // What a deletion pass is asked to do, with its own copy of the folder (D10).
    RotateRequest Deletion(const std::string& folder) const
    {
        return RotateRequest{folder, DeleteOld ? DeleteAfterDays : 0, KeepFreeMB};
    }
    bool DeletesAnything() const { return DeleteOld || KeepFreeMB > 0; }
};

} // namespace kalvo
