/*
 * Drives TAudioMixer through a FakeMixerService, whose Devices describe the cards and whose Opens
 * records the attempts to open one. Devices must be filled before the mixer is built, since its
 * constructor opens device 0, if there is one, and reads its tree; a later change to a card's
 * description shows after another SetMixerId. Notifications run the other way: service.Notify
 * plays the driver, and a handler is reached once the event loop is pumped. The first test stands
 * apart and exercises TPointerList alone.
 */
#include "mixer/AudioMixer.h"
#include "tests/mixer/FakeMixerTree.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace kalvo {
namespace {

using test::MakeCard;

TEST(PointerList, GetPastTheEndIsNullAndBelowZeroARangeError)
{
    TPointerList list;
    std::vector<int> freed;
    int a = 1, b = 2, c = 3;
    // The items live on the stack, so the handler just notes their values. Clear must hand it
    // every item in the order of adding.
    list.OnFreeItem = [&](void* item) { freed.push_back(*static_cast<int*>(item)); };
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.Get(1), &b);
    EXPECT_EQ(list.Get(3), nullptr);
    try {
        list.Get(-1);
        FAIL() << "no range error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
    list.Clear();
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(AudioMixer, WithoutADeviceTheTreeIsEmptyAndEveryIndexIgnored)
{
    FakeMixerService service;
    TAudioMixer mixer(service);
    EXPECT_EQ(mixer.DeviceCount, 0);
    EXPECT_EQ(mixer.MixerId(), -1);
    EXPECT_EQ(mixer.Destinations().Count(), 0);
    // With no devices even 0 is out of range, so none of these calls may reach the service as an
    // open.
    for (int id : {-1, 0, 1})
        mixer.SetMixerId(id);
    EXPECT_TRUE(service.Opens.empty());
    LineVolume v;
    EXPECT_FALSE(mixer.GetLineVolume(0, -1, v));
}

TEST(AudioMixer, OpensDeviceZeroAndPublishesItsData)
{
    FakeMixerService service;
    service.Devices = {MakeCard("Card A", 1), MakeCard("Card B", 0)};
    TAudioMixer mixer(service);
    EXPECT_EQ(mixer.DeviceCount, 2);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_TRUE(mixer.Notifying());
    EXPECT_EQ(mixer.ProductName, "Card A");
    EXPECT_EQ(mixer.Manufacturer, "Microsoft");
    EXPECT_EQ(mixer.ProductId, 7);
    EXPECT_EQ(mixer.DriverVersion, 0x0102u);
    EXPECT_EQ(mixer.NumberOfLine, 2);
    ASSERT_EQ(mixer.Destinations().Count(), 2);
    const auto* rec = mixer.Destinations().GetDestination(1);
    EXPECT_EQ(rec->LineInfo.szName, "Recording");
    ASSERT_EQ(rec->Connections.Count(), 3);
    EXPECT_EQ(rec->Connections.GetConnection(1)->LineInfo.szName, "Line");
    EXPECT_EQ(rec->Connections.GetConnection(1)->Controls.Count(), 2);
    EXPECT_EQ(rec->Connections.GetConnection(3), nullptr);
    mixer.SetMixerId(1);
    EXPECT_EQ(mixer.Manufacturer, "0 = Unknown");
    // Device 1 is already open here, so the new text shows that choosing the same index reads the
    // capabilities again. The name follows wMid: 1 is known, while 0 and 2 are printed as numbers.
    service.Devices[1].Caps.wMid = 2;
    mixer.SetMixerId(1);
    EXPECT_EQ(mixer.Manufacturer, "2 = Unknown");
}

TEST(AudioMixer, AnInvalidIndexChangesNothingAndTheSameIndexRebuilds)
{
    FakeMixerService service;
    service.Devices = {MakeCard()};
    TAudioMixer mixer(service);
    // Kept for its address: finding the same node after the refused indexes shows that the tree
    // was not rebuilt. It is not used again after SetMixerId(0), which replaces the tree.
    const auto* before = mixer.Destinations().GetDestination(0);
    for (int id : {-1, 1, 5})
        mixer.SetMixerId(id);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_EQ(mixer.Destinations().GetDestination(0), before);
    EXPECT_EQ(service.Opens.size(), 1u);
    mixer.SetMixerId(0);
    EXPECT_EQ(service.Opens.size(), 2u);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_EQ(mixer.Destinations().Count(), 2);
}

TEST(AudioMixer, OpensTwiceWithNotificationsThenOnceWithout)
{
    // Each pair in opens is a device index and whether notifications were asked for. With 2
    // failures both notifying attempts fail and the plain one succeeds, so the device is open but
    // Notifying is false; a third failure uses up the last attempt and leaves id -1.
    const struct {
        int failures;
        std::vector<std::pair<int, bool>> opens;
        int mixerId;
        bool notifying;
    } cases[] = {{1, {{0, true}, {0, true}}, 0, true},
                 {2, {{0, true}, {0, true}, {0, false}}, 0, false},
                 {3, {{0, true}, {0, true}, {0, false}}, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        FakeMixerService service;
        service.Devices = {MakeCard()};
        service.Devices[0].OpenFailures = c.failures;
        TAudioMixer mixer(service);
        EXPECT_EQ(service.Opens, c.opens);
        EXPECT_EQ(mixer.MixerId(), c.mixerId);
        EXPECT_EQ(mixer.Notifying(), c.notifying);
        EXPECT_EQ(mixer.Destinations().Count(), c.mixerId == 0 ? 2 : 0);
    }
}

TEST(AudioMixer, AFailedOpenOfAnotherDeviceClosesButKeepsTheOldDescription)
{
    FakeMixerService service;
    service.Devices = {MakeCard("Card A"), MakeCard("Card B")};
    // Three failures exhaust all the attempts of one SetMixerId, so the mixer ends with no device
    // open instead of going back to Card A.
    service.Devices[1].OpenFailures = 3;
    TAudioMixer mixer(service);
    mixer.SetMixerId(1);
    EXPECT_EQ(mixer.MixerId(), -1);
    EXPECT_EQ(mixer.Destinations().Count(), 0);
    EXPECT_EQ(mixer.ProductName, "Card A");
}

TEST(AudioMixer, ALineOrControlQueryThatFailsDropsOnlyThatPart)
{
    FakeMixerService service;
    auto card = MakeCard();
    card.Caps.cDestinations = 3;
    // The third destination is a copy of Playback with its own numbers. As destination 1 fails its
    // query, this one moves up to list index 1 although its dwDestination is 2: a position in the
    // list is not the device's number.
    card.Destinations.push_back(card.Destinations[0]);
    card.Destinations[2].Line.Info.dwDestination = 2;
    card.Destinations[2].Line.Info.dwLineID = 0x20000;
    card.Destinations[2].Line.Info.szName = "Third";
    card.Destinations[1].Line.FailQuery = true;
    // Two different failures under Playback: Wave loses its controls but stays as a connection,
    // while CD, whose line query fails, is left out altogether.
    card.Destinations[0].Sources[0].FailControlsQuery = true;
    card.Destinations[0].Sources[1].FailQuery = true;
    service.Devices = {card};
    TAudioMixer mixer(service);
    ASSERT_EQ(mixer.Destinations().Count(), 2);
    EXPECT_EQ(mixer.Destinations().GetDestination(1)->LineInfo.szName, "Third");
    const auto& play = *mixer.Destinations().GetDestination(0);
    ASSERT_EQ(play.Connections.Count(), 1);
    EXPECT_EQ(play.Connections.GetConnection(0)->Controls.Count(), 0);
    EXPECT_EQ(play.Controls.Count(), 2);
}

TEST(AudioMixer, NotificationsOfTheOpenDeviceArriveOnTheMainThread)
{
    FakeMixerService service;
    service.Devices = {MakeCard(), MakeCard("Card B")};
    TAudioMixer mixer(service);
    std::vector<std::tuple<TAudioMixer*, std::int32_t, std::int32_t, std::string>> seen;
    mixer.OnControlChange = [&](TAudioMixer* s, std::int32_t h, std::int32_t id) {
        seen.emplace_back(s, h, id, "control");
    };
    service.Notify(0, MM_MIXM_LINE_CHANGE, 0x10001); // no handler: nothing happens
    service.Notify(0, MM_MIXM_CONTROL_CHANGE, 11);
    EXPECT_TRUE(seen.empty()) << "raised through the event loop, not inside the driver's call";
    test::PumpUntil([&] { return !seen.empty(); });
    mixer.OnLineChange = [&](TAudioMixer* s, std::int32_t h, std::int32_t id) { seen.emplace_back(s, h, id, "line"); };
    service.Notify(0, MM_MIXM_LINE_CHANGE, 0x10002);
    test::PumpUntil([&] { return seen.size() == 2; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(&mixer, 1000, 11, std::string("control")));
    EXPECT_EQ(seen[1], std::make_tuple(&mixer, 1000, 0x10002, std::string("line")));
    // A message that is neither a line nor a control change is answered with 0 and adds nothing to
    // seen.
    EXPECT_EQ(mixer.DispatchNotification(0x400, 0, 0), 0);
    mixer.SetMixerId(1);
    service.Notify(0, MM_MIXM_CONTROL_CHANGE, 3); // the old device is closed: its sink is gone
    QCoreApplication::sendPostedEvents();         // a notification is posted at once, or never
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
} // namespace kalvo
