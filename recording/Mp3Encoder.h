#pragma once
// MP3 over libmp3lame, the first recording format (D105): one encoder stream
// with its configuration and its two chunk buffers, opened for a mode and
// bitrate, fed whole chunks of PCM, flushed of its tail and closed; a file's
// ID3 tag (D59) and, at its close, its Info tag made true for the whole file
// (D58). Main thread only.

#include "recording/AudioEncoder.h"
#include "recording/BeEncoder.h"
#include "recording/MemStream.h"
#include "recording/Mp3Frames.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kalvo {

class Mp3Encoder final : public AudioEncoder {
public:
    Mp3Encoder() = default;
    ~Mp3Encoder() override { Close(); }
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    const FrameFormat& Frames() const override { return frames_; }
    bool Start(const RecorderSettings& settings, bool beginsFile) override;
    bool Differs(const RecorderSettings& settings) const override;
    bool EncodeFrom(TMemStream& pcm, std::uint32_t bytes, TMemStream& mp3) override;
    // The flushed stream's Info tag frame and padding are kept for the file's head.
    void Flush(TMemStream& mp3) override;
    void Close() override;
    bool IsOpen() const override { return stream_ != nullptr; }
    bool Ok() const override { return result_ == BeResult::Ok; }
    std::uint32_t ErrorCode() const override { return Code(result_); }
    std::uint32_t ChunkBytes() const override { return chunkSamples_ * 2; }
    std::uint32_t LeadSamples() const override;
    std::vector<std::uint8_t> FileTag(const ClockReading& firstSample, const std::string& station) const override;
    std::vector<std::uint8_t> FileHead(std::uint64_t fileBytes, std::uint64_t audioFrames,
                                       bool streamEndsInFile) override;
    HeadMaker FlushedStreamHead() const override;
    std::optional<std::vector<std::uint8_t>> UnfinishedFileHead(const std::uint8_t* firstFrame, std::size_t size,
                                                                std::uint64_t fileBytes,
                                                                std::uint64_t audioFrames) const override;

    // D119: the library's Info tag frame of a stream at a frame header's mode
    // and bitrate, as a stream of silence leaves it: the same bytes for the
    // same header, to be filled in with FileInfoTag; empty when none is made.
    static std::vector<std::uint8_t> BlankInfoFrame(int channelMode, std::uint32_t bitrateKbps);

private:
    // A new stream for mode (0 to 3) and bitrate (kbit/s); with infoTag its first
    // frame is reserved for the Info tag (a stream that begins a file).
    bool Start(std::int32_t mode, std::uint32_t bitrate, bool infoTag);
    // The open stream's Info tag frame as it stands (for a file closed while
    // its stream goes on); empty when the stream reserved none.
    std::vector<std::uint8_t> InfoTagNow() const;

    Mp3FrameFormat frames_;
    BeConfig config_{};
    HBE_STREAM stream_ = nullptr;
    BeResult result_ = BeResult::Ok;
    std::uint32_t chunkSamples_ = 0;
    std::uint32_t mp3BufferSize_ = 0;
    std::unique_ptr<std::int16_t[]> pcmChunk_;
    std::unique_ptr<std::uint8_t[]> mp3Chunk_;
    std::vector<std::uint8_t> fileTag_; // the Info tag frame of the stream that began the open file
    std::uint32_t lastPadding_ = 0;     // of the stream flushed last
};

} // namespace kalvo
