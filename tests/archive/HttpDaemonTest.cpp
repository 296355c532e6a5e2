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
#include <mutex>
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
                if (request.Path == "/stream") {
                    HttpAnswer stream;
                    stream.Body = source;
                    return stream;
                }
                if (request.Path == "/big") {
                    HttpAnswer big = TextAnswer(200, std::string(64 << 20, 'x'), "text/plain");
                    return big;
                }
                return TextAnswer(200, "hello\n", "text/plain");
            },
            [this](const std::string& line) {
                std::lock_guard lock(logMutex);
                logged.push_back(line);
            },
            limits);
        std::string error;
        ASSERT_TRUE(daemon->Start("127.0.0.1", 0, error)) << error;
    }
    // A stream of unknown length that has its bytes only when the test gives them.
    class Trickle final : public ByteSource {
    public:
        std::uint64_t Size() const override { return UnknownSize; }
        long long Read(std::uint64_t, char* into, std::size_t n) const override
        {
            std::lock_guard lock(mutex);
            ++reads;
            if (ended && pending.empty())
                return 0;
            if (pending.empty())
                return NothingYet;
            n = std::min(n, pending.size());
            std::copy_n(pending.data(), n, into);
            pending.erase(0, n);
            return static_cast<long long>(n);
        }
        void Give(const std::string& bytes, bool end = false)
        {
            std::lock_guard lock(mutex);
            pending += bytes;
            ended = end;
        }
        mutable std::mutex mutex;
        mutable std::string pending;
        mutable int reads = 0;
        bool ended = false;
    };

    std::unique_ptr<HttpDaemon> daemon;
    std::atomic<int> answered{0};
    std::mutex logMutex;
    std::vector<std::string> logged;
    std::shared_ptr<Trickle> source = std::make_shared<Trickle>();
};

