// The loudness meter's own arithmetic: the gating of the pieces it keeps, and
// seconds cut where they fall whatever the buffers. Agreement with an
// independent measurement (ffmpeg's ebur128) is tested on the built program.
#include "recording/Id3Tag.h"
#include "recording/Loudness.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace kalvo {
namespace {

std::vector<double> Pieces(std::initializer_list<std::pair<double, int>> runs)
{
    std::vector<double> pieces;
    for (const auto& [lufs, count] : runs)
        pieces.insert(pieces.end(), static_cast<std::size_t>(count), lufs);
    return pieces;
}

TEST(LoudnessGating, IntegratedAndRangeGateAsTheStandardsSay)
{
    const struct {
        const char* name;
        std::vector<double> pieces;
        std::optional<double> integrated, range;
    } cases[] = {
        {"steady", Pieces({{-23, 200}}), -23.0, 0.0},
        // The three blocks across a change hold a quarter to three quarters of
        // the louder side and count too, as in any meter: -23.07, not -23.
        {"silence is gated out absolutely", Pieces({{-23, 100}, {NoLoudness, 100}}), -23.07, std::nullopt},
        {"below -70 is gated out absolutely", Pieces({{-30, 100}, {-80, 100}}), -30.07, std::nullopt},
        // Equal time at -20 and -35: the mean is about -22.9, the relative gate -32.9, so -35 goes.
        {"more than 10 LU below is gated out", Pieces({{-20, 100}, {-35, 100}}), -20.06, std::nullopt},
        // -20 and -26 are both within the gates: the power mean, and a range of 6 LU.
        {"within 10 LU both count", Pieces({{-20, 100}, {-26, 100}}), -22.04, 6.0},
        {"nothing but silence", Pieces({{NoLoudness, 100}}), std::nullopt, std::nullopt},
        {"shorter than a block", Pieces({{-23, 3}}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto integrated = IntegratedLoudness(c.pieces);
        ASSERT_EQ(integrated.has_value(), c.integrated.has_value()) << c.name;
        if (integrated) {
            EXPECT_NEAR(*integrated, *c.integrated, 0.01) << c.name;
        }
        if (c.range) {
            const auto range = LoudnessRange(c.pieces);
            ASSERT_TRUE(range) << c.name;
            EXPECT_NEAR(*range, *c.range, 0.01) << c.name;
        }
    }
}

TEST(LoudnessGating, AGapBetweenSecondsIsNoPartOfAnyBlock)
{
    // Two runs of -23 with a gap: the blocks never join them, so the gap's
    // silence cannot pull the integrated value down or the range open.
    std::vector<LevelSecond> seconds;
    for (std::int64_t t : {1000, 2000, 3000, 10000, 11000, 12000}) {
        LevelSecond s;
        s.EndUniversalMs = t;
        s.Pieces.fill(-23.0);
        s.TruePeak = {-20.5, -21.0};
        seconds.push_back(s);
    }
    const LoudnessSummary sum = Summarize(seconds);
    EXPECT_EQ(sum.Seconds, 6u);
    ASSERT_TRUE(sum.Integrated);
    EXPECT_NEAR(*sum.Integrated, -23.0, 0.01);
    EXPECT_DOUBLE_EQ(sum.TruePeak, -20.5);
}

// Seconds are cut every 44100 frames wherever the buffers begin and end, and
// each is stamped with the instant its last frame was taken.
TEST(LoudnessMeter, SecondsAreCutWhereverTheBuffersEnd)
{
    std::vector<LevelSecond> seconds;
    LoudnessMeter meter([&](const LevelSecond& s) { seconds.push_back(s); });
    const double amplitude = 0.5 * 32767;
    const auto pcm = test::Tone(3 * 44100 + 1000, 997, amplitude);
    std::int64_t frame = 0;
    for (std::int64_t size : {1000, 44100, 30000, 30000, 29100, 1000}) {
        const std::int64_t end = frame + size;
        meter.Add(pcm.data() + 2 * frame, size, 100000 + end * 1000 / 44100);
        frame = end;
    }
    ASSERT_EQ(seconds.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seconds[i].EndUniversalMs, 100000 + static_cast<std::int64_t>(i + 1) * 1000);
        EXPECT_NEAR(seconds[i].SamplePeak[0], 20 * std::log10(0.5), 0.05);
        EXPECT_NEAR(seconds[i].SamplePeak[1], 20 * std::log10(0.5), 0.05);
        EXPECT_GE(seconds[i].TruePeak[0], seconds[i].SamplePeak[0] - 0.01);
    }
    // A sine at -6 dBFS on both channels is about -6 LUFS (K-weighting near 1 kHz adds a little).
    EXPECT_NEAR(seconds[2].Momentary, -6.0, 0.3);
    EXPECT_NEAR(*IntegratedLoudness(seconds[2].Pieces), -6.0, 0.3);
}

// D96: the file's loudness goes into its own tag's padding once it is
// finished; the tag still tells the file's start, and a file of another kind
// is left as it is.
TEST(LoudnessTag, GoesIntoTheTagsRoomAndLeavesTheStartReadable)
{
    test::TempDir dir;
    const ClockReading start{EncodeDateTime(2026, 12, 12, 10, 59, 50, 123), 3600};
    const std::vector<std::uint8_t> tag = RecordingId3Tag(start, "Радио 1");
    const std::string file = dir.Folder() + "12.12.2026 10_59_51.mp3";
    std::vector<std::uint8_t> bytes = tag;
    bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x64}); // a frame's head after it
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string value = "I=-23.0 LUFS; TP=-1.2 dBTP; LRA=12.5 LU";

    std::string error;
    ASSERT_TRUE(WriteLoudnessTag(file, value, error)) << error;
    const std::vector<std::uint8_t> after = test::ReadBytes(file);
    ASSERT_EQ(after.size(), bytes.size()) << "written into the room, nothing moved";
    EXPECT_EQ(std::vector<std::uint8_t>(after.end() - 4, after.end()),
              (std::vector<std::uint8_t>{0xFF, 0xFB, 0x90, 0x64}));
    const auto read = ReadRecordingStart(after.data(), after.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->UtcOffsetSeconds, 3600);
    const std::string text(after.begin(), after.end());
    EXPECT_NE(text.find(std::string("KALVO_LOUDNESS") + '\0' + value), std::string::npos);

    EXPECT_FALSE(WriteLoudnessTag(file, value, error)) << "the room holds one";
    EXPECT_NE(error.find("no room"), std::string::npos) << error;
    std::ofstream(dir.Folder() + "other.mp3") << "no tag at all";
    EXPECT_FALSE(WriteLoudnessTag(dir.Folder() + "other.mp3", value, error));
    EXPECT_EQ(test::ReadBytes(dir.Folder() + "other.mp3").size(), 13u);
    EXPECT_FALSE(WriteLoudnessTag(dir.Folder() + "missing.mp3", value, error));
}

} // namespace
} // namespace kalvo
