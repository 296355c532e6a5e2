#pragma once
// Finding whole MP3 frames in a recording without reading it all: a player
// that starts inside a file (D100) and a listener who joins the live stream
// (D101) both begin at a frame's first byte.

#include "archive/ArchiveFiles.h"

#include <cstdint>
#include <optional>

namespace kalvo {

// Whether a frame header begins at offset and its whole frame lies within size;
// its length when it does.
bool WholeFrameAt(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t& length);

// The first offset at or after from, within 8 KiB, where three frames follow
// one another (a sync word inside a frame's data does not pass for a header);
// none when there is no such place.
std::optional<std::uint64_t> FrameBoundaryFrom(int fd, std::uint64_t from, std::uint64_t size);

struct FrameStart {
    std::uint64_t Offset = 0; // the frame's first byte
    double Seconds = 0;       // where its first decoded sample lies in the file's audio (negative in the lead)
};

// The frame to feed a decoder from so that the moment `seconds` into the
// recording's audio decodes whole: three frames before the one that holds it,
// for the bit reservoir and the overlap of the frame before.
std::optional<FrameStart> FrameToStartFrom(const ArchiveFiles& files, const Recording& r, double seconds);

} // namespace kalvo