// D101: a stream with nothing yet waits off the daemon's threads (not polled
// in a loop), its bytes go out as they come, and a stop ends it at once.
TEST_F(HttpDaemonTest, AStreamWaitsForItsBytesWithoutSpinningAndEndsWithAStop)
{
    HttpLimits limits;
    limits.Threads = 1; // the one thread must stay free for others while the stream waits
    Serve(limits);
    RawClient listener(daemon->Port());
    listener.Send("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    bool closed = false;
    std::string heard = listener.Receive(1s, closed);
    EXPECT_NE(heard.find("Transfer-Encoding: chunked"), std::string::npos) << heard;
    {
        std::lock_guard lock(source->mutex);
        // Parked for 1 s, looked at again every tenth of a second or so; a spinning daemon reads thousands of times.
        EXPECT_LT(source->reads, 40);
    }
    RawClient other(daemon->Port());
    other.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_NE(other.Receive(5s, closed).find("hello"), std::string::npos) << "others are answered meanwhile";

    source->Give("first bytes");
    for (int i = 0; i < 50 && heard.find("first bytes") == std::string::npos; ++i)
        heard += listener.Receive(100ms, closed);
    EXPECT_NE(heard.find("first bytes"), std::string::npos) << heard;

    auto stopped = std::async(std::launch::async, [this] { daemon->Stop(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "the stop waited for the stream";
    closed = false;
    for (int i = 0; i < 50 && !closed; ++i)
        listener.Receive(100ms, closed);
    EXPECT_TRUE(closed);
}

// D138: a connection serves one request after another, as a browser's player asks
// for range after range, also after a stream that waited for its bytes; a
// request that carries a body (nothing here reads one) closes its connection.
TEST_F(HttpDaemonTest, AConnectionIsKeptForTheNextRequestUnlessItSentABody)
{
    HttpLimits limits;
    limits.Threads = 1; // a connection left unserved would hold up the next request
    Serve(limits);
    // Reads until `count` answers of "hello" have come, or the connection closed.
    auto hellos = [](RawClient& client, int count, bool& closed) {
        std::string heard;
        for (int i = 0; i < 50 && !closed; ++i) {
            heard += client.Receive(100ms, closed);
            std::size_t found = 0;
            for (std::size_t at = heard.find("hello"); at != std::string::npos; at = heard.find("hello", at + 1))
                ++found;
            if (found >= static_cast<std::size_t>(count))
                return true;
        }
        return false;
    };
    const std::string page = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    RawClient client(daemon->Port());
    bool closed = false;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(client.Send(page)) << "request " << i;
        ASSERT_TRUE(hellos(client, 1, closed)) << "answer " << i;
        ASSERT_FALSE(closed) << "the connection was closed after answer " << i;
    }

    // A stream that parked, then ended: the connection goes on.
    ASSERT_TRUE(client.Send("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string heard = client.Receive(500ms, closed);
    source->Give("the stream's bytes", true);
    for (int i = 0; i < 50 && heard.find("\r\n0\r\n\r\n") == std::string::npos && !closed; ++i)
        heard += client.Receive(100ms, closed);
    ASSERT_NE(heard.find("the stream's bytes"), std::string::npos) << heard;
    ASSERT_FALSE(closed) << "the connection was closed after the stream";
    ASSERT_TRUE(client.Send(page));
    EXPECT_TRUE(hellos(client, 1, closed)) << "the request after the stream was answered";

    RawClient withBody(daemon->Port());
    withBody.Send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nabcde");
    closed = false;
    EXPECT_TRUE(hellos(withBody, 1, closed));
    for (int i = 0; i < 50 && !closed; ++i)
        withBody.Receive(100ms, closed);
    EXPECT_TRUE(closed) << "a request with a body closes its connection";
}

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
    ASSERT_TRUE(test::PumpUntil([&] { return daemon->Connections() == 4; })) << "the daemon takes them up";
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
    ASSERT_TRUE(test::PumpUntil([&] { return daemon->Connections() == 16; })) << "the daemon takes them all up";
    // A guard against a hang, not a measure of speed (bench/archive_bench measures it).
    auto stopped = std::async(std::launch::async, [this] { daemon->Stop(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "the stop waited for its clients";
    for (auto& c : clients) {
        bool closed = false;
        c->Receive(5s, closed);
        EXPECT_TRUE(closed);
    }
}

// A connection to the daemon from a loopback address of our choosing
// (127.0.0.N), sending nothing: an idle client of another machine.
int ConnectFrom(int lastByte, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000000u | static_cast<std::uint32_t>(lastByte));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// D127: 16 idle connections from each of 4 addresses, each at its own bound,
// filled the 64 the daemon took and shut everyone else out.
TEST_F(HttpDaemonTest, AFewAddressesAtTheirBoundLeaveRoomForOthers)
{
    Serve(HttpLimits{});
    std::vector<int> idle;
    for (int address = 2; address <= 5; ++address)
        for (int i = 0; i < 16; ++i) {
            const int fd = ConnectFrom(address, daemon->Port());
            ASSERT_GE(fd, 0) << "127.0.0." << address;
            idle.push_back(fd);
        }
    ASSERT_TRUE(test::PumpUntil([&] { return daemon->Connections() == 64; })) << "the daemon takes them up";
    RawClient other(daemon->Port());
    other.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    bool closed = false;
    EXPECT_NE(other.Receive(5s, closed).find("hello"), std::string::npos) << "another address is answered";
    for (const int fd : idle)
        ::close(fd);
}

// D127: a token a client put into the address is not written to the access
// log; the rest of the query is.
TEST_F(HttpDaemonTest, ASecretInTheQueryNeverReachesTheAccessLog)
{
    Serve(HttpLimits{});
    RawClient c(daemon->Port());
    c.Send(
        "GET /day?token=s3cr3t-t0ken&from=10:00&api_key=k3y HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    bool closed = false;
    ASSERT_NE(c.Receive(5s, closed).find("hello"), std::string::npos);
    std::lock_guard lock(logMutex);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].find("s3cr3t"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[0].find("k3y"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("from=10:00"), std::string::npos) << logged[0];
}

} // namespace
} // namespace kalvo
