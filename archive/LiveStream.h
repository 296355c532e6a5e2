#pragma once
// /live (D101): what is being recorded, as one MP3 stream that goes on: the
// newest recording from its last whole frames, each frame as soon as it is
// written, and on into the next file when the recorder opens one. Any player
// that reads MP3 over HTTP plays it.

#include "archive/ArchiveFiles.h"
#include "common/FileDescriptor.h"
#include "archive/HttpMessage.h"

#include <chrono>
#include <string>

namespace kalvo {

class LiveStream final : public ByteSource {
public:
    // How far behind the newest written frame a listener starts.
    static constexpr double StartBehindSeconds = 0.5;
    // A recording that stops growing for this long ends the stream.
    static constexpr std::chrono::seconds GiveUpAfter{60};
    // A newest file unchanged this long is no recording going on: nothing to follow.
    static constexpr std::chrono::seconds StillFor{15};

    explicit LiveStream(ArchiveFiles files);
    ~LiveStream() override;
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // False when there is no recording going on to follow.
    bool Open();
    std::uint64_t Size() const override { return UnknownSize; }
    // One connection reads at a time; the offset is the stream's own.
    long long Read(std::uint64_t offset, char* into, std::size_t n) const override;

private:
    bool Follow(const Recording& r, bool fromEnd) const;
    // Moves the end of whole frames on as far as the file has grown.
    void WalkFrames() const;

    ArchiveFiles files_;
    mutable FileDescriptor file_;
    mutable std::string name_;
    mutable std::uint64_t at_ = 0;    // the next byte to send
    mutable std::uint64_t whole_ = 0; // where the last whole frame ends
    mutable std::chrono::steady_clock::time_point lastGrowth_;
};

} // namespace kalvo
