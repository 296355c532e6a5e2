#pragma once
// Loudness limits watched second by second (D97): too loud (short-term
// loudness above a maximum), too quiet (below a minimum; digital silence is
// the quietest there is) and true peaks above a maximum. A limit passed for
// its seconds on end raises an alarm; kept to for as many seconds, it clears.

#include "recording/Loudness.h"

#include <array>
#include <optional>
#include <vector>

namespace kalvo {

enum class LoudnessLimitKind { TooLoud, TooQuiet, TruePeak };

struct LoudnessLimit {
    LoudnessLimitKind Kind = LoudnessLimitKind::TooLoud;
    double Level = 0; // LUFS, or dBTP for TruePeak
    int Seconds = 1;
};

struct LoudnessChange {
    LoudnessLimit Limit;
    bool Alarm = true;  // raised, or cleared (normal again)
    double Value = 0;   // the measure that decided, of the last second (LUFS or dBTP)
    LevelSecond Second; // the last second
};

// "loud", "quiet", "peak": as hooks and journal lines name them.
const char* LoudnessLimitName(LoudnessLimitKind kind);

class LoudnessWatch {
public:
    explicit LoudnessWatch(std::vector<LoudnessLimit> limits);
    // The changes this second makes, alarms and clearings alike.
    std::vector<LoudnessChange> Second(const LevelSecond& second);

private:
    struct Watched {
        LoudnessLimit Limit;
        int Run = 0; // seconds on end on the other side of the alarm's state
        bool Alarmed = false;
    };
    std::vector<Watched> watched_;
};

} // namespace kalvo
