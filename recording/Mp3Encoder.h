#pragma once
// One encoder stream with its configuration and its two chunk buffers: opened
// for a mode and bitrate, fed whole chunks of PCM, flushed of its tail and
// closed. Main thread only.

#include "recording/BeEncoder.h"
#include "recording/MemStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo {

class Mp3Encoder {
public:
    Mp3Encoder() = default;
    ~Mp3Encoder() { Close(); }
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // A new stream for mode (0 to 3) and bitrate (kbit/s); with infoTag its first
    // frame is reserved for the Info tag (a stream that begins a file). On failure
    // the stream held so far stays as it was and Result() holds the library's code.
    bool Start(std::int32_t mode, std::uint32_t bitrate, bool infoTag = false);
    // Up to ChunkBytes() of whole frames read from pcm are encoded and the MP3
    // bytes appended to mp3; false (the code in Result()) when the library fails.
    bool EncodeFrom(TMemStream& pcm, std::uint32_t bytes, TMemStream& mp3);
    // The stream's tail appended to mp3, then the stream closed. Result() tells
    // whether the tail ends the stream cleanly. The flushed stream's Info tag
    // frame and padding stay readable until the next flush.
    void Flush(TMemStream& mp3);
    const std::vector<std::uint8_t>& FlushedInfoTag() const { return flushedTag_; }
    // The open stream's Info tag frame as it stands (for a file closed while
    // its stream goes on); empty when the stream reserved none.
    std::vector<std::uint8_t> InfoTagNow() const;
    std::uint32_t FlushedPadding() const { return flushedPadding_; }
    // Never hands a closed stream to the library again.
    void Close();

    bool IsOpen() const { return stream_ != nullptr; }
    const BeConfig& Config() const { return config_; }
    BeResult Result() const { return result_; }
    // PCM bytes of one whole chunk; 0 before the first start.
    std::uint32_t ChunkBytes() const { return chunkSamples_ * 2; }

private:
    BeConfig config_{};
    HBE_STREAM stream_ = nullptr;
    BeResult result_ = BeResult::Ok;
    std::uint32_t chunkSamples_ = 0;
    std::uint32_t mp3BufferSize_ = 0;
    std::unique_ptr<std::int16_t[]> pcmChunk_;
    std::unique_ptr<std::uint8_t[]> mp3Chunk_;
    std::vector<std::uint8_t> flushedTag_;
    std::uint32_t flushedPadding_ = 0;
};

} // namespace kalvo
