#include "tests/recording/PipelineFixture.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

using test::DecodeMp3;
using test::FileNames;
using test::ReadBytes;
using test::ScanMp3;

class EncoderTest : public test::PipelineFixture {
protected:
    EncoderTest() { settings.SaveFiles = true; }

    std::vector<std::uint8_t> OnlyFile()
    {
        const auto names = FileNames(dir.Path());
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::vector<std::uint8_t>{} : ReadBytes(dir.Path() / names[0]);
    }
};

TEST_F(EncoderTest, AToneComesOutAsConstantBitrateMpeg1Layer3AtItsLengthAndPitch)
{
    const struct {
        int mode;
        int kbps;
    } cases[] = {{0, 128}, {3, 64}, {1, 320}, {2, 192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kbps);
        test::TempDir folder;
        pipeline.SetOutputFolder(folder.Folder());
        settings.BitRate = static_cast<std::uint32_t>(c.kbps);
        settings.Mode = static_cast<Mp3Mode>(c.mode);
        fed = 0;
        StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
        FeedSeconds(4, 1000, 3277); // -20 dBFS
        pipeline.EncoderFinish();
        const auto names = FileNames(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        const auto bytes = ReadBytes(folder.Path() / names[0]);
        const auto scan = ScanMp3(bytes);
        EXPECT_TRUE(scan.StartsWithHeader);
        EXPECT_TRUE(scan.WholeFramesOnly);
        EXPECT_EQ(scan.MpegVersion, 1);
        EXPECT_TRUE(scan.AllCrc);
        EXPECT_TRUE(scan.InfoTag) << "D58: a file begins with its Info tag";
        ASSERT_FALSE(scan.Bitrates.empty());
        for (std::size_t i = 0; i < scan.Bitrates.size(); ++i) {
            ASSERT_EQ(scan.Bitrates[i], c.kbps) << "frame " << i;
            ASSERT_EQ(scan.ChannelModes[i], c.mode) << "frame " << i;
        }
        const auto pcm = DecodeMp3(bytes);
        const std::int64_t frames = static_cast<std::int64_t>(pcm.size() / 2);
        EXPECT_EQ(frames, static_cast<std::int64_t>(scan.Bitrates.size()) * 1152);
        EXPECT_EQ(test::DecodeMp3Gapless(bytes).size() / 2, 4u * 44100) << "a gapless decoder gives all 4 s, exactly";
        // Whole input less the chunk left pending at Stop, plus the encoder's delay.
        EXPECT_NEAR(double(frames), 4 * 44100.0, 3 * 1152.0);
        EXPECT_NEAR(test::ToneFrequency(pcm, 44100, 3 * 44100), 1000.0, 2.0);
        EXPECT_NEAR(test::PeakOf(pcm, 44100, 3 * 44100), 3277, 3277 * 0.12);
        journal.clear();
    }
}

TEST_F(EncoderTest, ABitrateChangeFlushesTheOldStreamIntoTheSameFile)
{
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    FeedSeconds(3);
    settings.BitRate = 192; // taken up by the next buffer
    FeedSeconds(3);
    pipeline.EncoderFinish();
    const auto scan = ScanMp3(OnlyFile());
    EXPECT_TRUE(scan.WholeFramesOnly);
    ASSERT_GT(scan.Bitrates.size(), 100u);
    const auto firstNew = std::find(scan.Bitrates.begin(), scan.Bitrates.end(), 192);
    ASSERT_NE(firstNew, scan.Bitrates.end());
    EXPECT_TRUE(std::all_of(scan.Bitrates.begin(), firstNew, [](int b) { return b == 128; }));
    EXPECT_TRUE(std::all_of(firstNew, scan.Bitrates.end(), [](int b) { return b == 192; }));
    // The old stream's tail: about three seconds of 128 kbit/s frames, flushed.
    EXPECT_NEAR(double(firstNew - scan.Bitrates.begin()), 3 * 44100 / 1152.0, 3);
    // D58: the file's Info tag counts both streams, so ffprobe's length is what
    // a player decodes (it once said 31 s of a file that played 41 s).
    const auto names = FileNames(dir.Path());
    ASSERT_EQ(names.size(), 1u);
    const double decoded = test::DecodeWithProgram("ffmpeg", dir.Path() / names[0]).size() / 2 / 44100.0;
    EXPECT_NEAR(test::FfprobeSeconds(dir.Path() / names[0]), decoded, 0.06);
    EXPECT_NEAR(decoded, 6.0, 0.1) << "six seconds in, and the encoder's silence between the streams";
}

// A restart ends one encoder stream and begins another, whose delay and
// padding a gapless decoder gives as silence between them.
TEST_F(EncoderTest, AChangeMadeBackBeforeTheNextBufferCausesNoRestart)
{
    settings.RemoveDc = false;
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    FeedSeconds(2, 440, 12000);
    settings.BitRate = 192;
    settings.BitRate = 128;
    FeedSeconds(2, 440, 12000);
    pipeline.EncoderFinish();
    EXPECT_EQ(test::DecodeMp3Gapless(OnlyFile()).size() / 2, 4u * 44100) << "one stream, exactly the input";

    test::TempDir other;
    pipeline.SetOutputFolder(other.Folder());
    fed = 0;
    StartAt(EncodeDateTime(2024, 5, 1, 13, 0, 0));
    FeedSeconds(2, 440, 12000);
    settings.Mode = Mp3Mode::Mono;
    FeedSeconds(2, 440, 12000);
    pipeline.EncoderFinish();
    const auto names = FileNames(other.Path());
    ASSERT_EQ(names.size(), 1u);
    const auto bytes = ReadBytes(other.Path() / names[0]);
    EXPECT_EQ(ScanMp3(bytes).ChannelModes.back(), 3) << "the change took effect";
    EXPECT_GT(test::DecodeMp3Gapless(bytes).size() / 2, 4u * 44100) << "a second stream";
}

// D58: each file of a recording split three times is its own encoder stream
// with an Info tag: decoded alone by a gapless decoder (libmpg123) it is
// exactly its span of the input, from its first sample (a file once began
// with ~58 ms of damage, its first frames pointing into the previous file);
// the lengths add up to the input, and the files in a row play it unbroken.
TEST_F(EncoderTest, EachFileOfASplitRecordingDecodesAloneToExactlyItsSpan)
{
    settings.RemoveDc = false; // the PCM goes in unchanged
    settings.EvenHours = false;
    settings.Interval = "00:00:02";
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(7, 440, 12000); // buffers at 01.3 ... 07.3 s; splits at 02.3, 04.3 and 06.3 s
    pipeline.EncoderFinish();
    const auto names = FileNames(dir.Path());
    ASSERT_EQ(names.size(), 4u);
    const auto input = test::Tone(7 * 44100, 440, 12000);
    const std::int64_t spans[] = {44100, 2 * 44100, 2 * 44100, 2 * 44100};
    // D59: when each file's first sample was captured (a buffer before it arrived), as ffprobe reads it.
    const char* starts[] = {"2024-05-01T12:00:00.300+00:00", "2024-05-01T12:00:01.300+00:00",
                            "2024-05-01T12:00:03.300+00:00", "2024-05-01T12:00:05.300+00:00"};
    std::vector<std::int16_t> joined;
    std::int64_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto bytes = ReadBytes(dir.Path() / names[i]);
        const auto scan = ScanMp3(bytes);
        EXPECT_TRUE(scan.WholeFramesOnly);
        EXPECT_TRUE(scan.InfoTag);
        EXPECT_EQ(test::FfprobeTag(dir.Path() / names[i], "KALVO_START"), starts[i]);
        EXPECT_EQ(test::FfprobeTag(dir.Path() / names[i], "date"), std::string(starts[i]).substr(0, 19));
        const auto pcm = test::DecodeMp3Gapless(bytes);
        ASSERT_EQ(static_cast<std::int64_t>(pcm.size() / 2), spans[i]) << "exactly its own audio";
        // Sample by sample against its span: it matches best unshifted, better
        // than one sample either way, so it starts exactly where its span does.
        auto error = [&](int shift) {
            double e = 0, signal = 0;
            for (std::int64_t k = 2; k < spans[i] - 2; ++k) {
                const double want = input[static_cast<std::size_t>(2 * (at + k + shift))];
                const double d = pcm[static_cast<std::size_t>(2 * k)] - want;
                e += d * d;
                signal += want * want;
            }
            return std::sqrt(e / signal);
        };
        EXPECT_LT(error(0), error(-1));
        EXPECT_LT(error(0), error(1));
        EXPECT_LT(error(0), 0.07) << "the codec's own error";
        std::int32_t worstStart = 0;
        for (std::size_t k = 0; k < 2048; ++k)
            worstStart = std::max(worstStart, std::abs(pcm[2 * k] - input[static_cast<std::size_t>(2 * at) + 2 * k]));
        EXPECT_LT(worstStart, 3000) << "an undamaged start (the damaged one was off by 14,674)";
        // And as the outside world's players and tools decode and measure it.
        for (const char* program : {"ffmpeg", "mpg123"})
            EXPECT_EQ(static_cast<std::int64_t>(test::DecodeWithProgram(program, dir.Path() / names[i]).size() / 2),
                      spans[i])
                << program;
        // ffprobe counts the tag's frames, with the encoder's delay and padding: two frames at most.
        EXPECT_NEAR(test::FfprobeSeconds(dir.Path() / names[i]), spans[i] / 44100.0, 0.06) << "ffprobe's length";
        joined.insert(joined.end(), pcm.begin(), pcm.end());
        at += spans[i];
    }
    EXPECT_EQ(static_cast<std::int64_t>(joined.size() / 2), 7 * 44100) << "the lengths add up to the input";
    // No gap where one file ends and the next begins: every 10 ms window is loud.
    for (std::size_t k = 0; k + 441 <= joined.size() / 2; k += 441)
        ASSERT_GT(test::PeakOf(joined, static_cast<std::int64_t>(k), static_cast<std::int64_t>(k + 441)), 10000)
            << "window at frame " << k;
}

