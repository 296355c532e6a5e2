#pragma once
// The encoder's four stream calls, written over libmp3lame. Results: 0 is
// success, anything else a failure. Chunks are ChunkSamples 16-bit samples of
// interleaved stereo PCM (1152 frames); a call never yields more than
// Mp3BufferSize bytes. A stream is used from one thread at a time.

#include <cstdint>

namespace kalvo {

// What an encoder call answers; the numbers are the codes messages print.
enum class BeResult : std::uint32_t {
    Ok = 0,
    InvalidFormat = 1,
    InvalidFormatParameters = 2,
    NoMoreHandles = 3,
    InvalidHandle = 4,
    BufferTooSmall = 5,
};
inline std::uint32_t Code(BeResult result)
{
    return static_cast<std::uint32_t>(result);
}

inline constexpr std::uint32_t BE_CONFIG_LAME = 256;

// The configuration record in its LAME layout: 332 bytes, 32-bit little-endian
// fields; everything after the nineteenth field stays zero.
struct BeConfig {
    std::uint32_t ConfigKind = 0;    // BE_CONFIG_LAME
    std::uint32_t StructVersion = 0; // 1
    std::uint32_t StructSize = 0;    // 332
    std::uint32_t SampleRate = 0;    // input, Hz
    std::uint32_t ReSampleRate = 0;  // output, Hz
    std::int32_t Mode = 0;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    std::uint32_t Bitrate = 0;       // kbit/s
    std::uint32_t MaxBitrate = 0;
    std::int32_t Preset = 0;       // quality preset; 2 is high quality
    std::uint32_t MpegVersion = 0; // 1 is MPEG-1
    std::uint32_t PsyModel = 0;
    std::uint32_t Emphasis = 0;
    std::int32_t Private = 0; // Booleans: 0 false, anything else true
    std::int32_t Crc = 0;
    std::int32_t Copyright = 0;
    std::int32_t Original = 0;
    std::int32_t WriteVbrHeader = 0;
    std::int32_t EnableVbr = 0;
    std::int32_t VbrQuality = 0;
    std::uint8_t Reserved[332 - 19 * 4] = {};
};
static_assert(sizeof(BeConfig) == 332);

struct BeStreamData;
using HBE_STREAM = BeStreamData*;

BeResult beInitStream(const BeConfig* config, std::uint32_t* chunkSamples, std::uint32_t* mp3BufferSize,
                      HBE_STREAM* stream);
// A null stream answers BeResult::InvalidHandle.
BeResult beEncodeChunk(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* pcm, std::uint8_t* output,
                       std::uint32_t* written);
BeResult beDeinitStream(HBE_STREAM stream, std::uint8_t* output, std::uint32_t* written);
BeResult beCloseStream(HBE_STREAM stream);
// After beDeinitStream: the stream's Info tag frame (LAME's, which a stream
// opened with WriteVbrHeader reserved as its first frame), 0 bytes when it
// reserved none; and the samples of silence the encoder put before the audio
// (delay) and after it (padding).
BeResult beInfoTag(HBE_STREAM stream, std::uint8_t* output, std::uint32_t size, std::uint32_t* written);
BeResult beStreamDelays(HBE_STREAM stream, std::uint32_t* delay, std::uint32_t* padding);

} // namespace kalvo
