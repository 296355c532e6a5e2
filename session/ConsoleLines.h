#pragma once
// What a run without a window says: journal lines on standard output,
// messages on standard error, each written whole.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kalvo {

// D76: journal lines written by a thread of their own, so that a reader that
// stops reading (a pager, a terminal paused with Ctrl+S) never holds up the
// thread that hands a line over. Lines beyond LimitBytes waiting are dropped
// and counted; the count is said once the reader takes lines again.
class JournalOutput {
public:
    explicit JournalOutput(int fd, std::size_t limitBytes = 1 << 20);
    // Drains for DrainWait at most, then gives up what is left.
    ~JournalOutput();
    JournalOutput(const JournalOutput&) = delete;
    JournalOutput& operator=(const JournalOutput&) = delete;

    // Any thread; never waits for the reader.
    void Line(const std::string& line);
    // Waits until every line handed over is written, at most `wait`; false when some are left.
    bool Drain(std::chrono::milliseconds wait);
    std::uint64_t Dropped() const;

    static constexpr std::chrono::milliseconds DrainWait{2000};

private:
    void Work();
    // Writes it whole unless stopping and past the deadline; false then.
    bool WriteWhole(const std::string& text);

    int fd_;
    std::size_t limitBytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;      // since the last notice
    std::uint64_t droppedTotal_ = 0; // in the run
    bool writing_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point giveUpAt_ = std::chrono::steady_clock::time_point::max();
    std::thread thread_;
};

// A journal line on standard output, through the process's one JournalOutput; any thread.
void PrintJournalLine(const std::string& line);
// Before a run without a window ends: its journal lines out, for DrainWait at most.
void DrainJournal();
// A message on standard error, flushed at once.
void PrintMessage(const std::string& text);

} // namespace kalvo
