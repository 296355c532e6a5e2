/*
 * Exercises the subscription list through its lifetimes: a listener stays subscribed until its
 * Subscription is cancelled or destroyed, and either the list or the subscription may go first.
 * Two tests change or destroy the list from inside a running raise.
 */
#include "common/Listeners.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kalvo {
namespace {

TEST(Listeners, EveryListenerHearsInTheOrderItSubscribedUntilItsSubscriptionGoes)
{
    Listeners<const std::string&> event;
    std::vector<std::string> heard;
    auto first = event.Add([&](const std::string& s) { heard.push_back("1:" + s); });
    {
        auto second = event.Add([&](const std::string& s) { heard.push_back("2:" + s); });
        event("a");
    }
    event("b");
    first.Cancel();
    event("c");
    EXPECT_EQ(heard, (std::vector<std::string>{"1:a", "2:a", "1:b"}));
    EXPECT_TRUE(event.Empty());
}

TEST(Listeners, ChangesDuringARaiseTakeEffectAtOnceForRemovalsAndAtTheNextRaiseForAdditions)
{
    Listeners<> event;
    std::vector<int> heard;
    Listeners<>::Subscription second, late;
    auto first = event.Add([&] {
        heard.push_back(1);
        second.Cancel(); // not called in this raise
        if (!late.Active())
            late = event.Add([&] { heard.push_back(3); });
    });
    second = event.Add([&] { heard.push_back(2); });
    event();
    event();
    // The first raise calls 1, which cancels 2 before its turn and adds 3 too late to be heard.
    // The second raise calls 1 and then 3.
    EXPECT_EQ(heard, (std::vector<int>{1, 1, 3}));
}

TEST(Listeners, ASubscriptionOutlivingItsListIsHarmless)
{
    Listeners<int>::Subscription kept;
    {
        auto event = std::make_unique<Listeners<int>>();
        kept = event->Add([](int) {});
        EXPECT_TRUE(kept.Active());
    }
    EXPECT_FALSE(kept.Active());
    kept.Cancel(); // the list is gone: nothing to remove, nothing touched
}

TEST(Listeners, AListenerMayDestroyTheListsOwnerWhileItIsRaised)
{
    struct Owner {
        Listeners<> Done;
    };
    auto owner = std::make_unique<Owner>();
    int calls = 0;
    auto a = owner->Done.Add([&] {
        ++calls;
        // This destroys the list while one of its own listeners is running, so the raise must not
        // depend on the Owner's member still existing. The second listener is still called.
        owner.reset();
    });
    auto b = owner->Done.Add([&] { ++calls; });
    owner->Done();
    EXPECT_EQ(calls, 2) << "a raise runs to its end on the list it began with";
}

} // namespace
} // namespace kalvo
