#pragma once
// What every second of a run sounded like (D96): the loudness meter fed with the
// buffers as recorded, its seconds kept in the day's levels file, and each
// finished file's loudness summed up for its journal line.

#include "common/Clock.h"
#include "eventlog/LevelsFile.h"
#include "recording/Loudness.h"
#include "recording/LoudnessWatch.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

class LevelsKeeper {
public:
    // journal: lines of the writer's troubles, from its thread; changed: D97's
    // alarms and clearings, on the buffer handler's thread.
    LevelsKeeper(std::string logBasePath, const Clock& clock, std::function<void(const std::string&)> journal,
                 std::vector<LoudnessLimit> limits = {}, std::function<void(const LoudnessChange&)> changed = nullptr);

    // A buffer after the DC offset was taken out; endUniversalMs: when its last frame came.
    void Buffer(const std::int16_t* pcm, std::int64_t frames, std::int64_t endUniversalMs);
    void FileOpened();
    // The finished file's loudness, written into its tag, and the journal's
    // lines of it; none when it holds no whole second.
    std::vector<std::string> FileClosed(const std::string& path);
    // The last whole second measured, if any.
    const std::optional<LevelSecond>& LastSecond() const { return last_; }

private:
    void Second(const LevelSecond& second);

    const Clock& clock_;
    LevelsWriter writer_;
    LoudnessWatch watch_;
    std::function<void(const LoudnessChange&)> changed_;
    LoudnessMeter meter_;
    bool running_ = false;
    std::int64_t runStartMs_ = 0;   // where the run's audio began
    std::int64_t runFrames_ = 0;    // its frames so far
    std::vector<LevelSecond> file_; // the open file's seconds
    bool fileOpen_ = false;
    std::optional<LevelSecond> last_;
};

// D97: the limits the settings set; a value that is no number is said on
// standard error and leaves its limit off.
std::vector<LoudnessLimit> LoudnessLimitsFrom(const std::string& maxLufs, int maxSeconds, const std::string& minLufs,
                                              int minSeconds, const std::string& peakDbtp, int peakSeconds);
// The journal's line of an alarm or its clearing.
std::string LoudnessChangeText(const LoudnessChange& change);

} // namespace kalvo
