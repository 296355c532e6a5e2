/*
 * Measures loudness while audio arrives and works out summaries from the stored pieces afterwards.
 * LoudnessMeter cuts incoming buffers into 100 ms pieces, feeds them to libebur128 and hands over
 * a LevelSecond after ten of them. Summarize and the two span functions need no meter: they turn
 * pieces back into powers, average these over overlapping blocks, gate the blocks and convert the
 * result to LUFS or LU. Averaging is done on powers, since decibel values cannot be averaged
 * directly.
 */
#include "recording/Loudness.h"

#include "common/Decimal.h"
#include "common/PcmFormat.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kalvo {
namespace {

constexpr std::int64_t PieceFrames = FrameRate / PiecesPerSecond; // 4410
constexpr double AbsoluteGate = -70.0;

double Decibels(double amplitude)
{
    return amplitude > 0 ? 20.0 * std::log10(amplitude) : NoLoudness;
}

// The blocks of `span` consecutive pieces, one starting at each piece, as powers.
void AddBlocks(std::span<const double> pieces, std::size_t span, std::vector<double>& blocks)
{
    if (pieces.size() < span)
        return;
    double sum = 0;
    // A sliding sum adds the newest piece and drops the one leaving the span, so ten pieces with a
    // span of four give seven blocks. Rounding in the subtraction can leave a tiny negative sum,
    // hence the floor at zero.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        sum += PowerOfLoudness(pieces[i]);
        if (i >= span)
            sum -= PowerOfLoudness(pieces[i - span]);
        if (i + 1 >= span)
            blocks.push_back(std::max(sum, 0.0) / static_cast<double>(span));
    }
}

std::vector<double> Blocks(std::span<const double> pieces, std::size_t span)
{
    std::vector<double> blocks;
    AddBlocks(pieces, span, blocks);
    return blocks;
}

// The blocks above the absolute gate and `relative` LU below their own mean.
std::vector<double> Gated(const std::vector<double>& blocks, double relative)
{
    std::vector<double> kept;
    double sum = 0;
    for (double power : blocks)
        if (LoudnessOfPower(power) > AbsoluteGate) {
            kept.push_back(power);
            sum += power;
        }
    if (kept.empty())
        return kept;
    // The relative gate comes from the mean of the blocks that passed the absolute gate, so it has
    // to wait for the first pass. If that mean is -20 LUFS and the distance 10, blocks at -30 or
    // below go.
    const double gate = LoudnessOfPower(sum / static_cast<double>(kept.size())) - relative;
    std::erase_if(kept, [gate](double power) { return LoudnessOfPower(power) <= gate; });
    return kept;
}

std::optional<double> IntegratedOf(const std::vector<double>& blocks)
{
    const std::vector<double> kept = Gated(blocks, 10.0);
    if (kept.empty())
        return std::nullopt;
    double sum = 0;
    for (double power : kept)
        sum += power;
    return LoudnessOfPower(sum / static_cast<double>(kept.size()));
}

std::optional<double> RangeOf(const std::vector<double>& blocks)
{
    std::vector<double> kept = Gated(blocks, 20.0);
    if (kept.empty())
        return std::nullopt;
    std::sort(kept.begin(), kept.end());
    // The percentiles as libebur128 and EBU's own tool take them: the nearest rank.
    const auto at = [&](double p) {
        // Adding 0.5 before the cut rounds to the nearest index: with 21 blocks, 0.95 picks index
        // 19 and 0.10 picks index 2.
        return LoudnessOfPower(kept[static_cast<std::size_t>(static_cast<double>(kept.size() - 1) * p + 0.5)]);
    };
    return at(0.95) - at(0.10);
}

} // namespace

double LoudnessOfPower(double power)
{
    // Zero power has no logarithm, so it becomes NoLoudness; PowerOfLoudness maps that back to
    // zero, and silent pieces still count in a block's average.
    return power > 0 ? -0.691 + 10.0 * std::log10(power) : NoLoudness;
}

double PowerOfLoudness(double lufs)
{
    return std::isfinite(lufs) ? std::pow(10.0, (lufs + 0.691) / 10.0) : 0.0;
}

std::optional<double> IntegratedLoudness(std::span<const double> pieces)
{
    return IntegratedOf(Blocks(pieces, 4));
}

std::optional<double> LoudnessRange(std::span<const double> pieces)
{
    return RangeOf(Blocks(pieces, 30));
}

std::string DecibelText(double value, int decimals)
{
    if (!std::isfinite(value))
        return value > 0 ? "inf" : "-inf";
    return DecimalText(value, decimals);
}

