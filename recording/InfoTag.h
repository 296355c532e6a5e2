#pragma once
// The Info tag (Xing layout with LAME's extension) in the first frame of a
// recording: how many frames and bytes the file holds, and the samples of
// silence the encoder put before and after the audio, which gapless players
// and tools (ffmpeg, mpg123) skip, so that a file decodes to exactly its own
// audio and files laid end to end to the unbroken input (D58).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalvo {

// LAME's encoder delay and the samples a Layer III decoder adds before it.
inline constexpr std::uint32_t EncoderDelaySamples = 576;
inline constexpr std::uint32_t DecoderDelaySamples = 529;

struct InfoTagFields {
    std::uint32_t Frames = 0; // audio frames, the tag's own frame not counted
    std::uint32_t Bytes = 0;  // the whole file, the tag's frame included
    std::uint32_t Delay = 0;  // encoder delay, samples
    std::uint32_t Padding = 0;
};

// The fields of a frame that holds an Info or Xing tag with LAME's extension;
// none for any other frame.
std::optional<InfoTagFields> ReadInfoTag(const std::uint8_t* frame, std::size_t size);

// LAME's tag frame of a file's first stream, made true for the whole file: its
// frames, bytes and length, the last stream's padding, and the tag's CRC.
// Answers the frame unchanged in size; empty when it holds no such tag.
std::vector<std::uint8_t> FileInfoTag(std::vector<std::uint8_t> frame, const InfoTagFields& file);

// CRC-16 as the LAME tag uses it (polynomial 0x8005, reflected, start 0).
std::uint16_t TagCrc16(const std::uint8_t* bytes, std::size_t size);

} // namespace kalvo
