/*
 * Checks the message queue between posting threads and the log writer: posts are accepted only
 * between Publish and Close, and come out in posting order with their events attached.
 */
#include "common/LogChannel.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo {
namespace {

TEST(LogChannel, RefusesPostsBeforeTheWriterIsPublishedAndFreesTheEvent)
{
    LogChannel channel;
    // Under LeakSanitizer a refused event that is not freed fails this test.
    EXPECT_FALSE(channel.Post(WM_LOG_EVENT, std::make_unique<LogEvent>()));
    EXPECT_EQ(channel.Pending(), 0u);
    channel.Publish(7);
    EXPECT_TRUE(channel.Post(WM_ROTATE_FILES));
    channel.Close();
    EXPECT_FALSE(channel.Post(WM_QUIT));
    // The WM_ROTATE_FILES accepted above was never taken, yet after Close there is nothing left to
    // take.
    EXPECT_FALSE(channel.Take().has_value());
}

TEST(LogChannel, KeepsPostingOrderAcrossThreads)
{
    LogChannel channel;
    channel.Publish(1);
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i) {
            auto event = std::make_unique<LogEvent>();
            event->Time = i;
            channel.Post(WM_LOG_EVENT, std::move(event), 0, i);
        }
        channel.Post(WM_QUIT);
    });
    int expected = 0;
    for (;;) {
        auto message = channel.Take();
        // Take may return empty-handed while the poster is still running, so the loop tries again;
        // only WM_QUIT, posted after the 1000 events, ends it.
        if (!message)
            continue;
        if (message->Message == WM_QUIT)
            break;
        ASSERT_EQ(message->Message, WM_LOG_EVENT);
        ASSERT_EQ(message->LParam, expected);
        const double time = message->Event->Time; // a packed field: read by value
        ASSERT_EQ(time, expected);
        ++expected;
    }
    poster.join();
    EXPECT_EQ(expected, 1000);
}

} // namespace
} // namespace kalvo
