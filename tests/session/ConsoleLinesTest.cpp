// The journal on standard output when its reader stops reading.
#include "session/ConsoleLines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

// D76: `| less` or a terminal paused with Ctrl+S once held up the buffer
// handler in its write: 35 s of audio were lost. Handing a line over never
// waits; what does not fit is counted and said once the reader is back.
TEST(JournalOutput, AReaderThatStopsHoldsNothingUpAndHearsWhatItMissed)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    std::string got;
    std::uint64_t dropped = 0;
    {
        JournalOutput journal(fds[1], 2000);
        // Nobody reads: the pipe takes 4 KiB, the queue 2000 bytes; the rest is dropped.
        for (int i = 0; i < 300; ++i)
            journal.Line("line " + std::to_string(i) + std::string(40, '.'));
        dropped = journal.Dropped();
        EXPECT_GT(dropped, 0u);
        EXPECT_LT(dropped, 300u);
        // The reader comes back.
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        auto readAll = [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
        };
        for (int i = 0; i < 3000 && got.find("Пропущено строк журнала") == std::string::npos; ++i) {
            readAll();
            std::this_thread::sleep_for(10ms);
        }
        journal.Line("after the reader came back");
        for (int i = 0; i < 3000 && got.find("after the reader came back") == std::string::npos; ++i) {
            readAll();
            std::this_thread::sleep_for(10ms);
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(got.rfind("line 0....", 0), 0u) << "the first lines came whole and in order";
    // Every line dropped is counted in a notice (one, or more when the writer caught up meanwhile).
    const std::string notice = "  Пропущено строк журнала, пока их не читали: ";
    std::uint64_t counted = 0;
    for (auto at = got.find(notice); at != std::string::npos; at = got.find(notice, at + 1))
        counted += std::stoull(got.substr(at + notice.size()));
    EXPECT_EQ(counted, dropped) << got;
    EXPECT_NE(got.find("\nafter the reader came back\n"), std::string::npos) << got;
}

// At the end, a reader that never comes back holds the exit up for DrainWait at most.
TEST(JournalOutput, AtTheEndAStoppedReaderIsGivenUpOn)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    {
        JournalOutput journal(fds[1], 1 << 20);
        for (int i = 0; i < 200; ++i)
            journal.Line(std::string(100, 'x'));
        EXPECT_FALSE(journal.Drain(100ms)) << "the pipe is full and nobody reads";
    } // the destructor gives up instead of waiting for ever
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
} // namespace kalvo
