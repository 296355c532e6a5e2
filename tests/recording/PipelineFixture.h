#pragma once
// A pipeline with a manual clock, a published log channel and a journal kept in
// memory, writing into a temporary folder. Feed() hands over one buffer the way
// the capture component does, with the clock at the buffer's end.

#include "recording/RecordingPipeline.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvo::test {

// The pipeline's parts that tests set or look into directly.
class PipelineAccess {
public:
    static RecordingState& State(RecordingPipeline& p) { return p.state_; }
    static AudioEncoder& Encoder(RecordingPipeline& p) { return *p.encoder_; }
    static TMemStream& PendingPcm(RecordingPipeline& p) { return p.MemStreamWav; }
    static OutputFile& Output(RecordingPipeline& p) { return p.output_; }
};

class PipelineFixture : public ::testing::Test {
protected:
    PipelineFixture()
        : pipeline(settings, clock, log,
                   PipelineOutputs{
                       [this](const std::string& l) { journal.push_back(l); }, [this] { ++meterStarts; }, nullptr,
                       [this](const std::string& path) { closed.push_back(path); },
                       [this](std::uint64_t ms) { alarms.push_back(ms); },
                       [this](std::uint64_t ms) { silencesOver.push_back(ms); }, nullptr,
                       [this](const std::string& path) { creating.emplace_back(path, std::filesystem::exists(path)); }})
    {
        log.Publish(1);
        settings.SaveFiles = false;
        pipeline.SetOutputFolder(dir.Folder());
    }

    void StartAt(TDateTime t)
    {
        clock.Set(t);
        ASSERT_EQ(pipeline.PrepareRecording(), RecordingPipeline::StartResult::Started);
    }

    // Advances the clock by the buffer's length, then delivers it.
    void Feed(std::vector<std::int16_t> pcm)
    {
        clock.AdvanceMs(double(pcm.size() / 2) * 1000.0 / 44100.0);
        std::int32_t size = static_cast<std::int32_t>(pcm.size() * 2);
        EXPECT_TRUE(pipeline.AudioIn1BufferFilled(pcm.data(), size));
        EXPECT_EQ(size, static_cast<std::int32_t>(pcm.size() * 2));
    }

    void FeedSeconds(int seconds, double hz = 1000, double amplitude = 8000)
    {
        for (int i = 0; i < seconds; ++i) {
            Feed(Tone(44100, hz, amplitude, fed));
            fed += 44100;
        }
    }

    std::vector<LogMessage> TakeLog()
    {
        std::vector<LogMessage> messages;
        while (auto m = log.Take())
            messages.push_back(std::move(*m));
        return messages;
    }

    TempDir dir;
    RecorderSettings settings;
    ManualClock clock;
    LogChannel log;
    std::vector<std::string> journal;
    int meterStarts = 0;
    std::vector<std::string> closed;                    // files the pipeline finished
    std::vector<std::uint64_t> alarms;                  // running silences announced, ms so far
    std::vector<std::uint64_t> silencesOver;            // announced silences that ended, ms
    std::vector<std::pair<std::string, bool>> creating; // names told before a file is made; was it there?
    std::int64_t fed = 0;
    RecordingPipeline pipeline;
    RecordingState& state = PipelineAccess::State(pipeline);
    AudioEncoder& encoder = PipelineAccess::Encoder(pipeline);
    TMemStream& pendingPcm = PipelineAccess::PendingPcm(pipeline);
    OutputFile& output = PipelineAccess::Output(pipeline);
};

inline std::vector<std::int16_t> Constant(std::int64_t frames, std::int16_t left, std::int16_t right)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        pcm[2 * i] = left;
        pcm[2 * i + 1] = right;
    }
    return pcm;
}

} // namespace kalvo::test
