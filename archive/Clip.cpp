#include "archive/Clip.h"

#include "common/PcmFormat.h"
#include "recording/InfoTag.h"
#include "recording/Mp3Encoder.h"
#include "recording/Mp3Frames.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace kalvo {

namespace {

double SecondsInto(const Recording& r, std::int64_t universalMs)
{
    return static_cast<double>(universalMs - r.Start.UniversalMs()) / 1000.0;
}

// D119: a file being recorded begins with its kept frame, then its stream,
// whose frames run the encoder's and the decoder's delay ahead of its audio:
// counted so, its frames hold the moments they hold once it is closed, and a
// clip of it is the same bytes before and after. (Its kept frame was taken
// for audio: a clip 65 ms off that changed once the file closed.)
double LeadOf(const Recording& r)
{
    return r.TagUnwritten ? FramesPerMp3Frame + EncoderDelaySamples + DecoderDelaySamples : r.LeadSamples;
}

std::uint64_t FirstAudioFrame(const Recording& r)
{
    return r.TagUnwritten ? 1 : 0;
}

// "2026-12-13 14_05_00"; D61: in autumn's repeated hour with the offset, "2026-10-25 02_30_00+0100".
std::string MomentName(const ClockReading& t)
{
    const DateTimeParts p = DecodeDateTime(t.Local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d_%02d_%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    std::string name = text;
    if (ReadingsOf(t.Local).size() > 1) {
        const int minutes = std::abs(t.UtcOffsetSeconds) / 60;
        std::snprintf(text, sizeof text, "%c%02d%02d", t.UtcOffsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
        name += text;
    }
    return name;
}

std::string SpanName(const ClockReading& from, const ClockReading& to)
{
    return MomentName(from) + " - " + MomentName(to) + ".mp3";
}

// D60: a frame's data may begin up to 511 bytes back in the frames before it,
// and its first samples overlap the frame before: enough frames for both, at
// most three (what the Info tag's 12-bit delay can skip).
std::uint64_t LeadIn(const Recording& r, std::uint64_t first)
{
    if (LeadOf(r) == 0)
        return 0;                                            // a file recorded before plays as it always did
    const std::uint64_t before = first - FirstAudioFrame(r); // audio frames before the first
    std::uint64_t lead = 0, bytes = 0;
    while (lead < before && lead < 3 && bytes < 512) {
        ++lead;
        bytes += r.FrameOffsets[first - lead + 1] - r.FrameOffsets[first - lead];
    }
    return std::min<std::uint64_t>(lead + (lead < before ? 1 : 0), 3);
}

// D119: the clip's own head, from its first frame's mode and bitrate alone,
// so that it is the same whichever file, closed or not, the clip begins in.
std::vector<std::uint8_t> ClipHeadFrame(const Recording& r)
{
    Mp3FrameHeader header;
    if (!ParseMp3FrameHeader(r.InfoFrame.data(), r.InfoFrame.size(), header))
        return {};
    return Mp3Encoder::BlankInfoFrame(header.ChannelMode, static_cast<std::uint32_t>(header.BitrateKbps));
}

} // namespace

std::int64_t FrameTimeMs(const Recording& r, std::uint64_t frame)
{
    const double samples = static_cast<double>(frame * FramesPerMp3Frame) - LeadOf(r);
    return r.Start.UniversalMs() + std::llround(samples * 1000.0 / FrameRate);
}

std::uint64_t FrameAt(const Recording& r, std::int64_t t)
{
    // D54: frame k is heard k x 1152 / 44100 s after the file's audio start;
    // D58: less the lead of a file that is its own stream.
    const double samples = SecondsInto(r, t) * FrameRate + LeadOf(r);
    if (samples <= 0 || r.Frames() == 0)
        return std::min(FirstAudioFrame(r), r.Frames());
    const auto frame = static_cast<std::uint64_t>(std::floor(samples / FramesPerMp3Frame));
    return std::min(std::max(frame, FirstAudioFrame(r)), r.Frames());
}

ClipPlan PlanClip(const ArchiveFiles& files, const ClockReading& fromReading, const ClockReading& toReading,
                  std::string& error)
{
    ClipPlan plan;
    const std::int64_t from = fromReading.UniversalMs(), to = toReading.UniversalMs();
    const std::int64_t length = to - from;
    if (length <= 0) {
        error = "the span is empty or reversed";
        return plan;
    }
    if (length > ClipLimitMs) {
        error = "a clip is at most 3 hours";
        return plan;
    }
    const auto recordings = files.RecordingsAround(fromReading, toReading);
    const Recording* firstRecording = nullptr;
    double fromSample = 0, toSample = 0; // the requested moments among the clip's decoded samples
    for (const Recording& r : recordings) {
        std::uint64_t first = FrameAt(r, from);
        // The frame that holds the span's last moment is the last one taken.
        const double endSamples = SecondsInto(r, to) * FrameRate + LeadOf(r);
        const std::uint64_t last = endSamples <= 0
                                       ? 0
                                       : std::min<std::uint64_t>(
                                             static_cast<std::uint64_t>(std::ceil(endSamples / FramesPerMp3Frame)),
                                             r.Frames());
        if (last <= first)
            continue;
        if (plan.Pieces.empty()) {
            // D60: lead-in frames, so that the first requested frame decodes whole.
            first -= LeadIn(r, first);
            firstRecording = &r;
            fromSample = SecondsInto(r, from) * FrameRate + LeadOf(r) - static_cast<double>(first * FramesPerMp3Frame);
        }
        toSample = static_cast<double>(plan.Frames * FramesPerMp3Frame) + endSamples -
                   static_cast<double>(first * FramesPerMp3Frame);
        const std::uint64_t begin = r.FrameOffsets[first];
        const std::uint64_t end = last < r.Frames() ? r.FrameOffsets[last] : r.Bytes;
        // D120: the audio the piece holds, within the file's own: not its
        // lead-in before the file's first sample, not the codec's padding after its last.
        const std::int64_t audioFrom = r.Start.UniversalMs();
        const std::int64_t audioTo = audioFrom + std::llround(r.Seconds() * 1000.0);
        plan.Pieces.push_back(ClipPiece{r.Path, begin, end, std::max({from, FrameTimeMs(r, first), audioFrom}),
                                        std::min({to, FrameTimeMs(r, last), audioTo})});
        plan.Bytes += end - begin;
        plan.Frames += last - first;
    }
    // D83: the newest file may be the one being recorded; its frames end where
    // its writing has got to, and the clip with them.
    if (!recordings.empty() && !plan.Pieces.empty() && plan.Pieces.back().Path == recordings.back().Path &&
        plan.Pieces.back().ToMs < to && files.IsNewest(recordings.back()))
        plan.EndsAtLastFrame = true;
    if (plan.Pieces.empty())
        error = "no recording covers the span";
    else if (const auto template_ = ClipHeadFrame(*firstRecording); LeadOf(*firstRecording) > 0 && !template_.empty()) {
        // Gapless decoders skip the delay and the decoder's own 529 samples, and
        // end padding less those 529 before the last frame's end.
        const auto clamp = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 4095L)); };
        const std::uint32_t delay = clamp(fromSample - DecoderDelaySamples);
        const std::uint32_t padding = clamp(static_cast<double>(plan.Frames * FramesPerMp3Frame) + DecoderDelaySamples -
                                            toSample);
        const auto head = FileInfoTag(
            template_, InfoTagFields{static_cast<std::uint32_t>(plan.Frames),
                                     static_cast<std::uint32_t>(plan.Bytes + template_.size()), delay, padding});
        plan.Head.assign(head.begin(), head.end());
        plan.Bytes += plan.Head.size();
    }
    plan.FileName = SpanName(fromReading, toReading);
    return plan;
}

} // namespace kalvo
