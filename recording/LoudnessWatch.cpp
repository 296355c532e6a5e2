/*
 * Turns a stream of measured seconds into alarm and all-clear changes. Each limit has its own
 * state and counter, so several can change in the same second, and calls must come in time order,
 * as the counters carry over from one to the next.
 */
#include "recording/LoudnessWatch.h"

#include <algorithm>

namespace kalvo {

const char* LoudnessLimitName(LoudnessLimitKind kind)
{
    switch (kind) {
    case LoudnessLimitKind::TooLoud: return "loud";
    case LoudnessLimitKind::TooQuiet: return "quiet";
    case LoudnessLimitKind::TruePeak: return "peak";
    }
    return "";
}

LoudnessWatch::LoudnessWatch(std::vector<LoudnessLimit> limits)
{
    for (const LoudnessLimit& limit : limits)
        watched_.push_back({limit});
}

std::vector<LoudnessChange> LoudnessWatch::Second(const LevelSecond& second)
{
    std::vector<LoudnessChange> changes;
    for (Watched& w : watched_) {
        const bool peak = w.Limit.Kind == LoudnessLimitKind::TruePeak;
        const double value = peak ? std::max(second.TruePeak[0], second.TruePeak[1]) : second.ShortTerm;
        // A value exactly at the level has not passed it, for a maximum and a minimum alike.
        const bool passed = w.Limit.Kind == LoudnessLimitKind::TooQuiet ? value < w.Limit.Level : value > w.Limit.Level;
        // Counting towards the other state; any second of this one starts the count again.
        w.Run = passed != w.Alarmed ? w.Run + 1 : 0;
        // With Seconds at 3, the third passing second in a row raises the alarm, and three in a
        // row within the limit clear it.
        if (w.Run < w.Limit.Seconds)
            continue;
        w.Alarmed = !w.Alarmed;
        w.Run = 0;
        changes.push_back({w.Limit, w.Alarmed, value, second});
    }
    return changes;
}

} // namespace kalvo
