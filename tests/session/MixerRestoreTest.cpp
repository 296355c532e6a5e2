/*
 * Applies a stored MixerChoice to fake sound cards and checks which device and line it lands on
 * and what reaches their controls. The cards go into service.Devices, a TAudioMixer is built on
 * the service, RestoreMixer runs, and Value then reads the fake's raw control values back.
 */
#include "session/MixerRestore.h"

#include "tests/mixer/FakeMixerTree.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

using test::MakeCard;

class MixerRestoreTest : public ::testing::Test {
protected:
    std::uint32_t Value(int device, std::uint32_t control, std::size_t index = 0)
    {
        // The control must exist, as the pointer is not checked; at() throws on a bad index, which
        // gtest reports as a failure.
        return service.Control(device, control)->Values.at(index);
    }

    FakeMixerService service;
};

TEST_F(MixerRestoreTest, StoredLineOfTheLastDeviceOfThatNameGetsMuteAndLevel)
{
    service.Devices = {MakeCard("USB"), MakeCard("Other"), MakeCard("USB")};
    TAudioMixer Mixer(service);
    const MixerRestored r = RestoreMixer(Mixer, MixerChoice{"USB", "Mic", true, 150});
    ASSERT_TRUE(r.Done);
    EXPECT_EQ(Mixer.MixerId(), 2);
    EXPECT_EQ(r.Line, "Mic");
    EXPECT_EQ(r.Level, 100);
    EXPECT_EQ(Value(2, 11, 0), 65535u) << "150 is brought to 100 %: full volume";
    EXPECT_EQ(Value(2, 11, 1), 65535u);
    // On a MUX the box means "selected": the stored tick selects Mic alone.
    EXPECT_EQ(Value(2, 10, 0), 1u);
    EXPECT_EQ(Value(2, 10, 1), 0u);
    EXPECT_EQ(Value(0, 11, 0), 5000u) << "the other card of that name is left alone";
}

TEST_F(MixerRestoreTest, UnknownNamesFallBackToTheFirstDeviceAndSource)
{
    service.Devices = {MakeCard("A"), MakeCard("B")};
    TAudioMixer Mixer(service);
    const MixerRestored r = RestoreMixer(Mixer, MixerChoice{"Gone", "Gone too", false, 50});
    ASSERT_TRUE(r.Done);
    EXPECT_EQ(Mixer.MixerId(), 0);
    EXPECT_EQ(r.Line, "Mic");
    // 65535 * 50 / 100 is 32767.5, hence 32768.
    EXPECT_EQ(Value(0, 11, 0), 32768u) << "D89: 50 % rounded, so it reads back as 50";
}

// Without a window the default level 100 once went to the card at the first
// run: full gain on a hardware card.
TEST_F(MixerRestoreTest, OnlyWhatTheSettingsHoldIsWritten)
{
    service.Devices = {MakeCard("A")};
    TAudioMixer Mixer(service);
    // With both optionals empty the restore still counts as done, but writes neither level nor
    // mute.
    const MixerRestored r = RestoreMixer(Mixer, MixerChoice{"A", "Line", std::nullopt, std::nullopt});
    ASSERT_TRUE(r.Done);
    EXPECT_FALSE(r.Level.has_value());
    EXPECT_EQ(Value(0, 13, 0), 40000u) << "the level stays as the card had it";
    EXPECT_EQ(Value(0, 14, 0), 1u) << "and so does the mute";
}

TEST_F(MixerRestoreTest, NoDeviceDoesNothing)
{
    // An empty list has no first device to fall back to, so Done stays false.
    TAudioMixer Mixer(service);
    EXPECT_FALSE(RestoreMixer(Mixer, MixerChoice{}).Done);
}

} // namespace
} // namespace kalvo
