#pragma once
// D105: a recording format as the pipeline drives it. Its encoder takes whole
// chunks of 16-bit stereo PCM and appends its bytes to a sink, ends a stream
// with its tail, and says how far its decoded audio runs ahead of the PCM; its
// frames tell the output file where whole frames end; and it makes a file's
// own head: the tag a file begins with (when its first sample was captured)
// and what is written over the file's reserved first frame at its close.
// MP3 over libmp3lame (Mp3Encoder) is the first. Main thread only.

#include "common/Clock.h"
#include "recording/MemStream.h"
#include "recording/RecorderSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

// How a format's bytes divide into frames.
class FrameFormat {
public:
    virtual ~FrameFormat() = default;
    // Bytes a frame's header needs before FrameLength can tell its length.
    virtual std::size_t HeaderBytes() const = 0;
    // The length of the frame that begins at bytes, header included; 0 when
    // no frame begins there.
    virtual std::size_t FrameLength(const std::uint8_t* bytes, std::size_t available) const = 0;
    // PCM frames (samples of each channel) that one of its frames holds.
    virtual std::uint32_t SamplesPerFrame() const = 0;

    // Bytes from the start that form whole frames. Where the bytes are no
    // frames at all, every byte counts as whole: nothing is held back for good.
    std::size_t WholeFramesLength(const std::uint8_t* bytes, std::size_t size) const;
};

class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;

    virtual const FrameFormat& Frames() const = 0;

    // A new stream for the settings' bitrate and mode; one that begins a file
    // keeps its first frame for the file's head. On failure the stream held so
    // far stays as it was and ErrorCode() tells the library's code.
    virtual bool Start(const RecorderSettings& settings, bool beginsFile) = 0;
    // Whether the settings ask for another stream than the one started last.
    virtual bool Differs(const RecorderSettings& settings) const = 0;
    // Up to ChunkBytes() of whole PCM frames read from pcm are encoded and the
    // bytes appended to out; false when the library fails.
    virtual bool EncodeFrom(TMemStream& pcm, std::uint32_t bytes, TMemStream& out) = 0;
    // The stream's tail appended to out, then the stream closed; Ok() tells
    // whether the tail ends the stream cleanly.
    virtual void Flush(TMemStream& out) = 0;
    // Never hands a closed stream to the library again.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Ok() const = 0;
    virtual std::uint32_t ErrorCode() const = 0;
    // PCM bytes of one whole chunk; 0 before the first start.
    virtual std::uint32_t ChunkBytes() const = 0;
    // Samples by which a stream's decoded frames run ahead of its audio: the
    // encoder's delay and a decoder's.
    virtual std::uint32_t LeadSamples() const = 0;

    // The tag a file begins with: when its first sample was captured, and the station.
    virtual std::vector<std::uint8_t> FileTag(const ClockReading& firstSample, const std::string& station) const = 0;
    // At a file's close, what replaces its reserved first frame: the head made
    // true for the whole file (its size, its audio frames after the reserved
    // one, and the padding of its last stream when that stream ended in it);
    // none leaves the frame as it is.
    virtual std::vector<std::uint8_t> FileHead(std::uint64_t fileBytes, std::uint64_t audioFrames,
                                               bool streamEndsInFile) = 0;
    // D122: FileHead of the stream just flushed, kept for the file that takes
    // that stream's start later (its bytes waited out a full disk while the
    // encoder went on to the next stream).
    using HeadMaker = std::function<std::vector<std::uint8_t>(std::uint64_t fileBytes, std::uint64_t audioFrames,
                                                              bool streamEndsInFile)>;
    virtual HeadMaker FlushedStreamHead() const = 0;
    // D112: the head of a file whose close never came (the recorder was
    // killed), from the frame it begins with after its tag: what to write over
    // that frame, made true for the file's size and audio frames; an empty one
    // when the file has its head already; none when this format did not begin
    // the file. Needs no stream of its own, and leaves the one running alone.
    virtual std::optional<std::vector<std::uint8_t>> UnfinishedFileHead(const std::uint8_t* firstFrame,
                                                                        std::size_t size, std::uint64_t fileBytes,
                                                                        std::uint64_t audioFrames) const = 0;
};

// The encoder of the format the settings choose.
std::unique_ptr<AudioEncoder> MakeEncoder(const RecorderSettings& settings);

} // namespace kalvo
