#include "archive/FrameSeek.h"

#include "common/FileDescriptor.h"
#include "common/PcmFormat.h"
#include "recording/Mp3Frames.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {

bool WholeFrameAt(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t& length)
{
    std::uint8_t head[4];
    if (offset + 4 > size || ::pread(fd, head, 4, static_cast<off_t>(offset)) != 4)
        return false;
    Mp3FrameHeader header;
    if (!ParseMp3FrameHeader(head, 4, header) || header.Length == 0 || offset + header.Length > size)
        return false;
    length = header.Length;
    return true;
}

namespace {

// Three whole frames one after another from offset: a sync word inside a
// frame's data does not pass for a header.
bool FramesFollowAt(int fd, std::uint64_t offset, std::uint64_t size)
{
    std::uint64_t a = 0, b = 0, c = 0;
    return WholeFrameAt(fd, offset, size, a) && WholeFrameAt(fd, offset + a, size, b) &&
           WholeFrameAt(fd, offset + a + b, size, c);
}

} // namespace

std::optional<std::uint64_t> FrameBoundaryFrom(int fd, std::uint64_t from, std::uint64_t size)
{
    for (std::uint64_t at = from; at + 4 <= size && at < from + 8192; ++at)
        if (FramesFollowAt(fd, at, size))
            return at;
    return std::nullopt;
}

std::optional<FrameStart> FrameToStartFrom(const ArchiveFiles& files, const Recording& r, double seconds)
{
    const double lead = r.StreamLead();
    const auto frame = static_cast<std::uint64_t>(
        std::max(0.0, std::floor((seconds * FrameRate + lead) / FramesPerMp3Frame) - 3));
    const auto secondsOf = [&](std::uint64_t k) {
        return (static_cast<double>(k * FramesPerMp3Frame) - lead) / FrameRate;
    };
    if (frame == 0)
        return FrameStart{r.AudioOffset, secondsOf(0)};
    const RegularFile file = OpenRegularFile(r.Path, O_RDONLY, FinalLink::Refuse); // D106
    if (!file)
        return std::nullopt;
    const int fd = file.Fd.Get();
    const auto size = static_cast<std::uint64_t>(file.Stat.st_size);
    // At a constant bitrate frame k begins within a byte of k average frames
    // in (the padding bit keeps the average): a look at the few bytes there.
    std::uint8_t head[4];
    Mp3FrameHeader header;
    std::optional<std::uint64_t> found;
    if (::pread(fd, head, 4, static_cast<off_t>(r.AudioOffset)) == 4 && ParseMp3FrameHeader(head, 4, header)) {
        const double average = 144000.0 * header.BitrateKbps / header.SampleRate;
        const auto estimate = r.AudioOffset +
                              static_cast<std::uint64_t>(std::llround(static_cast<double>(frame) * average));
        for (std::uint64_t candidate = estimate > 2 ? estimate - 2 : 0; candidate <= estimate + 2 && !found;
             ++candidate)
            if (FramesFollowAt(fd, candidate, size))
                found = candidate;
    }
    if (found)
        return FrameStart{*found, secondsOf(frame)};
    // Another bitrate within the file: its frames counted one by one.
    const auto scanned = files.Named(r.Name, true);
    // A scan counts the frame a file being recorded keeps for its tag as its first.
    const std::uint64_t skip = scanned && scanned->TagUnwritten ? 1 : 0;
    if (!scanned || scanned->FrameOffsets.size() <= skip)
        return std::nullopt;
    const std::uint64_t k = std::min<std::uint64_t>(frame, scanned->FrameOffsets.size() - 1 - skip);
    return FrameStart{scanned->FrameOffsets[k + skip], secondsOf(k)};
}

} // namespace kalvo
