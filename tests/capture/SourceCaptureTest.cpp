/*
 * Runs WAV files and a generated tone through TAudioIn and checks the samples, buffer sizes,
 * errors and pace that come out. A capture service is handed to TAudioIn, the format and the
 * callbacks are set, and StartRecording begins the delivery. PumpUntil then waits while the
 * callbacks gather buffers in the test's own variables, until the data ends or the test has enough
 * and calls StopNow. WAV input comes from Pattern, so what was captured can be compared sample by
 * sample with what was written.
 */
#include "capture/AudioIn.h"
#include "capture/SourceCaptureService.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>

namespace kalvo {
namespace {

using test::PumpUntil;

using test::WriteWav;

// A counting pattern that shows any lost, repeated or reordered sample.
std::vector<std::int16_t> Pattern(std::size_t frames)
{
    // Two interleaved samples to a frame, left and right.
    std::vector<std::int16_t> samples(frames * 2);
    // The values start -32000, -31993, -31986 and stay distinct for 65521 samples. Results above
    // 32767 wrap in the cast, 33520 to -32016, which is still below the lowest unwrapped value.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 7 % 65521 - 32000);
    return samples;
}

// What one capture delivered: the joined samples, the byte count of each buffer in order of
// arrival, and whether the end of the data was reported.
struct Captured {
    std::vector<std::int16_t> Samples;
    std::vector<std::int32_t> Sizes;
    bool Ended = false;
};

// Plays the service to its end through a fresh TAudioIn. The callbacks hold got by reference, so
// it is declared before audio and outlives it.
Captured CaptureAll(CaptureService& service)
{
    Captured got;
    TAudioIn audio(service);
    // One second: 44100 frames of 2 channels and 2 bytes.
    audio.SetBufferSize(176400);
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    audio.OnBufferFilled = [&](void* buffer, std::int32_t& size) {
        const auto* p = static_cast<const std::int16_t*>(buffer);
        // The size counts bytes and the pointer samples: 176400 bytes are 88200 samples.
        got.Samples.insert(got.Samples.end(), p, p + size / 2);
        got.Sizes.push_back(size);
        return true;
    };
    audio.OnEndOfData = [&] { got.Ended = true; };
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(audio.StartRecording()) << audio.ErrorMessage;
    EXPECT_TRUE(PumpUntil([&] { return got.Ended; }, std::chrono::seconds(20)));
    audio.StopNow();
    return got;
}

TEST(WavFileCapture, DeliversTheFileByteForByteFastAndAtRealTimePace)
{
    test::TempDir dir;
    const auto samples = Pattern(44100 * 2 + 22050); // 2.5 s
    const auto file = WriteWav(dir.Path() / "in.wav", samples);
    for (auto pace : {SourcePace::Fast, SourcePace::RealTime}) {
        SCOPED_TRACE(pace == SourcePace::Fast ? "fast" : "real time");
        WavFileCaptureService service(file, pace);
        const auto started = std::chrono::steady_clock::now();
        const auto got = CaptureAll(service);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(got.Ended);
        // 2.5 s are 110250 frames or 441000 bytes: two whole buffers and a last one of 88200,
        // which is delivered short and not padded.
        EXPECT_EQ(got.Sizes, (std::vector<std::int32_t>{176400, 176400, 88200}));
        EXPECT_EQ(got.Samples, samples);
        // Real time may run 0.1 s ahead of the file's 2.5 s; fast has to finish in clearly less
        // than the playing time.
        if (pace == SourcePace::RealTime)
            EXPECT_GE(took, std::chrono::milliseconds(2400));
        else
            EXPECT_LT(took, std::chrono::milliseconds(2000));
    }
}

// D113: a stop keeps the second it cut short, up to the stop: each stop
// dropped 0.1 to 0.9 s at the end of the recording.
TEST(WavFileCapture, AStopKeepsWhatCameBeforeItOfTheSecondItCutShort)
{
    test::TempDir dir;
    // Four seconds, so that the file cannot run out before the stop at about 1.5 s.
    const auto samples = Pattern(44100 * 4);
    WavFileCaptureService service(WriteWav(dir.Path() / "in.wav", samples), SourcePace::RealTime);
    TAudioIn audio(service);
    audio.SetBufferSize(176400);
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    Captured got;
    audio.OnBufferFilled = [&](void* buffer, std::int32_t& size) {
        const auto* p = static_cast<const std::int16_t*>(buffer);
        got.Samples.insert(got.Samples.end(), p, p + size / 2);
        got.Sizes.push_back(size);
        return true;
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(audio.StartRecording());
    // Real time passes: the first second whole, then half of the next.
    ASSERT_TRUE(PumpUntil([&] { return got.Sizes.size() == 1; }));
    ASSERT_TRUE(
        PumpUntil([&] { return std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(1500); }));
    // The clock is read before StopNow, so the time spent stopping does not count as recorded
    // time.
    const double stoppedAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    audio.StopNow();
    // Nothing is pumped after StopNow, so the cut second has to be delivered by the time it
    // returns.
    ASSERT_EQ(got.Sizes.size(), 2u);
    EXPECT_EQ(got.Sizes[0], 176400);
    const double frames = static_cast<double>(got.Samples.size() / 2);
    EXPECT_NEAR(frames / 44100.0, stoppedAt, 0.1) << "up to the stop";
    // This form of std::equal reads as many elements of samples as got holds, so the file must be
    // longer than the capture.
    EXPECT_TRUE(std::equal(got.Samples.begin(), got.Samples.end(), samples.begin())) << "in order, none lost";
}

TEST(WavFileCapture, AnythingButCdAudioIsRefusedNamingWhatWasFound)
{
    test::TempDir dir;
    // Each case departs from 16 bit stereo at 44100 Hz in one property, so the error can be tied
    // to it.
    const struct {
        int channels, rate, subtype;
        const char* found;
    } cases[] = {{1, 44100, SF_FORMAT_PCM_16, "1 channel, 44100 Hz"},
                 {2, 48000, SF_FORMAT_PCM_16, "2 channels, 48000 Hz"},
                 {2, 44100, SF_FORMAT_PCM_U8, "8 bit"},
                 {2, 44100, SF_FORMAT_FLOAT, "float"}};
    for (const auto& c : cases) {
        const auto file = WriteWav(dir.Path() / "bad.wav", std::vector<std::int16_t>(1000, 1), c.channels, c.rate,
                                   c.subtype);
        WavFileCaptureService service(file, SourcePace::Fast);
        // The refusal is known once the service is constructed, before a recording is tried.
        EXPECT_FALSE(service.Ok());
        const std::string error = service.Error();
        EXPECT_NE(error.find(c.found), std::string::npos) << error;
        TAudioIn audio(service);
        audio.SetBufferSize(176400);
        audio.SetFrameRate(44100);
        audio.SetStereo(true);
        EXPECT_FALSE(audio.StartRecording());
        // The service's own words must reach the user of TAudioIn unchanged.
        EXPECT_EQ(audio.ErrorMessage, error);
    }
    WavFileCaptureService missing((dir.Path() / "missing.wav").string(), SourcePace::Fast);
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("missing.wav"), std::string::npos);
    // Another kind of file is named in plain words.
    const auto aiff = WriteWav(dir.Path() / "in.aiff", std::vector<std::int16_t>(1000, 1), 2, 44100, SF_FORMAT_PCM_16,
                               SF_FORMAT_AIFF);
    WavFileCaptureService other(aiff, SourcePace::Fast);
    EXPECT_NE(other.Error().find("found AIFF"), std::string::npos) << other.Error();
}

// A WAV holds at most 4 GiB (6 h 45 min of this format): a day of audio comes
// in RF64 or W64, which were once refused as "a non-WAV file".
TEST(WavFileCapture, RF64AndW64AreServedLikeWav)
{
    test::TempDir dir;
    // One whole second and 441 frames more, so a short last buffer is covered here too.
    const auto samples = Pattern(44100 + 441);
    for (const int container : {SF_FORMAT_RF64, SF_FORMAT_W64}) {
        // The name in.any says nothing about the container, so the file has to be recognised by
        // its content.
        const auto file = WriteWav(dir.Path() / "in.any", samples, 2, 44100, SF_FORMAT_PCM_16, container);
        WavFileCaptureService service(file, SourcePace::Fast);
        ASSERT_TRUE(service.Ok()) << service.Error();
        const auto got = CaptureAll(service);
        EXPECT_EQ(got.Samples, samples) << container;
    }
}

// A second recording from the same file starts it again.
TEST(WavFileCapture, ASecondCaptureReadsTheFileFromItsStart)
{
    test::TempDir dir;
    const auto samples = Pattern(44100);
    // One service serves both captures; a read position left at the end by the first would leave
    // the second empty.
    WavFileCaptureService service(WriteWav(dir.Path() / "in.wav", samples), SourcePace::Fast);
    EXPECT_EQ(CaptureAll(service).Samples, samples);
    EXPECT_EQ(CaptureAll(service).Samples, samples);
}

TEST(ToneCapture, IsAThousandHertzAtMinus20dBFSWithTwoSilentSecondsInTen)
{
    std::vector<std::int16_t> tenSeconds(10 * 44100 * 2);
    // ToneSample takes a frame number and not a sample number; both channels get the same value.
    for (std::int64_t i = 0; i < 10 * 44100; ++i)
        tenSeconds[2 * i] = tenSeconds[2 * i + 1] = ToneCaptureService::ToneSample(i);
    // -20 dBFS is a tenth of full scale: 32768 / 10 = 3276.8, rounded to 3277.
    EXPECT_EQ(test::PeakOf(tenSeconds, 0, 8 * 44100), 3277);
    EXPECT_NEAR(test::ToneFrequency(tenSeconds, 0, 8 * 44100), 1000.0, 1.0);
    EXPECT_EQ(test::PeakOf(tenSeconds, 8 * 44100, 10 * 44100), 0);
    // The pattern repeats after ten seconds, so frame 441011 equals frame 11.
    EXPECT_EQ(ToneCaptureService::ToneSample(10 * 44100 + 11), ToneCaptureService::ToneSample(11));
}

TEST(ToneCapture, RunsAtRealTimePace)
{
    ToneCaptureService service;
    TAudioIn audio(service);
    // 17640 bytes are 4410 frames or 0.1 s, so the five buffers awaited below take 0.5 s, with 50
    // ms allowed for timing.
    audio.SetBufferSize(17640);
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    int buffers = 0;
    audio.OnBufferFilled = [&](void*, std::int32_t&) { return ++buffers, true; };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(audio.StartRecording());
    ASSERT_TRUE(PumpUntil([&] { return buffers == 5; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
    audio.StopNow();
}

} // namespace
} // namespace kalvo
