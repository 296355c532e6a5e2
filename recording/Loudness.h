#pragma once
// Loudness as EBU R128 and ITU-R BS.1770 have it (D96), measured while recording
// from the PCM as recorded (after the DC offset is removed), by libebur128.
// Every 100 ms piece's K-weighted power is kept, so that the integrated
// loudness and the loudness range of any span can be worked out again later
// from the pieces alone (the 400 ms gating blocks overlap by 75 %, so they are
// made of four pieces each; the 3 s windows of the range of thirty).

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvo {

inline constexpr int PiecesPerSecond = 10;
inline constexpr double NoLoudness = -std::numeric_limits<double>::infinity();

// What one second sounded like. Loudness in LUFS, peaks in dBFS (sample) and
// dBTP (true); NoLoudness for digital silence.
struct LevelSecond {
    std::int64_t EndUniversalMs = 0; // the instant the second ended
    double Momentary = NoLoudness;   // the last 400 ms
    double ShortTerm = NoLoudness;   // the last 3 s
    std::array<double, 2> SamplePeak{NoLoudness, NoLoudness};
    std::array<double, 2> TruePeak{NoLoudness, NoLoudness};
    std::array<double, PiecesPerSecond> Pieces{}; // each 100 ms piece's loudness, in order
};

// The loudness of a K-weighted power summed over the channels, and back.
double LoudnessOfPower(double power);
double PowerOfLoudness(double lufs);

// Integrated loudness (BS.1770-4: absolute gate -70 LUFS, relative gate 10 LU
// below) over consecutive pieces; nothing when every block is gated out.
std::optional<double> IntegratedLoudness(std::span<const double> pieces);
// Loudness range (EBU Tech 3342: 3 s windows every 100 ms, gates -70 LUFS and
// 20 LU below, 10th to 95th percentile) over consecutive pieces.
std::optional<double> LoudnessRange(std::span<const double> pieces);

// A span of seconds summed up. Seconds more than a second apart (a stop, a
// gap) are runs of their own: no block reaches across the gap.
struct LoudnessSummary {
    std::optional<double> Integrated; // LUFS
    std::optional<double> Range;      // LU
    double TruePeak = NoLoudness;     // dBTP, the higher channel
    double SamplePeak = NoLoudness;   // dBFS
    std::size_t Seconds = 0;
};
LoudnessSummary Summarize(std::span<const LevelSecond> seconds);

// "-23.0" for a loudness or a level, "-inf" for none (digital silence).
std::string DecibelText(double value, int decimals = 1);
std::string DecibelText(const std::optional<double>& value, int decimals = 1);

// Feeds libebur128 and hands over a LevelSecond for every whole second of
// audio, wherever the buffers it is given begin and end.
class LoudnessMeter {
public:
    explicit LoudnessMeter(std::function<void(const LevelSecond&)> onSecond);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved 16-bit stereo; endUniversalMs is when its last frame was taken.
    void Add(const std::int16_t* pcm, std::int64_t frames, std::int64_t endUniversalMs);
    // A gap in the audio (a stop, a lost device): what was measured so far is
    // no part of what comes next.
    void Restart();

private:
    void AddPiece(const std::int16_t* pcm, std::int64_t frames);
    void ClosePiece(std::int64_t endUniversalMs);

    std::function<void(const LevelSecond&)> onSecond_;
    struct State; // libebur128's, which its header does not let us name here
    std::unique_ptr<State> state_;
    std::int64_t pieceFrames_ = 0; // frames of the piece being filled
    int pieces_ = 0;               // whole pieces of the second being filled
    LevelSecond second_;
};

} // namespace kalvo
