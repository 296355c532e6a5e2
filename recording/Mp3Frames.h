#pragma once
// MPEG audio Layer III frame headers, enough to cut an MP3 byte stream at frame
// boundaries.

#include <cstddef>
#include <cstdint>

namespace kalvo {

struct Mp3FrameHeader {
    int MpegVersion = 0; // 1, 2, or 25 for MPEG-2.5
    int BitrateKbps = 0;
    int SampleRate = 0;
    int ChannelMode = 0; // the header's two mode bits: 0 stereo ... 3 mono
    bool Padding = false;
    bool Crc = false;
    std::size_t Length = 0; // bytes, header included
};

// False when the four bytes are no Layer III header with a known bitrate.
bool ParseMp3FrameHeader(const std::uint8_t* bytes, std::size_t available, Mp3FrameHeader& header);

// Bytes from the start that form whole frames. Where the bytes are not frames at
// all, every byte counts as whole: nothing is ever held back for good.
std::size_t WholeFramesLength(const std::uint8_t* bytes, std::size_t size);

} // namespace kalvo
