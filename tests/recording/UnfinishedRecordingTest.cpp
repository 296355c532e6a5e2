#include "recording/UnfinishedRecording.h"

#include "recording/InfoTag.h"
#include "recording/Id3Tag.h"
#include "recording/Mp3Frames.h"
#include "tests/recording/PipelineFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kalvo {
namespace {

using test::FileNames;
using test::ReadBytes;

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// D112: a recording of a few seconds, file as the recorder closes one; the
// tests take it back to what a kill leaves behind.
class UnfinishedRecordingTest : public test::PipelineFixture {
protected:
    UnfinishedRecordingTest()
    {
        settings.SaveFiles = true;
        settings.RemoveDc = false;
        StartAt(EncodeDateTime(2024, 5, 1, 12, 0, 0));
        FeedSeconds(3, 440, 12000);
        pipeline.EncoderFinish();
        const auto names = FileNames(dir.Path());
        EXPECT_EQ(names.size(), 1u);
        file = dir.Path() / names.at(0);
        whole = ReadBytes(file);
        tagBytes = Id3TagSize(whole.data(), whole.size());
        Mp3FrameHeader header;
        EXPECT_TRUE(ParseMp3FrameHeader(whole.data() + tagBytes, whole.size() - tagBytes, header));
        headBytes = header.Length;
        info = ReadInfoTag(whole.data() + tagBytes, headBytes).value_or(InfoTagFields{});
    }

    // The file as it stands while it is recorded: its head frame a header and zeros.
    std::vector<std::uint8_t> Unfinished() const
    {
        auto bytes = whole;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(tagBytes + 6),
                  bytes.begin() + static_cast<std::ptrdiff_t>(tagBytes + headBytes), 0);
        return bytes;
    }

    std::filesystem::path file;
    std::vector<std::uint8_t> whole;
    std::size_t tagBytes = 0, headBytes = 0;
    InfoTagFields info;
};

// A kill mid-file leaves the head unwritten and, mid-write, a torn frame at
// the end: the file was handed on to nobody and failed mp3val's check.
TEST_F(UnfinishedRecordingTest, AFileCutOffMidWriteIsMadeWholeAndDecodesAsAClosedOne)
{
    for (const bool torn : {false, true}) {
        SCOPED_TRACE(torn ? "a torn last frame" : "whole frames");
        auto bytes = Unfinished();
        if (torn)
            bytes.insert(bytes.end(), whole.end() - 300, whole.end() - 100); // part of a frame
        WriteBytes(file, bytes);
        ASSERT_FALSE(test::Mp3valProblems(file).empty()) << "the file as a kill leaves it is not clean";

        const auto r = FinishUnfinishedRecording(file.string(), encoder);
        ASSERT_EQ(r.What, FinishedRecording::Outcome::Completed) << r.Error;
        EXPECT_EQ(r.AudioFrames, info.Frames);
        ASSERT_TRUE(r.Start);
        EXPECT_EQ(StartText(*r.Start), test::FfprobeTag(file, "KALVO_START"));
        EXPECT_EQ(std::filesystem::file_size(file), whole.size()) << "the torn tail is cut off";
        EXPECT_EQ(test::Mp3valProblems(file), "");
        const auto head = ReadInfoTag(ReadBytes(file).data() + tagBytes, headBytes);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->Frames, info.Frames);
        EXPECT_EQ(head->Bytes, info.Bytes);
        EXPECT_EQ(head->Delay, info.Delay);
        // As players and tools take it: every frame's audio, less the encoder's lead.
        const double seconds = (info.Frames * 1152.0 - info.Delay - DecoderDelaySamples) / 44100.0;
        EXPECT_NEAR(test::FfprobeSeconds(file), seconds, 0.03);
        EXPECT_NEAR(test::DecodeWithProgram("mpg123", file).size() / 2 / 44100.0, seconds, 0.03);
        EXPECT_NEAR(static_cast<double>(*r.EndMs() - r.Start->UniversalMs()) / 1000.0, seconds, 0.03);
    }
}

TEST_F(UnfinishedRecordingTest, WhatHoldsNoAudioGoesAndWhatIsNotARecordingStays)
{
    const struct {
        const char* name;
        std::size_t keep; // bytes of the unfinished file kept; 0: a file of text
        FinishedRecording::Outcome what;
        bool remains;
    } cases[] = {
        {"its tag alone (a kill at a split)", 1, FinishedRecording::Outcome::Removed, false},
        {"the reserved frame alone", 2, FinishedRecording::Outcome::Removed, false},
        {"half the reserved frame", 3, FinishedRecording::Outcome::Removed, false},
        {"file after all", 4, FinishedRecording::Outcome::WasWhole, true},
        {"no recording at all", 0, FinishedRecording::Outcome::Refused, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Unfinished();
        switch (c.keep) {
        case 0: bytes.assign({'n', 'o', 't', 'e', 's', '\n'}); break;
        case 1: bytes.resize(tagBytes); break;
        case 2: bytes.resize(tagBytes + headBytes); break;
        case 3: bytes.resize(tagBytes + headBytes / 2); break;
        default: bytes = whole; break;
        }
        WriteBytes(file, bytes);
        const auto r = FinishUnfinishedRecording(file.string(), encoder);
        EXPECT_EQ(r.What, c.what) << r.Error;
        EXPECT_EQ(std::filesystem::exists(file), c.remains);
        if (c.remains) {
            EXPECT_EQ(ReadBytes(file), bytes) << "left as it was";
        }
    }
    EXPECT_EQ(FinishUnfinishedRecording((dir.Path() / "none.mp3").string(), encoder).What,
              FinishedRecording::Outcome::Gone);
}

} // namespace
} // namespace kalvo
