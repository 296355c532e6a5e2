/*
 * Checks the values TAudioMixer reads from and writes to the card of MakeCard. A line is addressed
 * by destination and connection index, where connection -1 means the destination itself. Results
 * are checked on two sides: Writes() lists the writes that reached the device, and a control's
 * Values show what it then holds. A test that alters a line's or control's description calls
 * SetMixerId(0) so that the mixer reads it again, while failure flags on a control work without
 * that.
 */
#include "mixer/AudioMixer.h"
#include "tests/mixer/FakeMixerTree.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

class MixerValuesTest : public ::testing::Test {
protected:
    MixerValuesTest()
    {
        service.Devices = {test::MakeCard()};
        mixer = std::make_unique<TAudioMixer>(service);
    }
    // The id must exist on the card, as the pointer is dereferenced unchecked. The reference
    // points into service.Devices, so it must not be kept across an assignment to Devices.
    FakeControl& Control(std::uint32_t id) { return *service.Control(0, id); }
    std::vector<MixerControlDetails>& Writes() { return service.Devices[0].Writes; }

    // Declared before mixer and so destroyed after it, because the mixer goes on using the service
    // it was given.
    FakeMixerService service;
    std::unique_ptr<TAudioMixer> mixer;
};

TEST_F(MixerValuesTest, ReadsVolumeAndMuteOrSelectionOfEachKindOfLine)
{
    // A value of -1 means the line has no such control. With MuteFromSelect the MuteValue is the
    // selection itself: Mic reads 0 while Line is selected. Line has 1 both as its own mute and in
    // the MUX, so there the flag alone tells which one was used.
    const struct {
        const char* what;
        int dest, conn;
        LineVolume expected;
    } cases[] = {
        {"stereo non-uniform volume, own mute", 0, -1, {30000, 20000, 0, true, false, false, false}},
        {"uniform volume, no mute anywhere", 0, 0, {1000, 1000, -1, false, false, true, false}},
        {"no controls at all", 0, 1, {-1, -1, -1, false, true, true, false}},
        {"not selected in the MUX", 1, 0, {5000, 6000, 0, true, false, false, true}},
        {"own mute wins over the MUX", 1, 1, {40000, 40000, 1, false, false, false, false}},
        {"a MULTIPLE mute ignored; not listed in the MUX", 1, 2, {-1, -1, -1, false, true, true, false}},
        {"a destination without mute examines no selection", 1, -1, {-1, -1, -1, false, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineVolume v;
        ASSERT_TRUE(mixer->GetLineVolume(c.dest, c.conn, v));
        EXPECT_EQ(v.LeftVolume, c.expected.LeftVolume);
        EXPECT_EQ(v.RightVolume, c.expected.RightVolume);
        EXPECT_EQ(v.MuteValue, c.expected.MuteValue);
        EXPECT_EQ(v.StereoVolume, c.expected.StereoVolume);
        EXPECT_EQ(v.VolumeDisabled, c.expected.VolumeDisabled);
        EXPECT_EQ(v.MuteDisabled, c.expected.MuteDisabled);
        EXPECT_EQ(v.MuteFromSelect, c.expected.MuteFromSelect);
    }
    Control(10).Values = {1, 0, 0};
    // The flag belongs to the description, hence the SetMixerId below. A disabled MUX still
    // reports its selection, now 1 for Mic, but marks it as not changeable.
    Control(10).Info.fdwControl |= MIXERCONTROL_CONTROLF_DISABLED;
    mixer->SetMixerId(0);
    LineVolume mic;
    mixer->GetLineVolume(1, 0, mic);
    EXPECT_EQ(mic.MuteValue, 1);
    EXPECT_TRUE(mic.MuteFromSelect);
    EXPECT_TRUE(mic.MuteDisabled);
}

TEST_F(MixerValuesTest, APositionThatNamesNoLineAnswersFalse)
{
    LineVolume v;
    v.LeftVolume = 5;
    EXPECT_FALSE(mixer->GetLineVolume(2, -1, v));
    EXPECT_EQ(v.LeftVolume, -1) << "outputs at their start values";
    // Playback has two sources, so 2 is the first index past the end. The -1 that is valid as a
    // connection is refused as a destination.
    EXPECT_FALSE(mixer->GetLineVolume(0, 2, v));
    EXPECT_FALSE(mixer->GetLineVolume(-1, -1, v));
    EXPECT_FALSE(mixer->SetLineVolume(0, 5, 100, -1, -1));
    EXPECT_FALSE(mixer->SetLineMute(3, 0, true));
    EXPECT_TRUE(Writes().empty());
}

TEST_F(MixerValuesTest, SetLineVolumeWritesOnlyWhatWasAskedFor)
{
    // The last three arguments are left, right and mute, and -1 asks for no change. A left value
    // with right at -1 goes to both channels, hence 12345 twice.
    EXPECT_TRUE(mixer->SetLineVolume(0, -1, 12345, -1, -1));
    EXPECT_EQ(Control(1).Values, (std::vector<std::uint32_t>{12345, 12345}));
    EXPECT_EQ(Control(2).Values, (std::vector<std::uint32_t>{0})) << "mute untouched";
    EXPECT_TRUE(mixer->SetLineVolume(0, -1, 100, 200, -1));
    EXPECT_EQ(Control(1).Values, (std::vector<std::uint32_t>{100, 200}));
    Writes().clear();
    EXPECT_TRUE(mixer->SetLineVolume(1, 1, -1, -1, 0));
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].dwControlID, 14u);
    EXPECT_EQ(Control(13).Values, (std::vector<std::uint32_t>{40000}));
    // The answer says that the position names a line, whether or not the write worked; SetLineMute
    // differs, as it reports the write.
    Control(3).FailWrite = true;
    EXPECT_TRUE(mixer->SetLineVolume(0, 0, 1, -1, -1)) << "a failed write is not the answer";
}

