/*
 * Encodes a short tone with the LAME library to get a genuine tag frame, then reads it with
 * ReadInfoTag, rewrites its totals with FileInfoTag and reads the result back. Comparing bytes and
 * checksum with LAME's own frame shows that a patched tag differs only where it should.
 */
#include "recording/BeEncoder.h"
#include "recording/InfoTag.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvo {
namespace {

// LAME's own tag frame of a short stream, the reference for reading and patching.
std::vector<std::uint8_t> LameTagFrame(std::int32_t mode)
{
    BeConfig c{};
    c.ConfigKind = BE_CONFIG_LAME;
    c.StructVersion = 1;
    c.StructSize = sizeof(BeConfig);
    c.SampleRate = c.ReSampleRate = 44100;
    c.Mode = mode;
    c.Bitrate = c.MaxBitrate = 128;
    c.MpegVersion = 1;
    c.Crc = -1;
    c.WriteVbrHeader = -1;
    std::uint32_t chunk = 0, outSize = 0, n = 0;
    HBE_STREAM stream = nullptr;
    EXPECT_EQ(beInitStream(&c, &chunk, &outSize, &stream), BeResult::Ok);
    const auto pcm = test::Tone(3 * 44100, 440, 8000);
    std::vector<std::uint8_t> out(outSize);
    // Here at and chunk count 16-bit samples, not bytes or frames, and the last call passes
    // whatever remains. The MP3 output is overwritten on each call because only the tag is wanted.
    for (std::size_t at = 0; at < pcm.size(); at += chunk)
        beEncodeChunk(stream, static_cast<std::uint32_t>(std::min<std::size_t>(chunk, pcm.size() - at)),
                      pcm.data() + at, out.data(), &n);
    // The order is fixed: beDeinitStream ends the encoding, beInfoTag then reports on the finished
    // stream, and beCloseStream comes last because the tag is read through the same handle.
    beDeinitStream(stream, out.data(), &n);
    std::vector<std::uint8_t> tag(4096);
    EXPECT_EQ(beInfoTag(stream, tag.data(), static_cast<std::uint32_t>(tag.size()), &n), BeResult::Ok);
    tag.resize(n);
    beCloseStream(stream);
    return tag;
}

TEST(InfoTag, ReadsLamesTagAndPatchesItAsLameWouldWriteIt)
{
    for (std::int32_t mode : {0, 3}) { // stereo and mono place the tag differently
        SCOPED_TRACE(mode);
        const auto lame = LameTagFrame(mode);
        ASSERT_GT(lame.size(), 200u);
        const auto fields = ReadInfoTag(lame.data(), lame.size());
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->Delay, 576u);
        // Integer division makes this 132300 / 1152 = 114, so the tag must count at least 115
        // frames to hold the whole tone.
        EXPECT_GT(fields->Frames, 3u * 44100 / 1152);
        EXPECT_LT(fields->Padding, 1152u + 576);

        // The CRC as LAME computes it: its own frame checks out.
        const std::size_t at = mode == 3 ? 4 + 17 : 4 + 32, lameExt = at + 120;
        // The checksum covers everything from the frame's first byte up to the checksum itself,
        // stored high byte first. In stereo at is 36 and lameExt 156, so 190 bytes are covered and
        // bytes 190 and 191 hold the result; in mono it is 175 bytes.
        EXPECT_EQ(TagCrc16(lame.data(), lameExt + 34), lame[lameExt + 34] << 8 | lame[lameExt + 35]);

        // New totals and padding: read back as written, the CRC again valid,
        // everything else as LAME left it but the seek table.
        InfoTagFields whole{fields->Frames + 1000, fields->Bytes + 417000, fields->Delay, 321};
        const auto patched = FileInfoTag(lame, whole);
        ASSERT_EQ(patched.size(), lame.size());
        const auto back = ReadInfoTag(patched.data(), patched.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Frames, whole.Frames);
        EXPECT_EQ(back->Bytes, whole.Bytes);
        EXPECT_EQ(back->Delay, 576u);
        EXPECT_EQ(back->Padding, 321u);
        EXPECT_EQ(TagCrc16(patched.data(), lameExt + 34), patched[lameExt + 34] << 8 | patched[lameExt + 35]);
        for (std::size_t i = 0; i < at + 8; ++i)
            ASSERT_EQ(patched[i], lame[i]) << "header, side information, tag name and flags at " << i;
        for (std::size_t i = lameExt; i < lameExt + 21; ++i)
            ASSERT_EQ(patched[i], lame[i]) << "LAME's extension before the delay at " << i;
    }
    EXPECT_FALSE(ReadInfoTag(nullptr, 0));
    const std::vector<std::uint8_t> notAFrame(500, 0x55);
    EXPECT_FALSE(ReadInfoTag(notAFrame.data(), notAFrame.size()));
    // A frame without a readable tag gives an empty result, not an unpatched copy, so callers can
    // tell the two apart.
    EXPECT_TRUE(FileInfoTag(notAFrame, {}).empty());
}

} // namespace
} // namespace kalvo
