/*
 * Builds the tag that opens a recording, later adds the loudness to it in place, and reads the
 * start time back. RecordingId3Tag lays down the frames and then zero padding; WriteLoudnessTag
 * walks the frames to the first zero id and overwrites padding there, so the audio behind the tag
 * never moves. Id3TagSize is the common gate: both the writer and ReadRecordingStart go on only
 * when it finds a header, and both accept major version 4 alone.
 */
#include "recording/Id3Tag.h"

#include "common/DateTime.h"
#include "common/FileDescriptor.h"
#include "common/Translation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

void PutSyncsafe(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Seven bits go into each byte, highest first, so the top bit stays clear: 300 becomes 0, 0,
    // 2, 44. Only values below 2^28 survive the round trip.
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}

std::uint32_t GetSyncsafe(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 21 | std::uint32_t{p[1]} << 14 | std::uint32_t{p[2]} << 7 | p[3];
}

void TextFrame(std::vector<std::uint8_t>& out, const char* id, const std::string& text)
{
    out.insert(out.end(), id, id + 4);
    // The frame's size counts the encoding byte and the text, but not the ten header bytes.
    PutSyncsafe(out, static_cast<std::uint32_t>(text.size() + 1));
    out.push_back(0);
    out.push_back(0);
    out.push_back(3); // UTF-8
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::vector<std::uint8_t> RecordingId3Tag(const ClockReading& firstSample, const std::string& station)
{
    const std::string start = StartText(firstSample);
    std::vector<std::uint8_t> frames;
    // The first 19 characters are as long as "yyyy-mm-ddThh:mm:ss", which drops the milliseconds
    // and the UTC offset; the TXXX frame keeps the full text.
    TextFrame(frames, "TDRC", start.substr(0, 19));
    // The zero byte ends the description; ReadRecordingStart matches up to and including it.
    TextFrame(frames, "TXXX", std::string(StartTagName) + '\0' + start);
    if (!station.empty())
        TextFrame(frames, "TRSN", station);
    frames.resize(frames.size() + LoudnessTagRoom, 0); // padding, zeros as ID3v2.4 has it
    std::vector<std::uint8_t> tag = {'I', 'D', '3', 4, 0, 0};
    // The size in the header leaves out the header itself but includes the padding, so players
    // skip both and the audio starts right after.
    PutSyncsafe(tag, static_cast<std::uint32_t>(frames.size()));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

bool WriteLoudnessTag(const std::string& path, const std::string& value, std::string& error)
{
    const RegularFile file = OpenRegularFile(path, O_RDWR, FinalLink::Refuse); // D106
    if (!file) {
        error = file.Error ? std::string(std::strerror(file.Error)) : TrEn("Id3Tag", "not a regular file");
        return false;
    }
    const int fd = file.Fd.Get();
    std::vector<std::uint8_t> tag(10);
    std::size_t size = 0;
    if (::pread(fd, tag.data(), 10, 0) == 10)
        size = Id3TagSize(tag.data(), 10);
    if (size > 0) {
        tag.resize(size);
        // A tag cut short by the end of the file counts as no tag.
        if (::pread(fd, tag.data(), size, 0) != static_cast<ssize_t>(size))
            size = 0;
    }
    // The frames end where the padding begins: a frame id of zeros.
    const std::size_t end = size > 0 ? 10 + GetSyncsafe(tag.data() + 6) : 0;
    std::size_t at = 10;
    // A damaged frame length can carry the position past the end; the room check below then
    // refuses the write.
    while (size > 0 && at + 10 <= end && tag[at] != 0)
        at += 10 + GetSyncsafe(tag.data() + at + 4);
    std::vector<std::uint8_t> frame;
    // With a value of 38 characters the frame takes 10 + 1 + 14 + 1 + 38 = 64 bytes, within the 96
    // set aside.
    TextFrame(frame, "TXXX", std::string(LoudnessTagName) + '\0' + value);
    bool done = false;
    if (size == 0 || tag[3] != 4)
        error = TrEn("Id3Tag", "no tag of this program's");
    else if (at + frame.size() > end)
        error = TrEn("Id3Tag", "no room left in the tag");
    else if (::pwrite(fd, frame.data(), frame.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(frame.size()))
        error = std::strerror(errno);
    else
        done = true;
    return done;
}

std::size_t Id3TagSize(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size < 10 || std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xFF || bytes[4] == 0xFF)
        return 0;
    // A set top bit cannot occur in a syncsafe size, so these bytes are no tag header.
    for (int i = 6; i < 10; ++i)
        if (bytes[i] & 0x80)
            return 0;
    const bool footer = bytes[5] & 0x10;
    return 10 + GetSyncsafe(bytes + 6) + (footer ? 10 : 0);
}

std::optional<ClockReading> ReadRecordingStart(const std::uint8_t* tag, std::size_t size)
{
    const std::size_t whole = Id3TagSize(tag, size);
    if (whole == 0 || whole > size || tag[3] != 4)
        return std::nullopt;
    const std::size_t end = 10 + GetSyncsafe(tag + 6);
    for (std::size_t at = 10; at + 10 <= end;) {
        const std::uint32_t length = GetSyncsafe(tag + at + 4);
        // A zero length means padding has been reached; a frame running past the end stops the
        // search before its body is read.
        if (length == 0 || at + 10 + length > end)
            break;
        const char* body = reinterpret_cast<const char*>(tag + at + 10);
        const std::string text(body, length);
        if (std::memcmp(tag + at, "TXXX", 4) == 0 && text.size() > 1 && text[0] == 3 &&
            text.compare(1, std::strlen(StartTagName) + 1, std::string(StartTagName) + '\0') == 0) {
            // Skips the encoding byte, the description and its zero, leaving the text StartText
            // made.
            return ParseStartText(text.substr(2 + std::strlen(StartTagName)));
        }
        at += 10 + length;
    }
    return std::nullopt;
}

} // namespace kalvo
