#include "recording/InfoTag.h"

#include "recording/Mp3Frames.h"

#include <algorithm>
#include <cstring>

namespace kalvo {
namespace {

struct TagPlace {
    std::size_t Fields = 0; // the first field after the flags
    std::uint32_t Flags = 0;
    std::size_t Lame = 0; // LAME's extension
};

std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The tag sits after the header and the side information (32 bytes, 17 for
// mono, in MPEG-1), whatever the frame's CRC bit says, as LAME writes it and
// decoders look for it.
std::optional<TagPlace> Locate(const std::uint8_t* frame, std::size_t size)
{
    Mp3FrameHeader h;
    if (!ParseMp3FrameHeader(frame, size, h) || h.Length > size)
        return std::nullopt;
    const std::size_t at = 4 + (h.MpegVersion == 1 ? (h.ChannelMode == 3 ? 17 : 32) : (h.ChannelMode == 3 ? 9 : 17));
    if (at + 8 > h.Length || (std::memcmp(frame + at, "Info", 4) != 0 && std::memcmp(frame + at, "Xing", 4) != 0))
        return std::nullopt;
    TagPlace p;
    p.Flags = Get32(frame + at + 4);
    p.Fields = at + 8;
    p.Lame = p.Fields + (p.Flags & 1 ? 4 : 0) + (p.Flags & 2 ? 4 : 0) + (p.Flags & 4 ? 100 : 0) + (p.Flags & 8 ? 4 : 0);
    // Frames and bytes, and the extension through its CRC.
    if ((p.Flags & 3) != 3 || p.Lame + 36 > h.Length)
        return std::nullopt;
    return p;
}

} // namespace

std::uint16_t TagCrc16(const std::uint8_t* bytes, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

std::optional<InfoTagFields> ReadInfoTag(const std::uint8_t* frame, std::size_t size)
{
    const auto p = Locate(frame, size);
    if (!p)
        return std::nullopt;
    InfoTagFields f;
    f.Frames = Get32(frame + p->Fields);
    f.Bytes = Get32(frame + p->Fields + 4);
    const std::uint8_t* d = frame + p->Lame + 21;
    f.Delay = std::uint32_t{d[0]} << 4 | d[1] >> 4;
    f.Padding = std::uint32_t{d[1] & 0x0Fu} << 8 | d[2];
    return f;
}

std::vector<std::uint8_t> FileInfoTag(std::vector<std::uint8_t> frame, const InfoTagFields& file)
{
    const auto p = Locate(frame.data(), frame.size());
    if (!p)
        return {};
    std::uint8_t* f = frame.data();
    Put32(f + p->Fields, file.Frames);
    Put32(f + p->Fields + 4, file.Bytes);
    if (p->Flags & 4) {
        // The seek table, even across a change of bitrate: a file of constant
        // bitrate pieces is near enough linear.
        std::uint8_t* toc = f + p->Fields + 8;
        for (int i = 0; i < 100; ++i)
            toc[i] = static_cast<std::uint8_t>(i * 256 / 100);
    }
    std::uint8_t* d = f + p->Lame + 21;
    const std::uint32_t delay = std::min<std::uint32_t>(file.Delay, 0xFFF);
    const std::uint32_t padding = std::min<std::uint32_t>(file.Padding, 0xFFF);
    d[0] = static_cast<std::uint8_t>(delay >> 4);
    d[1] = static_cast<std::uint8_t>((delay & 0x0F) << 4 | padding >> 8);
    d[2] = static_cast<std::uint8_t>(padding);
    Put32(f + p->Lame + 28, file.Bytes); // the music's length, the tag's frame included
    const std::uint16_t crc = TagCrc16(f, p->Lame + 34);
    f[p->Lame + 34] = static_cast<std::uint8_t>(crc >> 8);
    f[p->Lame + 35] = static_cast<std::uint8_t>(crc);
    return frame;
}

} // namespace kalvo
