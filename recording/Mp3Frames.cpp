/*
 * Decodes a four-byte Layer III header through small lookup tables and derives the frame's length,
 * which OutputFile uses to step from frame to frame; a length of 0 ends its walk.
 */
#include "recording/Mp3Frames.h"

namespace kalvo {
namespace {

constexpr int BitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int BitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int RatesV1[4] = {44100, 48000, 32000, 0};

} // namespace

bool ParseMp3FrameHeader(const std::uint8_t* b, std::size_t available, Mp3FrameHeader& h)
{
    if (available < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    // Must come before the table lookups: rate index 3 would give a sample rate of 0 and a
    // division by zero below. On false, h is left untouched.
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    h.MpegVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.BitrateKbps = h.MpegVersion == 1 ? BitratesV1[bitrateIndex] : BitratesV2[bitrateIndex];
    h.SampleRate = RatesV1[rateIndex] / (h.MpegVersion == 1 ? 1 : h.MpegVersion == 2 ? 2 : 4);
    h.Padding = (b[2] >> 1) & 1;
    // The header bit is inverted: 0 means a CRC follows.
    h.Crc = (b[1] & 1) == 0;
    h.ChannelMode = b[3] >> 6;
    const int perFrame = h.MpegVersion == 1 ? 144000 : 72000;
    // Integer division drops the fraction: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
    // padding.
    h.Length = static_cast<std::size_t>(perFrame * h.BitrateKbps / h.SampleRate) + (h.Padding ? 1 : 0);
    return true;
}

std::size_t Mp3FrameFormat::FrameLength(const std::uint8_t* bytes, std::size_t available) const
{
    Mp3FrameHeader h;
    return ParseMp3FrameHeader(bytes, available, h) ? h.Length : 0;
}

} // namespace kalvo
