/*
 * Works on one buffer of interleaved 16-bit stereo at a time, while RecordingState carries what
 * must outlast it: past means, the silence count, the hold marks and their countdown. Offset
 * removal rewrites the samples in place, so peaks taken after it are those of the corrected sound.
 * The hold marks are built from the stored segment peaks, so the peak pass has to run before them.
 */
#include "recording/SampleBlock.h"

#include "common/PcmFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kalvo {

std::int32_t DbToAmplitude(std::int32_t db)
{
    // The sign is dropped, so 6 and -6 both give 16384. The constant sits just under ln 2, which
    // leaves the quotient slightly above 16384 and lets truncation keep it.
    return static_cast<std::int32_t>(32768.0 / std::exp(std::abs(db / 6.0) * 0.69314718));
}

std::int32_t MsToFrames(std::int32_t ms)
{
    return static_cast<std::int32_t>(ms * 441LL / 10);
}

std::string RemoveDcOffset(RecordingState& s, std::int16_t* pcm, std::int64_t frames)
{
    // From the oldest end down: going up would copy entry 0 over the whole history.
    for (int k = DcHistoryLength - 2; k >= 0; --k) {
        s.DcHistoryLeft[k + 1] = s.DcHistoryLeft[k];
        s.DcHistoryRight[k + 1] = s.DcHistoryRight[k];
    }
    std::int64_t sumL = 0, sumR = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        sumL += pcm[2 * i];
        sumR += pcm[2 * i + 1];
    }
    s.DcHistoryLeft[0] = frames ? static_cast<std::int32_t>(sumL / frames) : 0;
    s.DcHistoryRight[0] = frames ? static_cast<std::int32_t>(sumR / frames) : 0;

    std::int32_t histL = 0, histR = 0;
    for (int k = 0; k <= s.DcHistoryCount; ++k) {
        histL += s.DcHistoryLeft[k];
        histR += s.DcHistoryRight[k];
    }
    // The count leaves out the current buffer, hence the + 1: the first buffer is corrected by its
    // own mean, the second, with means of 30 and 10, by 20.
    s.DcOffsetLeft = static_cast<std::int16_t>(histL / (s.DcHistoryCount + 1));
    s.DcOffsetRight = static_cast<std::int16_t>(histR / (s.DcHistoryCount + 1));
    if (s.DcHistoryCount < DcHistoryLength - 1)
        ++s.DcHistoryCount;

    const int offL = s.DcOffsetLeft, offR = s.DcOffsetRight;
    if (offL || offR) {
        // D16: clamped, since a wrap turns a loud sample into a full-scale click.
        auto minus = [](int sample, int offset) {
            return static_cast<std::int16_t>(std::clamp(sample - offset, -32768, 32767));
        };
        for (std::int64_t i = 0; i < frames; ++i) {
            pcm[2 * i] = minus(pcm[2 * i], offL);
            pcm[2 * i + 1] = minus(pcm[2 * i + 1], offR);
        }
    }
    return "L= " + std::to_string(offL) + "    R= " + std::to_string(offR);
}

std::string ElapsedText(std::int64_t byteCount)
{
    const std::int64_t s = byteCount / BytesPerSecond;
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 - (s / 3600) * 60), static_cast<long long>(s % 60));
    return text;
}

void SegmentPeaksAndSilence(RecordingState& s, const std::int16_t* pcm, std::int64_t frames, bool detectorOn,
                            const std::function<void(std::uint64_t, std::int64_t)>& report)
{
    // D2: a buffer too short for five segments still works (segments of one frame),
    // and frames past five whole segments count to the last: never a sixth.
    const std::int64_t segmentLength = frames / MeterSegments > 0 ? frames / MeterSegments : 1;
    const std::int64_t limit = frames - 3; // the last three frames are not looked at
    const std::int32_t threshold = s.SilenceThreshold;
    const std::uint64_t minFrames = static_cast<std::uint64_t>(s.SilenceMinFrames > 0 ? s.SilenceMinFrames : 0);
    s.SegmentPeaks[0][0] = s.SegmentPeaks[1][0] = 0;
    for (int d = 0; d < MeterSegments; ++d) {
        const std::int64_t begin = d * segmentLength;
        if (begin >= limit)
            break;
        const std::int64_t end = d == MeterSegments - 1 ? limit : std::min(begin + segmentLength, limit);
        std::int32_t peakL = 0, peakR = 0;
        // Starts from what earlier buffers left, so one silence can span many; with the detector
        // off it is written back unchanged.
        std::uint64_t silent = s.SilentFrames;
        for (std::int64_t i = begin; i < end; ++i) {
            const std::int32_t a = std::abs(static_cast<std::int32_t>(pcm[2 * i]));
            const std::int32_t b = std::abs(static_cast<std::int32_t>(pcm[2 * i + 1]));
            peakL = a > peakL ? a : peakL;
            peakR = b > peakR ? b : peakR;
            if (detectorOn) {
                if (a < threshold && b < threshold) {
                    ++silent;
                } else {
                    // Strictly longer: with a minimum of 4410, 4410 quiet frames go unreported and
                    // 4411 are reported. During the call SilentFrames still holds the count from
                    // the segment's start.
                    if (silent > minFrames)
                        report(silent, i);
                    silent = 0;
                }
            }
        }
        s.SilentFrames = silent;
        s.SegmentPeaks[0][d] = peakL;
        s.SegmentPeaks[1][d] = peakR;
    }
}

void UpdateHoldMarks(RecordingState& s)
{
    // Every mark starts from the last segment's, the newest level held; a louder peak then raises
    // its own segment and those after it.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < MeterSegments; ++k)
            s.PeakHold[ch][k] = s.PeakHold[ch][MeterSegments - 1];
    --s.HoldCountdown;
    std::int32_t running[2] = {0, 0};
    for (int k = 0; k < MeterSegments; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            const std::int32_t peak = s.SegmentPeaks[ch][k];
            if (s.PeakHold[ch][k] < peak) {
                s.HoldCountdown = 20;
                for (int j = k; j < MeterSegments; ++j)
                    s.PeakHold[ch][j] = peak;
            }
            if (peak > running[ch])
                running[ch] = peak;
        }
        // Due on the 21st call after the last rise in either channel, unless the first segment
        // brings a new one. The marks fall to that segment's peak and climb again: peaks of 100,
        // 300, 200, 50, 50 leave 100, 300, 300, 300, 300.
        if (s.HoldCountdown < 0) {
            s.HoldCountdown = 20;
            for (int ch = 0; ch < 2; ++ch)
                for (int j = k; j < MeterSegments; ++j)
                    s.PeakHold[ch][j] = running[ch];
        }
    }
}

} // namespace kalvo
