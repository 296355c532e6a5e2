#include "archive/LiveStream.h"

#include "archive/FrameSeek.h"
#include "common/PcmFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {

LiveStream::LiveStream(ArchiveFiles files) : files_(std::move(files)) {}

LiveStream::~LiveStream() = default;

bool LiveStream::Open()
{
    const auto newest = files_.Newest();
    // A newest file nobody has written to for a while is an ended recording, not one going on.
    struct stat st {};
    if (!newest || ::stat(newest->Path.c_str(), &st) != 0 ||
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) > StillFor)
        return false;
    return Follow(*newest, true);
}

bool LiveStream::Follow(const Recording& r, bool fromEnd) const
{
    // D53: never a link, nor a FIFO that would hang the open.
    RegularFile file = OpenRegularFile(r.Path, O_RDONLY, FinalLink::Refuse); // D106
    if (!file)
        return false;
    file_ = std::move(file.Fd);
    name_ = r.Name;
    const auto size = static_cast<std::uint64_t>(file.Stat.st_size);
    at_ = whole_ = r.AudioOffset;
    if (fromEnd && size > r.AudioOffset) {
        // The first frame's length tells the bytes of a second; the frames are found again from there.
        std::uint64_t frame = 0;
        const double perSecond = WholeFrameAt(file_.Get(), r.AudioOffset, size, frame)
                                     ? static_cast<double>(frame) * FrameRate / FramesPerMp3Frame
                                     : 16000;
        const auto behind = static_cast<std::uint64_t>(StartBehindSeconds * perSecond) + 4096;
        const std::uint64_t from = size > r.AudioOffset + behind ? size - behind : r.AudioOffset;
        at_ = whole_ = FrameBoundaryFrom(file_.Get(), from, size).value_or(r.AudioOffset);
    }
    WalkFrames();
    lastGrowth_ = std::chrono::steady_clock::now();
    return true;
}

void LiveStream::WalkFrames() const
{
    struct stat st {};
    if (::fstat(file_.Get(), &st) != 0)
        return;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t length = 0;
    while (WholeFrameAt(file_.Get(), whole_, size, length))
        whole_ += length;
}

long long LiveStream::Read(std::uint64_t, char* into, std::size_t n) const
{
    if (at_ >= whole_) {
        WalkFrames();
        // The file is closed once its successor is open: its last frames first, then that one.
        if (at_ >= whole_)
            if (const auto next = files_.After(name_)) {
                WalkFrames();
                if (at_ >= whole_ && !Follow(*next, false))
                    return -1;
            }
        const auto now = std::chrono::steady_clock::now();
        if (at_ < whole_)
            lastGrowth_ = now;
        else if (now - lastGrowth_ > GiveUpAfter)
            return 0; // the recording has stopped
        else
            return NothingYet;
    }
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, whole_ - at_));
    const ssize_t got = ::pread(file_.Get(), into, want, static_cast<off_t>(at_));
    if (got <= 0)
        return -1;
    at_ += static_cast<std::uint64_t>(got);
    return got;
}

} // namespace kalvo