TEST_F(EncoderTest, AFailedEncodeCallIsSaidOnceAndTheNextBufferRestartsTheStream)
{
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    FeedSeconds(2);
    encoder.Close(); // the library loses the stream
    FeedSeconds(1);
    EXPECT_TRUE(state.EncoderReconfigure);
    FeedSeconds(3);
    EXPECT_FALSE(state.EncoderReconfigure);
    pipeline.EncoderFinish();
    const auto failures = std::count_if(journal.begin(), journal.end(), [](const std::string& l) {
        return l.find("Ошибка кодировщика MP3") != std::string::npos;
    });
    EXPECT_EQ(failures, 1);
    const auto scan = ScanMp3(OnlyFile());
    EXPECT_TRUE(scan.WholeFramesOnly);
    // Six seconds less the one dropped chunk and the chunk pending at Stop.
    EXPECT_NEAR(double(scan.Bitrates.size()), 6 * 44100 / 1152.0, 4);
}

// An encoder that could not restart once let the waiting PCM grow without end
// (a memmove of the whole backlog per buffer, then bad_alloc) while the journal
// said "перезапуск".
TEST_F(EncoderTest, AnEncoderThatCannotRestartKeepsABoundedBacklogAndSaysWhatWasLost)
{
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    FeedSeconds(1);
    settings.Mode = Mp3Mode::None; // no mode the library knows
    FeedSeconds(20);
    EXPECT_LE(pendingPcm.Size(), RecordingPipeline::PendingPcmLimit);
    auto said = [&](const char* text) {
        return std::count_if(journal.begin(), journal.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(said("не удаётся перезапустить"), 1);
    EXPECT_EQ(said("перезапуск"), 0) << "no restart is promised that does not happen";

    settings.Mode = Mp3Mode::Stereo;
    FeedSeconds(1);
    ASSERT_EQ(said("Кодировщик MP3 снова работает; потеряно "), 1);
    const std::string& back = journal.back();
    const int lostMs = std::stoi(back.substr(back.find("потеряно ") + std::string("потеряно ").size()));
    // The 20 s while it was down and the buffer that found it back, less the newest 5 s kept.
    EXPECT_NEAR(lostMs, 16000, 30) << back;
    pipeline.EncoderFinish();
    EXPECT_EQ(pendingPcm.Size(), 0u);
}

TEST_F(EncoderTest, OnlyMoreThanOneChunkIsEncodedAndTheRestWaits)
{
    settings.SaveFiles = true;
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    const std::uint32_t chunk = encoder.ChunkBytes();
    EXPECT_EQ(chunk, 4608u);
    Feed(test::Tone(chunk / 4, 1000, 1000)); // exactly one chunk
    EXPECT_EQ(pendingPcm.Size(), chunk);
    std::vector<std::int16_t> two = {1, 2};
    Feed(two); // one chunk and one frame: one call, one frame left
    EXPECT_EQ(pendingPcm.Size(), 4u);
}

// The last partial chunk (up to 26 ms) was once left at Stop: it opened the
// next recording with old audio, or was lost at exit.
TEST_F(EncoderTest, StopEncodesTheLastPartialChunkIntoItsOwnRecording)
{
    settings.SaveFiles = true;
    settings.RemoveDc = false;
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    // Silence, then the buffer's last 300 frames loud: they fall in the partial chunk.
    std::vector<std::int16_t> pcm(2 * 44100, 0);
    const auto loud = test::Tone(300, 1000, 16000);
    std::copy(loud.begin(), loud.end(), pcm.end() - 600);
    Feed(pcm);
    pipeline.EncoderFinish();
    EXPECT_EQ(pendingPcm.Size(), 0u);
    EXPECT_FALSE(output.IsOpen());
    const auto decoded = test::DecodeMp3(OnlyFile());
    const std::int64_t delay = 576 + 529; // the encoder's and the decoder's
    ASSERT_GE(static_cast<std::int64_t>(decoded.size() / 2), delay + 44100);
    EXPECT_GT(test::PeakOf(decoded, delay + 43850, delay + 44050), 8000) << "the last frames are in the file";
    StartAt(EncodeDateTime(2024, 5, 1, 12, 1, 0));
    EXPECT_EQ(pendingPcm.Size(), 0u) << "the next recording starts with none of this one's audio";
}

// D108: the source's own delay places a file's first sample that much earlier:
// its audio was captured before the buffer reached the handler.
TEST_F(EncoderTest, ASourcesOwnDelayMovesTheFilesStartBackByAsMuch)
{
    pipeline.SourceLatencyFrames = [] { return std::uint64_t{11025}; }; // 250 ms
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(2); // the first buffer arrives at 01.300
    pipeline.EncoderFinish();
    const auto names = FileNames(dir.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(test::FfprobeTag(dir.Path() / names[0], "KALVO_START"), "2024-05-01T12:00:00.050+00:00");
}

} // namespace
} // namespace kalvo
