#include "recording/UnfinishedRecording.h"

#include "common/FileDescriptor.h"
#include "common/PcmFormat.h"
#include "recording/Id3Tag.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

bool ReadAt(int fd, std::uint8_t* into, std::size_t size, std::uint64_t at)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

FinishedRecording Refused(FinishedRecording r, const std::string& why)
{
    r.What = FinishedRecording::Outcome::Refused;
    r.Error = why;
    return r;
}

} // namespace

std::optional<std::int64_t> FinishedRecording::EndMs() const
{
    if (!Start)
        return std::nullopt;
    return Start->UniversalMs() + static_cast<std::int64_t>(AudioSamples * 1000 / FrameRate);
}

FinishedRecording FinishUnfinishedRecording(const std::string& path, const AudioEncoder& encoder)
{
    FinishedRecording r;
    RegularFile file = OpenRegularFile(path, O_RDWR, FinalLink::Refuse); // D106
    if (file.Error == ENOENT) {
        r.What = FinishedRecording::Outcome::Gone;
        return r;
    }
    if (!file)
        return Refused(r, file.Error ? std::strerror(file.Error) : "not a regular file");
    const int fd = file.Fd.Get();
    const auto size = static_cast<std::uint64_t>(file.Stat.st_size);

    // The tag first (D59), with when the first sample was captured.
    std::vector<std::uint8_t> head(10);
    std::uint64_t tagBytes = 0;
    if (size >= head.size() && ReadAt(fd, head.data(), head.size(), 0))
        tagBytes = Id3TagSize(head.data(), head.size());
    if (tagBytes > size)
        tagBytes = size; // a tag cut short: no audio after it
    if (tagBytes > 0) {
        std::vector<std::uint8_t> tag(tagBytes);
        if (ReadAt(fd, tag.data(), tag.size(), 0))
            r.Start = ReadRecordingStart(tag.data(), tag.size());
    }

    // Whole frames only: the first is the reserved one, a torn one ends the scan.
    const FrameFormat& frames = encoder.Frames();
    std::vector<std::uint8_t> buffer(frames.HeaderBytes());
    std::vector<std::uint8_t> first;
    std::uint64_t at = tagBytes, count = 0;
    while (at + frames.HeaderBytes() <= size && ReadAt(fd, buffer.data(), frames.HeaderBytes(), at)) {
        const std::size_t length = frames.FrameLength(buffer.data(), frames.HeaderBytes());
        if (length == 0 || at + length > size)
            break;
        if (count == 0) {
            first.resize(length);
            if (!ReadAt(fd, first.data(), length, at))
                break;
        }
        at += length;
        ++count;
    }
    // The reserved frame (D58) becomes the head; a file opened inside a stream
    // after an outage has none, and every frame of it is audio.
    auto replacement = count > 0 ? encoder.UnfinishedFileHead(first.data(), first.size(), at - tagBytes, count - 1)
                                 : std::nullopt;
    r.AudioFrames = replacement ? count - 1 : count;
    if (r.AudioFrames == 0) {
        // Its tag alone, or the reserved frame alone: nothing to hear, nothing to
        // hand on. A file of something else is left as it is.
        if (size > 0 && !r.Start && !replacement)
            return Refused(r, "it holds no recording's tag or frames");
        if (::unlink(path.c_str()) != 0)
            return Refused(r, std::strerror(errno));
        r.What = FinishedRecording::Outcome::Removed;
        return r;
    }
    if (!replacement)
        replacement.emplace();
    const std::uint64_t samples = r.AudioFrames * frames.SamplesPerFrame();
    r.AudioSamples = samples > encoder.LeadSamples() ? samples - encoder.LeadSamples() : 0;
    if (replacement->empty() && at == size) {
        r.What = FinishedRecording::Outcome::WasWhole;
        return r;
    }
    // The torn tail first, then the head that counts without it.
    if (at < size && ::ftruncate(fd, static_cast<off_t>(at)) != 0)
        return Refused(r, std::strerror(errno));
    if (!replacement->empty() && ::pwrite(fd, replacement->data(), replacement->size(), static_cast<off_t>(tagBytes)) !=
                                     static_cast<ssize_t>(replacement->size()))
        return Refused(r, std::strerror(errno));
    if (::fsync(fd) != 0)
        return Refused(r, std::strerror(errno));
    r.What = FinishedRecording::Outcome::Completed;
    return r;
}

} // namespace kalvo