std::string DecibelText(const std::optional<double>& value, int decimals)
{
    return DecibelText(value.value_or(NoLoudness), decimals);
}

LoudnessSummary Summarize(std::span<const LevelSecond> seconds)
{
    LoudnessSummary summary;
    summary.Seconds = seconds.size();
    std::vector<double> blocks, windows, run;
    // Blocks are formed run by run but collected together, so gating sees the whole span. A run
    // under three seconds adds nothing to the range.
    auto endRun = [&] {
        AddBlocks(run, 4, blocks);
        AddBlocks(run, 30, windows);
        run.clear();
    };
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const LevelSecond& s = seconds[i];
        // Adjacent seconds end about 1000 ms apart; the extra 100 ms lets the clock wander a
        // little without splitting a run.
        if (i > 0 && s.EndUniversalMs - seconds[i - 1].EndUniversalMs > 1100)
            endRun();
        run.insert(run.end(), s.Pieces.begin(), s.Pieces.end());
        summary.TruePeak = std::max({summary.TruePeak, s.TruePeak[0], s.TruePeak[1]});
        summary.SamplePeak = std::max({summary.SamplePeak, s.SamplePeak[0], s.SamplePeak[1]});
    }
    endRun();
    summary.Integrated = IntegratedOf(blocks);
    summary.Range = RangeOf(windows);
    return summary;
}

struct LoudnessMeter::State {
    // The short-term mode brings the momentary one with it, and the true peak mode brings sample
    // peaks, so these two flags cover each query made below.
    State() : St(ebur128_init(2, FrameRate, EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK))
    {
        if (!St)
            throw std::bad_alloc();
    }
    ~State() { ebur128_destroy(&St); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* St;
};

LoudnessMeter::LoudnessMeter(std::function<void(const LevelSecond&)> onSecond) : onSecond_(std::move(onSecond))
{
    Restart();
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Restart()
{
    // A fresh libebur128 state also forgets its 3 s window; the unfinished second is dropped
    // without being reported.
    state_ = std::make_unique<State>();
    pieceFrames_ = 0;
    pieces_ = 0;
    second_ = LevelSecond{};
}

void LoudnessMeter::Add(const std::int16_t* pcm, std::int64_t frames, std::int64_t endUniversalMs)
{
    std::int64_t done = 0;
    while (done < frames) {
        // Never crosses a piece boundary, so pieces stay 4410 frames long however the buffers are
        // cut.
        const std::int64_t n = std::min(frames - done, PieceFrames - pieceFrames_);
        AddPiece(pcm + 2 * done, n);
        done += n;
        // The time given belongs to the buffer's last frame, so the frames still to come are taken
        // off: with 8820 left, the piece ended 200 ms earlier.
        if (pieceFrames_ == PieceFrames)
            ClosePiece(endUniversalMs - (frames - done) * 1000 / FrameRate);
    }
}

void LoudnessMeter::AddPiece(const std::int16_t* pcm, std::int64_t frames)
{
    ebur128_add_frames_short(state_->St, pcm, static_cast<std::size_t>(frames));
    pieceFrames_ += frames;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double sample = 0, truePeak = 0;
        // The library reports peaks of the latest call only, and a second may take many calls, so
        // the maximum is gathered here.
        ebur128_prev_sample_peak(state_->St, channel, &sample);
        ebur128_prev_true_peak(state_->St, channel, &truePeak);
        second_.SamplePeak[channel] = std::max(second_.SamplePeak[channel], Decibels(sample));
        second_.TruePeak[channel] = std::max(second_.TruePeak[channel], Decibels(truePeak));
    }
}

void LoudnessMeter::ClosePiece(std::int64_t endUniversalMs)
{
    double piece = NoLoudness;
    ebur128_loudness_window(state_->St, 1000 / PiecesPerSecond, &piece);
    second_.Pieces[static_cast<std::size_t>(pieces_++)] = piece;
    pieceFrames_ = 0;
    if (pieces_ < PiecesPerSecond)
        return;
    ebur128_loudness_momentary(state_->St, &second_.Momentary);
    ebur128_loudness_shortterm(state_->St, &second_.ShortTerm);
    second_.EndUniversalMs = endUniversalMs;
    // Runs inside Add, on the caller's thread. The second is reset right afterwards, so a receiver
    // must copy what it wants to keep.
    if (onSecond_)
        onSecond_(second_);
    pieces_ = 0;
    second_ = LevelSecond{};
}

} // namespace kalvo
