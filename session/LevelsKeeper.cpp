#include "session/LevelsKeeper.h"

#include "common/Decimal.h"
#include "common/PcmFormat.h"
#include "common/Translation.h"
#include "recording/Id3Tag.h"
#include "session/ConsoleLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace kalvo {

LevelsKeeper::LevelsKeeper(std::string logBasePath, const Clock& clock, std::function<void(const std::string&)> journal,
                           std::vector<LoudnessLimit> limits, std::function<void(const LoudnessChange&)> changed)
    : clock_(clock),
      writer_(std::move(logBasePath), std::move(journal)),
      watch_(std::move(limits)),
      changed_(std::move(changed)),
      meter_([this](const LevelSecond& second) { Second(second); })
{
}

void LevelsKeeper::Buffer(const std::int16_t* pcm, std::int64_t frames, std::int64_t endUniversalMs)
{
    if (frames <= 0)
        return;
    // Seconds are timed by the audio itself from where a run began, as a
    // file's start is (D59): buffers handled late under load would otherwise
    // stamp them unevenly. A buffer a second or more away from where the
    // audio says it should begin (a stop, a lost device, a card's clock that
    // drifted that far) starts a new run, and the measurement starts afresh
    // rather than reach across the gap.
    const std::int64_t startMs = endUniversalMs - frames * 1000 / FrameRate;
    if (!running_ || std::llabs(startMs - (runStartMs_ + runFrames_ * 1000 / FrameRate)) >= 1000) {
        if (running_)
            meter_.Restart();
        running_ = true;
        runStartMs_ = startMs;
        runFrames_ = 0;
    }
    runFrames_ += frames;
    meter_.Add(pcm, frames, runStartMs_ + runFrames_ * 1000 / FrameRate);
}

void LevelsKeeper::Second(const LevelSecond& second)
{
    // A second belongs to the day it began on.
    writer_.Post(second, clock_.At(second.EndUniversalMs - 1000).Local);
    if (fileOpen_)
        file_.push_back(second);
    last_ = second;
    for (const LoudnessChange& change : watch_.Second(second))
        if (changed_)
            changed_(change);
}

std::vector<LoudnessLimit> LoudnessLimitsFrom(const std::string& maxLufs, int maxSeconds, const std::string& minLufs,
                                              int minSeconds, const std::string& peakDbtp, int peakSeconds)
{
    std::vector<LoudnessLimit> limits;
    const struct {
        const char* Name;
        const std::string& Text;
        LoudnessLimitKind Kind;
        int Seconds;
    } settings[] = {
        {"LoudnessMaxLUFS", maxLufs, LoudnessLimitKind::TooLoud, maxSeconds},
        {"LoudnessMinLUFS", minLufs, LoudnessLimitKind::TooQuiet, minSeconds},
        {"TruePeakMaxDBTP", peakDbtp, LoudnessLimitKind::TruePeak, peakSeconds},
    };
    for (const auto& s : settings) {
        if (s.Text.empty())
            continue;
        const auto level = ParseDecimalNumber(s.Text);
        if (!level || *level < -100 || *level > 20) {
            PrintMessage(Fill(TrEn("LevelsKeeper", "%1=%2 is not a level from -100 to 20; that limit is off"),
                              {s.Name, s.Text}));
            continue;
        }
        limits.push_back({s.Kind, *level, std::max(1, s.Seconds)});
    }
    return limits;
}

std::string LoudnessChangeText(const LoudnessChange& c)
{
    const std::string level = DecibelText(c.Limit.Level), value = DecibelText(c.Value),
                      seconds = std::to_string(c.Limit.Seconds);
    switch (c.Limit.Kind) {
    case LoudnessLimitKind::TooLoud:
        return c.Alarm
                   ? Fill(Tr("LevelsKeeper", "Громкость выше %1 LUFS %2 с подряд: %3 LUFS"), {level, seconds, value})
                   : Fill(Tr("LevelsKeeper", "Громкость снова не выше %1 LUFS: %2 LUFS"), {level, value});
    case LoudnessLimitKind::TooQuiet:
        return c.Alarm
                   ? Fill(Tr("LevelsKeeper", "Громкость ниже %1 LUFS %2 с подряд: %3 LUFS"), {level, seconds, value})
                   : Fill(Tr("LevelsKeeper", "Громкость снова не ниже %1 LUFS: %2 LUFS"), {level, value});
    case LoudnessLimitKind::TruePeak:
        return c.Alarm
                   ? Fill(Tr("LevelsKeeper", "Истинный пик выше %1 dBTP %2 с подряд: %3 dBTP"), {level, seconds, value})
                   : Fill(Tr("LevelsKeeper", "Истинный пик снова не выше %1 dBTP: %2 dBTP"), {level, value});
    }
    return {};
}

void LevelsKeeper::FileOpened()
{
    file_.clear();
    fileOpen_ = true;
}

std::vector<std::string> LevelsKeeper::FileClosed(const std::string& path)
{
    fileOpen_ = false;
    if (file_.empty())
        return {};
    const LoudnessSummary s = Summarize(file_);
    file_.clear();
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::vector<std::string> lines{
        Fill(Tr("LevelsKeeper", "%1: громкость %2 LUFS, истинный пик %3 dBTP, диапазон громкости %4 LU"),
             {name, DecibelText(s.Integrated), DecibelText(s.TruePeak), DecibelText(s.Range)})};
    // In the file's own tag too, for whoever gets the file alone; machines read it, so it is not translated.
    std::string error;
    if (!WriteLoudnessTag(path,
                          "I=" + DecibelText(s.Integrated) + " LUFS; TP=" + DecibelText(s.TruePeak) +
                              " dBTP; LRA=" + DecibelText(s.Range) + " LU",
                          error))
        lines.push_back(Fill(Tr("LevelsKeeper", "Громкость не записана в тег файла %1: %2"), {name, error}));
    return lines;
}

} // namespace kalvo
