// The archive's HTTP daemon against clients that do not play fair, on raw
// sockets: a head that never ends, one sent a byte at a time, more
// connections than allowed, and a stop while all of that goes on.
#include "archive/HttpDaemon.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

using test::RawClient;

class HttpDaemonTest : public ::testing::Test {
protected:
    void Serve(HttpLimits limits)
    {
        daemon = std::make_unique<HttpDaemon>(
            [this](const HttpRequest& request) {
                ++answered;
                if (request.Path == "/big") {
                    HttpAnswer big = TextAnswer(200, std::string(64 << 20, 'x'), "text/plain");
                    return big;
                }
                return TextAnswer(200, "hello\n", "text/plain");
            },
            nullptr, limits);
        std::string error;
        ASSERT_TRUE(daemon->Start("127.0.0.1", 0, error)) << error;
    }
    std::unique_ptr<HttpDaemon> daemon;
    std::atomic<int> answered{0};
};

TEST_F(HttpDaemonTest, AHeadBeyondItsBoundIsRefusedUnanswered)
{
    Serve(HttpLimits{});
    RawClient c(daemon->Port());
    ASSERT_TRUE(c.Connected());
    std::string flood = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 4000; ++i)
        flood += "X-Flood-" + std::to_string(i) + ": aaaaaaaaaaaaaaaa\r\n";
    c.Send(flood);
    c.Send("\r\n");
    bool closed = false;
    const std::string reply = c.Receive(5s, closed);
    EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 4", 0) == 0) << reply.substr(0, 80);
    EXPECT_EQ(reply.find("hello"), std::string::npos);
    EXPECT_EQ(answered, 0) << "never reaches the routes";

    // Others are answered all the while.
    RawClient fair(daemon->Port());
    fair.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_NE(fair.Receive(5s, closed).find("hello"), std::string::npos);
}

TEST_F(HttpDaemonTest, AHeadSentAByteAtATimeIsCutAtItsTimeBound)
{
    HttpLimits limits;
    limits.HeadSeconds = 1;
    Serve(limits);
    RawClient c(daemon->Port());
    ASSERT_TRUE(c.Connected());
    c.Send("GET / HTTP/1.1\r\n");
    // Within the idle bound each time, but never done: the head's own bound ends it.
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        c.Send("X");
        c.Receive(250ms, closed);
    }
    EXPECT_TRUE(closed) << "the slow head was never cut";
    EXPECT_EQ(answered, 0);
}

TEST_F(HttpDaemonTest, ConnectionsBeyondTheBoundWaitUntilThereIsRoom)
{
    HttpLimits limits;
    limits.Connections = 4;
    limits.PerClient = 4;
    limits.Threads = 1; // the bound is shared among the threads
    Serve(limits);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(daemon->Port()));
        idle.back()->Send("GET / HTTP/1.1\r\n");
    }
    std::this_thread::sleep_for(300ms); // the daemon takes them up
    // The fifth is left in the system's queue: no descriptor, no memory of the daemon's.
    RawClient fifth(daemon->Port());
    fifth.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    bool closed = false;
    EXPECT_EQ(fifth.Receive(1s, closed), "");
    EXPECT_EQ(answered, 0);

    idle.clear();
    EXPECT_NE(fifth.Receive(5s, closed).find("hello"), std::string::npos) << "room again once they are gone";
}

TEST_F(HttpDaemonTest, AStopEndsSlowAndStalledClientsAlike)
{
    Serve(HttpLimits{});
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(daemon->Port()));
        clients.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    // Readers that stopped reading a large answer.
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(daemon->Port()));
        clients.back()->Send("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    std::this_thread::sleep_for(500ms);
    // A guard against a hang, not a measure of speed (bench/archive_bench measures it).
    auto stopped = std::async(std::launch::async, [this] { daemon->Stop(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "the stop waited for its clients";
    for (auto& c : clients) {
        bool closed = false;
        c->Receive(5s, closed);
        EXPECT_TRUE(closed);
    }
}

} // namespace
} // namespace kalvo
