#pragma once
// MPEG audio Layer III frame headers, enough to cut an MP3 byte stream at frame
// boundaries.

#include "common/PcmFormat.h"
#include "recording/AudioEncoder.h"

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

// MP3's frames for the output file (D105): a four-byte header tells a frame's length.
class Mp3FrameFormat final : public FrameFormat {
public:
    std::size_t HeaderBytes() const override { return 4; }
    std::size_t FrameLength(const std::uint8_t* bytes, std::size_t available) const override;
    std::uint32_t SamplesPerFrame() const override { return FramesPerMp3Frame; }
};

} // namespace kalvo
