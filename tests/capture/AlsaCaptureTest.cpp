// The ALSA backend against a real sound server: a PulseAudio daemon with a
// null sink, started by the test set-up (scripts/sound-server.sh). A tone
// played into the sink is captured from its monitor.

#include "capture/AlsaCaptureService.h"
#include "alsa/AlsaCards.h"
#include "capture/AudioIn.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kalvo {
namespace {

// The server CTest starts for this build tree, and the script that plays into it.
class AlsaCapture : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", KALVO_PULSE_DIR, 1); }
};

TEST_F(AlsaCapture, CapturesAToneAtItsPitchAndLevel)
{
    AlsaCaptureService service("pulse");
    EXPECT_FALSE(service.DeviceName(-1).empty());
    EXPECT_LE(service.DeviceName(-1).size(), 31u);
    TAudioIn audio(service);
    audio.SetBufferSize(44100); // a quarter second
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    std::vector<std::int16_t> captured;
    audio.OnBufferFilled = [&](void* buffer, std::int32_t& size) {
        const auto* p = static_cast<const std::int16_t*>(buffer);
        captured.insert(captured.end(), p, p + size / 2);
        return true;
    };
    std::uint64_t lost = 0;
    audio.OnDataLost = [&](std::uint64_t frames) { lost += frames; };
    ASSERT_TRUE(audio.StartRecording()) << audio.ErrorMessage;
    const std::string play = std::string("bash '") + KALVO_SOUND_SERVER + "' play '" + KALVO_PULSE_DIR + "' 1000 2 -20";
    ASSERT_EQ(std::system(play.c_str()), 0);
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(800));
    audio.StopNow();
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(lost, 0u);

    // The loud stretch: from the first to the last sample above -30 dBFS.
    const std::int64_t frames = static_cast<std::int64_t>(captured.size() / 2);
    const auto [first, last] = test::LoudStretch(captured, 1036);
    ASSERT_GE(first, 0) << "the tone never arrived in " << frames << " frames";
    EXPECT_NEAR(double(last - first), 2 * 44100.0, 0.1 * 44100);
    for (std::int64_t at = first; at + 441 < last; at += 441)
        EXPECT_GT(test::PeakOf(captured, at, at + 441), 3000) << "a gap at frame " << at - first;
    const std::int64_t from = first + 4410, to = last - 4410;
    EXPECT_NEAR(test::ToneFrequency(captured, from, to), 1000.0, 5.0);
    EXPECT_NEAR(test::PeakOf(captured, from, to), 3277, 3277 * 0.05);
}

// D113: a stop keeps what the device captured of the second it cut short
// (what was read and what the ring holds); each stop dropped 0.1 to 0.9 s.
TEST_F(AlsaCapture, AStopKeepsWhatCameBeforeItOfTheSecondItCutShort)
{
    AlsaCaptureService service("pulse");
    TAudioIn audio(service);
    audio.SetBufferSize(176400); // a second
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    std::vector<std::int32_t> sizes;
    std::chrono::steady_clock::time_point firstCame;
    audio.OnBufferFilled = [&](void*, std::int32_t& size) {
        if (sizes.empty())
            firstCame = std::chrono::steady_clock::now();
        sizes.push_back(size);
        return true;
    };
    ASSERT_TRUE(audio.StartRecording()) << audio.ErrorMessage;
    ASSERT_TRUE(test::PumpUntil([&] { return !sizes.empty(); }));
    // Half of the next second is captured in real time, then the stop.
    ASSERT_TRUE(test::PumpUntil(
        [&] { return std::chrono::steady_clock::now() - firstCame >= std::chrono::milliseconds(500); }));
    const double half = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstCame).count();
    audio.StopNow();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 176400);
    EXPECT_NEAR(sizes[1] / 176400.0, half, 0.15) << "the part of the second before the stop";
}

// Every start once reported a second and more of audio lost: the sound
// server's stream gives its first one-second buffer late, yet nothing is missing.
TEST_F(AlsaCapture, TheWaitForTheFirstBufferIsNoLoss)
{
    AlsaCaptureService service("pulse");
    TAudioIn audio(service);
    audio.SetBufferSize(176400); // one second, as the recorder asks
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    std::uint64_t frames = 0, lost = 0, stalled = 0;
    audio.OnBufferFilled = [&](void*, std::int32_t& size) {
        frames += static_cast<std::uint64_t>(size) / 4;
        return true;
    };
    audio.OnDataLost = [&](std::uint64_t n) { lost += n; };
    audio.OnDataStalled = [&](std::uint64_t n) { stalled += n; };
    ASSERT_TRUE(audio.StartRecording()) << audio.ErrorMessage;
    ASSERT_TRUE(test::PumpUntil([&] { return frames >= 3 * 44100; }, std::chrono::seconds(10)));
    audio.StopNow();
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(stalled, 0u);
}

// A suspended sound server once went unnoticed: the rest of the hour's file ran
// seconds off its name. The time without audio is lost audio, and said.
TEST_F(AlsaCapture, ASuspendedServerIsAStallOfItsLength)
{
    AlsaCaptureService service("pulse");
    TAudioIn audio(service);
    audio.SetBufferSize(44100); // a quarter second
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    int buffers = 0;
    audio.OnBufferFilled = [&](void*, std::int32_t&) {
        ++buffers;
        return true;
    };
    std::uint64_t stalled = 0;
    audio.OnDataStalled = [&](std::uint64_t frames) { stalled += frames; };
    ASSERT_TRUE(audio.StartRecording()) << audio.ErrorMessage;
    // Suspended while recording: after the stream's start latency (D45).
    ASSERT_TRUE(test::PumpUntil([&] { return buffers > 0; }, std::chrono::seconds(5)));
    ASSERT_EQ(std::system("pactl suspend-sink vsink 1"), 0);
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(2500));
    ASSERT_EQ(std::system("pactl suspend-sink vsink 0"), 0);
    EXPECT_TRUE(test::PumpUntil([&] { return stalled > 0; }, std::chrono::seconds(5)));
    audio.StopNow();
    // The suspension's length, give or take the server's start and the latency.
    EXPECT_NEAR(double(stalled) / 44100, 2.5, 1.0) << stalled << " frames";
}

// The default device once carried "Default (default)" here and "Default
// (PulseAudio)" in the mixer list, so a device chosen there never matched.
TEST_F(AlsaCapture, TheDefaultDeviceIsNamedAsTheMixerListNamesIt)
{
    AlsaCaptureService service("default");
    EXPECT_EQ(service.DeviceName(-1), "Default (PulseAudio)");
    EXPECT_EQ(service.DeviceName(-1), AlsaServerDeviceName());
}

TEST_F(AlsaCapture, AnUnknownPcmIsRefusedWithALibraryText)
{
    AlsaCaptureService service("no_such_pcm_kalvo");
    TAudioIn audio(service);
    audio.SetBufferSize(44100);
    audio.SetFrameRate(44100);
    audio.SetStereo(true);
    EXPECT_FALSE(audio.StartRecording());
    EXPECT_NE(audio.ErrorMessage.find("cannot open capture device \"no_such_pcm_kalvo\": "), std::string::npos)
        << audio.ErrorMessage;
    EXPECT_FALSE(audio.IsOpen);
}

} // namespace
} // namespace kalvo
