/*
 * Runs the LogWriter on a worker thread and ties its life to the main thread through two atomics
 * and the message channel. Start raises LogThreadRunning, starts the worker and publishes its id,
 * and may wait until the writer reports its start record. Close posts WM_QUIT and polls
 * LogThreadRunning until it clears or the time runs out.
 */
#include "session/LogThread.h"

#include "common/Translation.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kalvo {

LogThread::LogThread(LogWriterOptions options, const Clock& clock) : options_(std::move(options)), clock_(clock)
{
    ThreadSaveLog.OnExecute = [this] {
        // Works on a copy, so that OnStarted can be set without touching options_.
        LogWriterOptions writerOptions = options_;
        writerOptions.OnStarted = [this] { started_.store(true); };
        LogWriter writer(writerOptions, clock_, Channel, LogThreadRunning,
                         [this] { return ThreadSaveLog.GetTerminated(); });
        writer.ThreadSaveLogExecute();
    };
}

LogThread::~LogThread()
{
    Channel.Close();
}

void LogThread::Start(bool waitForStartRecord)
{
    // Set before the worker starts: set later, it could overwrite the writer's own clearing, and
    // Close would then wait for nothing.
    LogThreadRunning.store(true);
    ThreadSaveLog.Start();
    Channel.Publish(ThreadSaveLog.GetThreadID());
    while (waitForStartRecord && !started_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool LogThread::Close()
{
    if (!LogThreadRunning.load())
        return true;
    // Counted before WM_QUIT is posted, hence the + 1 below: 5,000 queued messages give 15,001 ms,
    // and from 19,999 on the 30 s cap holds.
    const auto queued = Channel.Pending();
    Channel.Post(WM_QUIT);
    // D7, D27: the writer drains its queue at once (some 100,000 records a
    // second), so the bound is 10 s and a millisecond a message, at most 30 s:
    // a safety net well inside a service manager's stop timeout.
    const auto bound = std::min<std::chrono::milliseconds>(
        std::chrono::seconds(10) + std::chrono::milliseconds(queued + 1), std::chrono::seconds(30));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (LogThreadRunning.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "kalvorec: %s\n",
                         Fill(TrEn("LogThread", "the log writer did not finish within %1 ms; ending without it"),
                              {std::to_string(bound.count())})
                             .c_str());
            return false;
        }
        // Serves the main thread's events while it waits, so lines the writer posts there can
        // still be delivered.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kalvo
