// The ALSA mixer backend against a real sound server (PulseAudio and its ALSA
// control plugin), started by the test set-up.

#include "mixer/AlsaMixerService.h"
#include "mixer/AudioMixer.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kalvo {
namespace {

// Returns what the command prints to its standard output; its exit status is dropped. fgets takes
// at most 511 characters at a time, so longer lines arrive in pieces and are joined here. If popen
// fails, the loop is skipped, pclose is not called and the result is empty.
std::string Shell(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 512> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

// The default source's volume in percent, as the server reports it.
int SourcePercent()
{
    const std::string out = Shell("pactl get-source-volume @DEFAULT_SOURCE@");
    // pactl prints a channel as "front-left: 32768 / 50% / ...". The number after the first slash
    // is the percentage; atoi skips the spaces before it and stops at the percent sign, giving 50.
    // Without a slash the answer is -1, which no real volume matches.
    const auto slash = out.find('/');
    return slash == std::string::npos ? -1 : std::atoi(out.c_str() + slash + 1);
}

class AlsaMixer : public ::testing::Test {
protected:
    // PulseAudio clients look for the server's socket under this folder. It is set before a test
    // creates its service, and the pactl processes inherit it.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", KALVO_PULSE_DIR, 1); }
    // The server is shared with the other tests: its default source is left
    // as the server starts it, whole and unmuted.
    void TearDown() override
    {
        Shell("pactl set-source-volume @DEFAULT_SOURCE@ 100%");
        Shell("pactl set-source-mute @DEFAULT_SOURCE@ 0");
    }
};

TEST_F(AlsaMixer, TheServersMixerIsADeviceWithPlaybackAndRecordingLines)
{
    AlsaMixerService service;
    TAudioMixer mixer(service);
    ASSERT_GE(mixer.DeviceCount, 1);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_TRUE(mixer.Notifying());
    EXPECT_EQ(mixer.ProductName.rfind("Default (", 0), 0u) << mixer.ProductName;
    EXPECT_LE(mixer.ProductName.size(), 31u);
    // Destination 0 is playback and 1 is recording, so the pair (1, 0) used in these tests is the
    // Capture line.
    ASSERT_EQ(mixer.Destinations().Count(), 2);
    const auto& play = *mixer.Destinations().GetDestination(0);
    const auto& rec = *mixer.Destinations().GetDestination(1);
    EXPECT_EQ(play.LineInfo.szName, "Playback");
    EXPECT_EQ(rec.LineInfo.szName, "Recording");
    ASSERT_EQ(play.Connections.Count(), 1);
    EXPECT_EQ(play.Connections.GetConnection(0)->LineInfo.szName, "Master");
    ASSERT_EQ(rec.Connections.Count(), 1);
    EXPECT_EQ(rec.Connections.GetConnection(0)->LineInfo.szName, "Capture");
    LineVolume v;
    ASSERT_TRUE(mixer.GetLineVolume(1, 0, v));
    EXPECT_GE(v.LeftVolume, 0);
    EXPECT_FALSE(v.VolumeDisabled);
    EXPECT_NE(v.MuteValue, -1);
    EXPECT_FALSE(v.MuteFromSelect);
}

TEST_F(AlsaMixer, ALevelWrittenIsWhatTheServerAndTheModelReadBack)
{
    AlsaMixerService service;
    TAudioMixer mixer(service);
    for (int level : {32768, 16384, 65535}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(mixer.SetLineVolume(1, 0, level, -1, 0));
        // The server's 100% is 65536 while the model ends at 65535, and pactl prints whole
        // percents, hence the tolerance: 16384 is 25%, and 65535 shows as 100%. The model itself
        // must return the exact level.
        EXPECT_NEAR(SourcePercent(), level * 100.0 / 65536, 1.0);
        LineVolume v;
        mixer.GetLineVolume(1, 0, v);
        EXPECT_EQ(v.LeftVolume, level) << "no snapping";
        EXPECT_EQ(v.RightVolume, level);
        EXPECT_EQ(v.MuteValue, 0);
    }
    ASSERT_TRUE(mixer.SetLineMute(1, 0, true));
    EXPECT_NE(Shell("pactl get-source-mute @DEFAULT_SOURCE@").find("yes"), std::string::npos);
    ASSERT_TRUE(mixer.SetLineMute(1, 0, false));
    EXPECT_NE(Shell("pactl get-source-mute @DEFAULT_SOURCE@").find("no"), std::string::npos);
}

TEST_F(AlsaMixer, AChangeMadeByAnotherProgramArrivesAsAControlChange)
{
    AlsaMixerService service;
    TAudioMixer mixer(service);
    std::vector<std::int32_t> ids;
    mixer.OnControlChange = [&](TAudioMixer*, std::int32_t, std::int32_t id) { ids.push_back(id); };
    // Run only after the mixer exists and its callback is set, so that the change cannot slip by
    // unseen.
    ASSERT_EQ(std::system("pactl set-source-volume @DEFAULT_SOURCE@ 25%"), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !ids.empty(); }, std::chrono::seconds(5)));
    const auto& capture = *mixer.Destinations().GetDestination(1)->Connections.GetConnection(0);
    const auto volumeId = static_cast<std::int32_t>(capture.Controls.GetControl(0)->dwControlID);
    // Other controls may be reported as well; it is enough that the volume control, the first one
    // of the Capture line, is among them.
    EXPECT_NE(std::find(ids.begin(), ids.end(), volumeId), ids.end());
    LineVolume v;
    mixer.GetLineVolume(1, 0, v);
    // A quarter of the range is 16383; 700 is a little over one percent of 65535, which leaves
    // room for rounding on the way through the server.
    EXPECT_NEAR(v.LeftVolume, 65535 / 4, 700);
}

} // namespace
} // namespace kalvo
