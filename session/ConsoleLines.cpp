/*
 * Passes journal lines from the calling threads through a bounded queue to one writer thread,
 * while messages go straight to standard error and may overtake them. One mutex guards the queue,
 * counters and flags. One condition variable serves both ways: it wakes the writer for a new line
 * and Drain when a line is done.
 */
#include "session/ConsoleLines.h"

#include "common/Translation.h"

#include "common/Clock.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace kalvo {

JournalOutput::JournalOutput(int fd, std::size_t limitBytes) : fd_(fd), limitBytes_(limitBytes)
{
    thread_ = std::thread([this] { Work(); });
}

JournalOutput::~JournalOutput()
{
    // Drained before stopping_ is set, so a slow reader gets its full wait; after that the writer
    // gives up at the first poll that finds no room.
    Drain(DrainWait);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        giveUpAt_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
    thread_.join();
}

void JournalOutput::Line(const std::string& line)
{
    {
        std::lock_guard lock(mutex_);
        // The newline counts too. The line being written has already left bytes_, so the limit
        // covers only those waiting.
        if (bytes_ + line.size() + 1 > limitBytes_) {
            ++dropped_;
            ++droppedTotal_;
            return;
        }
        lines_.push_back(line + '\n');
        bytes_ += line.size() + 1;
    }
    changed_.notify_all();
}

bool JournalOutput::Drain(std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: Work takes a line out before writing it.
    return changed_.wait_for(lock, wait, [this] { return lines_.empty() && !writing_; });
}

std::uint64_t JournalOutput::Dropped() const
{
    std::lock_guard lock(mutex_);
    return droppedTotal_;
}

bool JournalOutput::WriteWhole(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        pollfd fd{fd_, POLLOUT, 0};
        // The 200 ms bound lets a blocked writer notice the stop; otherwise the destructor's join
        // could hang.
        if (::poll(&fd, 1, 200) <= 0) {
            std::lock_guard lock(mutex_);
            if (stopping_ && std::chrono::steady_clock::now() >= giveUpAt_)
                return false;
            continue;
        }
        const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // D28: a closed reader drops the line quietly; recording goes on.
        if (n <= 0)
            return true;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

void JournalOutput::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        // Stopping alone does not end the thread: lines still queued are tried first.
        if (lines_.empty())
            return;
        std::string text = std::move(lines_.front());
        lines_.pop_front();
        bytes_ -= text.size();
        writing_ = true;
        // Unlocked for the write, so Line can queue or drop while the reader stalls.
        lock.unlock();
        const bool written = WriteWhole(text);
        lock.lock();
        writing_ = false;
        if (!written)
            return;
        // The reader is back: what it missed is said.
        if (dropped_ > 0) {
            const std::string notice = FormatDateTimeText(SystemClock().Now()) + "  " +
                                       Fill(Tr("ConsoleLines", "Пропущено строк журнала, пока их не читали: %1"),
                                            {std::to_string(dropped_)}) +
                                       "\n";
            // Cleared before unlocking, so lines dropped during the notice count towards the next
            // one.
            dropped_ = 0;
            lock.unlock();
            WriteWhole(notice);
            lock.lock();
        }
        changed_.notify_all();
    }
}

namespace {

// One standard output, one writer: made at the first line, kept to the
// process's end (a hook's thread may still hand a line over as it ends).
JournalOutput& StandardJournal()
{
    static JournalOutput* journal = new JournalOutput(STDOUT_FILENO);
    return *journal;
}

} // namespace

void PrintJournalLine(const std::string& line)
{
    StandardJournal().Line(line);
}

void DrainJournal()
{
    // The shared journal is never destroyed, so no destructor drains it at exit.
    StandardJournal().Drain(JournalOutput::DrainWait);
}

void PrintMessage(const std::string& text)
{
    std::fprintf(stderr, "kalvorec: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace kalvo
