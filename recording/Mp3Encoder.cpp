#include "recording/Mp3Encoder.h"

#include "common/PcmFormat.h"
#include "recording/Id3Tag.h"
#include "recording/InfoTag.h"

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
    if (infoTag)
        fileTag_.clear(); // a new file's head comes from this stream
    return true;
}

bool Mp3Encoder::Start(const RecorderSettings& settings, bool beginsFile)
{
    return Start(static_cast<std::int32_t>(settings.Mode), settings.BitRate, beginsFile);
}

bool Mp3Encoder::Differs(const RecorderSettings& settings) const
{
    return static_cast<std::int32_t>(settings.Mode) != config_.Mode || settings.BitRate != config_.Bitrate;
}

std::uint32_t Mp3Encoder::LeadSamples() const
{
    return EncoderDelaySamples + DecoderDelaySamples;
}

std::vector<std::uint8_t> Mp3Encoder::FileTag(const ClockReading& firstSample, const std::string& station) const
{
    return RecordingId3Tag(firstSample, station);
}

namespace {

// A stream's Info tag frame made true for a file: its frames and bytes, and padding.
std::vector<std::uint8_t> HeadOf(const std::vector<std::uint8_t>& tag, std::uint64_t fileBytes,
                                 std::uint64_t audioFrames, std::uint32_t padding)
{
    const auto first = ReadInfoTag(tag.data(), tag.size());
    if (!first)
        return {};
    return FileInfoTag(tag, InfoTagFields{static_cast<std::uint32_t>(audioFrames),
                                          static_cast<std::uint32_t>(fileBytes), first->Delay, padding});
}

} // namespace

std::vector<std::uint8_t> Mp3Encoder::FileHead(std::uint64_t fileBytes, std::uint64_t audioFrames,
                                               bool streamEndsInFile)
{
    // D58: the Info tag of the stream that began the file, made true for the
    // whole file: its frames and bytes, and the padding of its last stream. A
    // file closed while its stream goes on (a failure) takes the tag as it stands.
    if (fileTag_.empty())
        fileTag_ = InfoTagNow();
    return HeadOf(fileTag_, fileBytes, audioFrames, streamEndsInFile ? lastPadding_ : 0);
}

AudioEncoder::HeadMaker Mp3Encoder::FlushedStreamHead() const
{
    if (!ReadInfoTag(fileTag_.data(), fileTag_.size()))
        return {};
    return [tag = fileTag_, padding = lastPadding_](std::uint64_t fileBytes, std::uint64_t audioFrames,
                                                    bool streamEndsInFile) {
        return HeadOf(tag, fileBytes, audioFrames, streamEndsInFile ? padding : 0);
    };
}

std::vector<std::uint8_t> Mp3Encoder::BlankInfoFrame(int channelMode, std::uint32_t bitrateKbps)
{
    // The library writes its tag once a stream has ended: a stream of silence.
    Mp3Encoder blank;
    if (!blank.Start(channelMode, bitrateKbps, true))
        return {};
    TMemStream pcm, out;
    const std::vector<std::uint8_t> silence(blank.ChunkBytes());
    pcm.Write(silence.data(), static_cast<std::uint32_t>(silence.size()));
    if (!blank.EncodeFrom(pcm, blank.ChunkBytes(), out))
        return {};
    blank.Flush(out);
    return blank.fileTag_;
}

// D112: the reserved frame is a header and zeros (D100); a stream of the
// file's own bitrate and mode gives the Info tag to fill in. The audio was cut
// off, not flushed: no padding.
std::optional<std::vector<std::uint8_t>> Mp3Encoder::UnfinishedFileHead(const std::uint8_t* firstFrame,
                                                                        std::size_t size, std::uint64_t fileBytes,
                                                                        std::uint64_t audioFrames) const
{
    Mp3FrameHeader header;
    if (!ParseMp3FrameHeader(firstFrame, size, header) || header.Length > size || header.MpegVersion != 1 ||
        header.SampleRate != static_cast<int>(FrameRate))
        return std::nullopt;
    if (ReadInfoTag(firstFrame, size))
        return std::vector<std::uint8_t>{};
    const std::size_t from = header.Crc ? 6 : 4;
    if (!std::all_of(firstFrame + from, firstFrame + header.Length, [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    const std::vector<std::uint8_t> tag = BlankInfoFrame(header.ChannelMode,
                                                         static_cast<std::uint32_t>(header.BitrateKbps));
    const auto fields = ReadInfoTag(tag.data(), tag.size());
    if (!fields || tag.size() != header.Length)
        return std::nullopt;
    return FileInfoTag(tag, InfoTagFields{static_cast<std::uint32_t>(audioFrames),
                                          static_cast<std::uint32_t>(fileBytes), fields->Delay, 0});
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
    std::vector<std::uint8_t> flushedTag;
    std::uint32_t padding = 0;
    if (result_ == BeResult::Ok) {
        flushedTag = InfoTagNow();
        std::uint32_t delay = 0;
        beStreamDelays(stream_, &delay, &padding);
    }
    // The first stream of a file reserved its frame; later ones (a change of
    // bitrate or mode) run on in the same file without one.
    if (fileTag_.empty())
        fileTag_ = std::move(flushedTag);
    lastPadding_ = padding;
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
