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
    EncoderTest() { settings.ChkBoxSaveMP3 = true; }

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
        ASSERT_FALSE(scan.Bitrates.empty());
        for (std::size_t i = 0; i < scan.Bitrates.size(); ++i) {
            ASSERT_EQ(scan.Bitrates[i], c.kbps) << "frame " << i;
            ASSERT_EQ(scan.ChannelModes[i], c.mode) << "frame " << i;
        }
        const auto pcm = DecodeMp3(bytes);
        const std::int64_t frames = static_cast<std::int64_t>(pcm.size() / 2);
        EXPECT_EQ(frames, static_cast<std::int64_t>(scan.Bitrates.size()) * 1152);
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
    settings.BitRate = 192;
    pipeline.CBoxModeChange();
    EXPECT_TRUE(pipeline.State.EncoderReconfigure);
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
}

TEST_F(EncoderTest, AChangeMadeBackBeforeTheNextBufferCausesNoRestart)
{
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    settings.BitRate = 192;
    pipeline.CBoxModeChange();
    settings.BitRate = 128;
    pipeline.CBoxModeChange();
    EXPECT_FALSE(pipeline.State.EncoderReconfigure);
    settings.Mode = Mp3Mode::Mono;
    pipeline.CBoxModeChange();
    EXPECT_TRUE(pipeline.State.EncoderReconfigure);
}

TEST_F(EncoderTest, ASplitLeavesWholeFramesWhoseConcatenationIsTheUnbrokenStream)
{
    // The same input once split and once in one file: the bytes laid end to end
    // must be the one-file stream exactly.
    auto record = [&](bool split) {
        test::TempDir folder;
        pipeline.SetOutputFolder(folder.Folder());
        settings.CBox1H = !split;
        settings.MaskEdit1 = "00:00:03";
        fed = 0;
        StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
        FeedSeconds(7, 440, 12000);
        pipeline.EncoderFinish();
        pipeline.MemStreamWav.Clear(); // the next recording starts from the same state
        std::vector<std::vector<std::uint8_t>> files;
        for (const auto& name : FileNames(folder.Path()))
            files.push_back(ReadBytes(folder.Path() / name));
        return files;
    };
    const auto whole = record(false);
    const auto parts = record(true);
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_EQ(parts.size(), 3u);
    std::vector<std::uint8_t> joined;
    for (const auto& part : parts) {
        const auto scan = ScanMp3(part);
        EXPECT_TRUE(scan.StartsWithHeader);
        EXPECT_TRUE(scan.WholeFramesOnly);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, whole[0]);
    const auto pcm = DecodeMp3(joined);
    EXPECT_NEAR(double(pcm.size() / 2), 7 * 44100.0, 3 * 1152.0);
    // No gap: every 10 ms window of the decoded tone after the encoder's delay is loud.
    for (std::size_t at = 2 * 2000; at + 882 < pcm.size() - 2 * 2000; at += 882)
        ASSERT_GT(test::PeakOf(pcm, at / 2, at / 2 + 441), 10000) << "window at frame " << at / 2;
}

// MPEG-1 Layer III frames with the private bit and the CRC cleared: the two
// fields an encoder may set per frame without changing the audio.
std::vector<std::uint8_t> WithoutPrivateBitAndCrc(std::vector<std::uint8_t> bytes)
{
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    std::size_t at = 0;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xE0) == 0xE0) {
        const bool crc = (bytes[at + 1] & 1) == 0;
        const int rate = kbps[bytes[at + 2] >> 4];
        const int padding = (bytes[at + 2] >> 1) & 1;
        bytes[at + 2] &= 0xFE;
        if (crc && at + 6 <= bytes.size())
            bytes[at + 4] = bytes[at + 5] = 0;
        if (rate == 0)
            break;
        at += 144000 * rate / 44100 + padding;
    }
    return bytes;
}

