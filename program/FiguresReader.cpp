/*
 * A thread of its own gathers bytes from descriptor 0 until a whole frame is there, then puts its
 * text in latest_, where Latest copies it out under the mutex. A header that does not fit, a read
 * error or the pipe's end calls ended_ once and finishes the thread.
 */
#include "program/FiguresReader.h"

#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace kalvo {
namespace {

// Far more than the figures ever take: a frame past it is no frame of theirs.
constexpr std::size_t MaxFrame = 1 << 20;

} // namespace

FiguresReader::FiguresReader(std::function<void()> ended) : ended_(std::move(ended))
{
    // Started in the body, when the members Run uses are already built.
    thread_ = std::thread([this] { Run(); });
}

FiguresReader::~FiguresReader()
{
    stop_ = true;
    thread_.join();
}

std::string FiguresReader::Latest() const
{
    std::lock_guard lock(mutex_);
    return latest_;
}

void FiguresReader::Run()
{
    std::string pending;
    char buffer[4096];
    while (!stop_) {
        // In slices, so that the destructor's stop is seen.
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            ended_();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (;;) {
            const auto eol = pending.find('\n');
            if (eol == std::string::npos)
                break;
            const std::string head = pending.substr(0, eol);
            // The prefix is 14 characters, which leaves at most 10 for the byte count.
            if (head.rfind("KALVO-FIGURES ", 0) != 0 || head.size() > 24) {
                ended_();
                return;
            }
            const std::size_t size = std::strtoul(head.c_str() + 14, nullptr, 10);
            if (size > MaxFrame) {
                ended_();
                return;
            }
            // For "KALVO-FIGURES 5" eol is 15, so the frame is whole at 21 bytes; until then
            // pending waits for the next read.
            if (pending.size() < eol + 1 + size)
                break;
            {
                std::lock_guard lock(mutex_);
                latest_ = pending.substr(eol + 1, size);
            }
            pending.erase(0, eol + 1 + size);
        }
    }
}

} // namespace kalvo
