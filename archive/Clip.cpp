#include "archive/Clip.h"

#include "common/PcmFormat.h"

#include <cmath>
#include <cstdio>

namespace kalvo {

namespace {

double SecondsInto(const Recording& r, TDateTime t)
{
    return static_cast<double>(ToMs(t) - ToMs(r.Start)) / 1000.0;
}

std::string SpanName(TDateTime from, TDateTime to)
{
    const DateTimeParts a = DecodeDateTime(from), b = DecodeDateTime(to);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d_%02d_%02d - %04d-%02d-%02d %02d_%02d_%02d.mp3", a.Year,
                  a.Month, a.Day, a.Hour, a.Minute, a.Second, b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second);
    return text;
}

} // namespace

std::uint64_t FrameAt(const Recording& r, TDateTime t)
{
    // D54: frame k is heard k x 1152 / 44100 s after the file's audio start;
    // D58: less the lead of a file that is its own stream.
    const double samples = SecondsInto(r, t) * FrameRate + r.LeadSamples;
    if (samples <= 0 || r.Frames() == 0)
        return 0;
    const auto frame = static_cast<std::uint64_t>(std::floor(samples / FramesPerMp3Frame));
    return std::min(frame, r.Frames());
}

ClipPlan PlanClip(const ArchiveFiles& files, TDateTime from, TDateTime to, std::string& error)
{
    ClipPlan plan;
    const std::int64_t length = ToMs(to) - ToMs(from);
    if (length <= 0) {
        error = "the span is empty or reversed";
        return plan;
    }
    if (length > ClipLimitMs) {
        error = "a clip is at most 3 hours";
        return plan;
    }
    const auto recordings = files.RecordingsAround(from, to);
    for (const Recording& r : recordings) {
        const std::uint64_t first = FrameAt(r, from);
        // The frame that holds the span's last moment is the last one taken.
        const double endSamples = SecondsInto(r, to) * FrameRate + r.LeadSamples;
        const std::uint64_t last = endSamples <= 0
                                       ? 0
                                       : std::min<std::uint64_t>(
                                             static_cast<std::uint64_t>(std::ceil(endSamples / FramesPerMp3Frame)),
                                             r.Frames());
        if (last <= first)
            continue;
        const std::uint64_t begin = r.FrameOffsets[first];
        const std::uint64_t end = last < r.Frames() ? r.FrameOffsets[last] : r.Bytes;
        plan.Pieces.push_back(ClipPiece{r.Path, begin, end});
        plan.Bytes += end - begin;
        plan.Frames += last - first;
    }
    if (plan.Pieces.empty())
        error = "no recording covers the span";
    plan.FileName = SpanName(from, to);
    return plan;
}

} // namespace kalvo