// The files of a recording split several times, laid end to end, are one
// continuous encode of the PCM that went in, and decode to all of it: the
// last partial chunk was once left out at Stop.
TEST_F(EncoderTest, ASplitRecordingIsOneContinuousEncodeOfItsWholeInput)
{
    settings.ChkDel_DC_Offset = false; // the PCM goes in unchanged
    settings.CBox1H = false;
    settings.MaskEdit1 = "00:00:02";
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0) + 0.3 / 86400);
    FeedSeconds(7, 440, 12000);
    pipeline.EncoderFinish();
    const auto names = FileNames(dir.Path());
    ASSERT_EQ(names.size(), 4u);
    std::vector<std::uint8_t> joined;
    for (const auto& name : names) {
        const auto part = ReadBytes(dir.Path() / name);
        EXPECT_TRUE(ScanMp3(part).WholeFramesOnly) << name;
        joined.insert(joined.end(), part.begin(), part.end());
    }

    // The same PCM through the same encoder settings, in one go.
    const auto input = test::Tone(7 * 44100, 440, 12000);
    BeConfig config = pipeline.Encoder.Config();
    std::uint32_t chunk = 0, outSize = 0;
    HBE_STREAM stream = nullptr;
    ASSERT_EQ(beInitStream(&config, &chunk, &outSize, &stream), BeResult::Ok);
    std::vector<std::uint8_t> reference, out(outSize);
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        std::uint32_t n = 0;
        const auto samples = static_cast<std::uint32_t>(std::min<std::size_t>(chunk, input.size() - at));
        ASSERT_EQ(beEncodeChunk(stream, samples, input.data() + at, out.data(), &n), BeResult::Ok);
        reference.insert(reference.end(), out.begin(), out.begin() + n);
    }
    std::uint32_t n = 0;
    ASSERT_EQ(beDeinitStream(stream, out.data(), &n), BeResult::Ok);
    reference.insert(reference.end(), out.begin(), out.begin() + n);
    beCloseStream(stream);
    EXPECT_EQ(WithoutPrivateBitAndCrc(joined), WithoutPrivateBitAndCrc(reference));

    const auto pcm = DecodeMp3(joined);
    const std::int64_t delay = 576 + 529, frames = 7 * 44100;
    ASSERT_GE(static_cast<std::int64_t>(pcm.size() / 2), delay + frames);
    EXPECT_GT(test::PeakOf(pcm, delay + frames - 900, delay + frames), 10000) << "the last 900 frames";
    EXPECT_LT(test::PeakOf(pcm, delay + frames + 300, static_cast<std::int64_t>(pcm.size() / 2)), 2000)
        << "and nothing after them but the encoder's padding";
}

TEST_F(EncoderTest, AFailedEncodeCallIsSaidOnceAndTheNextBufferRestartsTheStream)
{
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    FeedSeconds(2);
    pipeline.Encoder.Close(); // the library loses the stream
    FeedSeconds(1);
    EXPECT_TRUE(pipeline.State.EncoderReconfigure);
    FeedSeconds(3);
    EXPECT_FALSE(pipeline.State.EncoderReconfigure);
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
    pipeline.CBoxModeChange();
    FeedSeconds(20);
    EXPECT_LE(pipeline.MemStreamWav.Size(), RecordingPipeline::PendingPcmLimit);
    auto said = [&](const char* text) {
        return std::count_if(journal.begin(), journal.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(said("не удаётся перезапустить"), 1);
    EXPECT_EQ(said("перезапуск"), 0) << "no restart is promised that does not happen";

    settings.Mode = Mp3Mode::Stereo;
    pipeline.CBoxModeChange();
    FeedSeconds(1);
    ASSERT_EQ(said("Кодировщик MP3 снова работает; потеряно "), 1);
    const std::string& back = journal.back();
    const int lostMs = std::stoi(back.substr(back.find("потеряно ") + std::string("потеряно ").size()));
    // The 20 s while it was down and the buffer that found it back, less the newest 5 s kept.
    EXPECT_NEAR(lostMs, 16000, 30) << back;
    pipeline.EncoderFinish();
    EXPECT_EQ(pipeline.MemStreamWav.Size(), 0u);
}

TEST_F(EncoderTest, OnlyMoreThanOneChunkIsEncodedAndTheRestWaits)
{
    settings.ChkBoxSaveMP3 = true;
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    const std::uint32_t chunk = pipeline.Encoder.ChunkBytes();
    EXPECT_EQ(chunk, 4608u);
    Feed(test::Tone(chunk / 4, 1000, 1000)); // exactly one chunk
    EXPECT_EQ(pipeline.MemStreamWav.Size(), chunk);
    std::vector<std::int16_t> two = {1, 2};
    Feed(two); // one chunk and one frame: one call, one frame left
    EXPECT_EQ(pipeline.MemStreamWav.Size(), 4u);
}

// The last partial chunk (up to 26 ms) was once left at Stop: it opened the
// next recording with old audio, or was lost at exit.
TEST_F(EncoderTest, StopEncodesTheLastPartialChunkIntoItsOwnRecording)
{
    settings.ChkBoxSaveMP3 = true;
    settings.ChkDel_DC_Offset = false;
    StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
    // Silence, then the buffer's last 300 frames loud: they fall in the partial chunk.
    std::vector<std::int16_t> pcm(2 * 44100, 0);
    const auto loud = test::Tone(300, 1000, 16000);
    std::copy(loud.begin(), loud.end(), pcm.end() - 600);
    Feed(pcm);
    pipeline.EncoderFinish();
    EXPECT_EQ(pipeline.MemStreamWav.Size(), 0u);
    EXPECT_FALSE(pipeline.Output.IsOpen());
    const auto decoded = test::DecodeMp3(OnlyFile());
    const std::int64_t delay = 576 + 529; // the encoder's and the decoder's
    ASSERT_GE(static_cast<std::int64_t>(decoded.size() / 2), delay + 44100);
    EXPECT_GT(test::PeakOf(decoded, delay + 43850, delay + 44050), 8000) << "the last frames are in the file";
    StartAt(EncodeDateTime(2024, 5, 1, 12, 1, 0));
    EXPECT_EQ(pipeline.MemStreamWav.Size(), 0u) << "the next recording starts with none of this one's audio";
}

} // namespace
} // namespace kalvo