TEST_F(MixerValuesTest, SetLineVolumeSelectsASourceInTheMux)
{
    // Mic has no mute of its own, so the 1 goes to the MUX as a selection. Only one source can be
    // selected there, so Line is dropped: {0, 1, 0} becomes {1, 0, 0}.
    EXPECT_TRUE(mixer->SetLineVolume(1, 0, -1, -1, 1));
    EXPECT_EQ(Control(10).Values, (std::vector<std::uint32_t>{1, 0, 0}));
    Writes().clear();
    // Aux does have mute 12, but SetLineVolume passes over a MULTIPLE one, so with no MUX entry
    // either there is nothing to write.
    EXPECT_TRUE(mixer->SetLineVolume(1, 2, -1, -1, 1)); // Aux: not listed
    EXPECT_TRUE(Writes().empty());
}

TEST_F(MixerValuesTest, NothingIsWrittenFromValuesTheDeviceDidNotSupply)
{
    for (auto fail : {&FakeControl::FailRead, &FakeControl::FailText}) {
        // Restores the whole control, including the flag set in the previous round, so that just
        // one of the two reads fails at a time. Selecting Mic needs both: the texts to find its
        // entry and the current values to build the new ones.
        Control(10) = test::MakeCard().Destinations[1].Line.Controls[0];
        Control(10).*fail = true;
        Writes().clear();
        mixer->SetLineVolume(1, 0, -1, -1, 1);
        EXPECT_FALSE(mixer->SetLineMute(1, 0, true));
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(Control(10).Values, (std::vector<std::uint32_t>{0, 1, 0}));
    }
}

TEST_F(MixerValuesTest, SetLineMuteUsesTheLinesOwnMuteElseItsSelection)
{
    const struct {
        const char* what;
        int dest, conn;
        bool mute;
        bool answer;
        std::uint32_t control; // written, 0 for nothing
        std::vector<std::uint32_t> values;
    } cases[] = {
        {"own mute, one channel", 1, 1, false, true, 14, {0}},
        {"MUX: the only selected source", 1, 0, true, true, 10, {1, 0, 0}},
        {"its own mute found by type, even a MULTIPLE one", 1, 2, true, true, 12, {1}},
        {"destination without mute", 1, -1, true, false, 0, {}},
        {"destination with its own mute", 0, -1, true, true, 2, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new card also starts with an empty Writes(), which lives in the device, so each case
        // counts its own writes.
        service.Devices = {test::MakeCard()};
        mixer->SetMixerId(0);
        EXPECT_EQ(mixer->SetLineMute(c.dest, c.conn, c.mute), c.answer);
        if (c.control == 0) {
            EXPECT_TRUE(Writes().empty());
            continue;
        }
        ASSERT_EQ(Writes().size(), 1u);
        EXPECT_EQ(Writes()[0].dwControlID, c.control);
        EXPECT_EQ(Control(c.control).Values, c.values);
    }
    service.Devices = {test::MakeCard()};
    mixer->SetMixerId(0);
    Control(10).FailWrite = true;
    EXPECT_FALSE(mixer->SetLineMute(1, 0, true)) << "true only when a write succeeded";
}

TEST_F(MixerValuesTest, AMixerControlAddsAndRemovesTheLine)
{
    auto& mux = service.Devices[0].Destinations[1].Line.Controls[0];
    // Unlike a MUX, this type lets several sources be selected together, so Mic joins Line as {1,
    // 1, 0} and leaves again without disturbing it.
    mux.Info.dwControlType = MIXERCONTROL_CONTROLTYPE_MIXER;
    mux.Values = {0, 1, 0};
    mixer->SetMixerId(0);
    EXPECT_TRUE(mixer->SetLineMute(1, 0, true));
    EXPECT_EQ(Control(10).Values, (std::vector<std::uint32_t>{1, 1, 0}));
    EXPECT_TRUE(mixer->SetLineMute(1, 0, false));
    EXPECT_EQ(Control(10).Values, (std::vector<std::uint32_t>{0, 1, 0}));
}

TEST_F(MixerValuesTest, ALineReportingNoChannelsIsAskedForOne)
{
    // A channel count of 0 is taken as 1, so just the first value of {5000, 6000} is read and the
    // volume is not stereo. The destination's count matters as well, since the MUX is read and
    // written through it.
    service.Devices[0].Destinations[1].Line.Info.cChannels = 0;
    service.Devices[0].Destinations[1].Sources[0].Info.cChannels = 0;
    mixer->SetMixerId(0);
    LineVolume v;
    ASSERT_TRUE(mixer->GetLineVolume(1, 0, v));
    EXPECT_EQ(v.LeftVolume, 5000);
    EXPECT_FALSE(v.StereoVolume);
    EXPECT_EQ(v.MuteValue, 0);
    EXPECT_TRUE(mixer->SetLineMute(1, 0, true));
    EXPECT_EQ(Control(10).Values, (std::vector<std::uint32_t>{1, 0, 0}));
}

} // namespace
} // namespace kalvo
