#include "recording/AudioEncoder.h"

#include "recording/Mp3Encoder.h"

namespace kalvo {

// D13: how much of a stream is whole frames, so no file ends inside one.
std::size_t FrameFormat::WholeFramesLength(const std::uint8_t* bytes, std::size_t size) const
{
    std::size_t at = 0;
    while (at < size) {
        if (size - at < HeaderBytes())
            return at; // a header cut short: its frame is not whole yet
        const std::size_t length = FrameLength(bytes + at, size - at);
        if (length == 0)
            return size;
        if (length > size - at)
            return at;
        at += length;
    }
    return at;
}

std::unique_ptr<AudioEncoder> MakeEncoder(const RecorderSettings&)
{
    return std::make_unique<Mp3Encoder>();
}

} // namespace kalvo
