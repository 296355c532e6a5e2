#include "recording/Mp3Encoder.h"

#include "common/PcmFormat.h"

#include <algorithm>

namespace kalvo {

bool Mp3Encoder::Start(std::int32_t mode, std::uint32_t bitrate, bool infoTag)
{
    BeConfig c{};
    c.ConfigKind = BE_CONFIG_LAME;
    c.StructVersion = 1;
    c.StructSize = sizeof(BeConfig);
    c.SampleRate = FrameRate;
    c.ReSampleRate = FrameRate;
    c.Mode = mode;
    c.Bitrate = bitrate;
    c.MaxBitrate = bitrate;
    c.Preset = 2;
    c.MpegVersion = 1;
    c.Private = -1;
    c.Crc = -1;
    c.Copyright = -1;
    c.Original = -1;
    c.WriteVbrHeader = infoTag ? -1 : 0;
    config_ = c;

    std::uint32_t samples = 0;
    std::uint32_t bufferSize = 0;
    HBE_STREAM stream = nullptr;
    result_ = beInitStream(&config_, &samples, &bufferSize, &stream);
    if (result_ != BeResult::Ok)
        return false;
    Close(); // a stream left by a failed encode call or an earlier start
    stream_ = stream;
    chunkSamples_ = samples;
    mp3BufferSize_ = bufferSize;
    pcmChunk_ = std::make_unique<std::int16_t[]>(samples);
    mp3Chunk_ = std::make_unique<std::uint8_t[]>(bufferSize);
    return true;
}

bool Mp3Encoder::EncodeFrom(TMemStream& pcm, std::uint32_t bytes, TMemStream& mp3)
{
    bytes = std::min({bytes, ChunkBytes(), pcm.Size()}) / BytesPerFrame * BytesPerFrame;
    pcm.Read(pcmChunk_.get(), bytes);
    std::uint32_t n = 0;
    result_ = beEncodeChunk(stream_, bytes / 2, pcmChunk_.get(), mp3Chunk_.get(), &n);
    if (result_ != BeResult::Ok)
        return false;
    mp3.Write(mp3Chunk_.get(), n);
    return true;
}

void Mp3Encoder::Flush(TMemStream& mp3)
{
    std::uint32_t n = 0;
    result_ = mp3Chunk_ ? beDeinitStream(stream_, mp3Chunk_.get(), &n) : BeResult::InvalidHandle;
    if (n != 0 && n <= mp3BufferSize_)
        mp3.Write(mp3Chunk_.get(), n);
    flushedTag_.clear();
    flushedPadding_ = 0;
    if (result_ == BeResult::Ok) {
        flushedTag_ = InfoTagNow();
        std::uint32_t delay = 0;
        beStreamDelays(stream_, &delay, &flushedPadding_);
    }
    Close();
}

std::vector<std::uint8_t> Mp3Encoder::InfoTagNow() const
{
    std::vector<std::uint8_t> tag(4096); // a frame is at most 1441 bytes
    std::uint32_t n = 0;
    if (!stream_ || !config_.WriteVbrHeader ||
        beInfoTag(stream_, tag.data(), static_cast<std::uint32_t>(tag.size()), &n) != BeResult::Ok)
        n = 0;
    tag.resize(n);
    return tag;
}

void Mp3Encoder::Close()
{
    if (stream_)
        beCloseStream(stream_);
    stream_ = nullptr;
}

} // namespace kalvo
