#include "session/LevelsKeeper.h"

#include "common/PcmFormat.h"
#include "common/Translation.h"

#include <cmath>
#include <cstdio>

namespace kalvo {

LevelsKeeper::LevelsKeeper(std::string logBasePath, const Clock& clock, std::function<void(const std::string&)> journal)
    : clock_(clock),
      writer_(std::move(logBasePath), std::move(journal)),
      meter_([this](const LevelSecond& second) { Second(second); })
{
}

void LevelsKeeper::Buffer(const std::int16_t* pcm, std::int64_t frames, std::int64_t endUniversalMs)
{
    if (frames <= 0)
        return;
    // A buffer that does not follow on from the last (a stop, a lost device):
    // the measurement starts afresh rather than reach across the gap. Buffers
    // come a little early or late; only a second and more apart is a gap.
    const std::int64_t startMs = endUniversalMs - frames * 1000 / FrameRate;
    if (lastEndMs_ != 0 && std::llabs(startMs - lastEndMs_) > 1000)
        meter_.Restart();
    lastEndMs_ = endUniversalMs;
    meter_.Add(pcm, frames, endUniversalMs);
}

void LevelsKeeper::Second(const LevelSecond& second)
{
    // A second belongs to the day it began on.
    writer_.Post(second, clock_.At(second.EndUniversalMs - 1000).Local);
    if (fileOpen_)
        file_.push_back(second);
    last_ = second;
}

void LevelsKeeper::FileOpened()
{
    file_.clear();
    fileOpen_ = true;
}

std::string LevelsKeeper::FileClosed(const std::string& path)
{
    fileOpen_ = false;
    if (file_.empty())
        return {};
    const LoudnessSummary s = Summarize(file_);
    file_.clear();
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return Fill(Tr("LevelsKeeper", "%1: громкость %2 LUFS, истинный пик %3 dBTP, диапазон громкости %4 LU"),
                {name, DecibelText(s.Integrated), DecibelText(s.TruePeak), DecibelText(s.Range)});
}

std::string DecibelText(double value)
{
    if (!std::isfinite(value))
        return value > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string DecibelText(const std::optional<double>& value)
{
    return DecibelText(value.value_or(NoLoudness));
}

} // namespace kalvo
