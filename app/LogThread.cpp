/*
 * Runs the log writer on a thread of its own, fed through Channel. Start raises LogThreadRunning
 * and launches the thread; Close posts WM_QUIT and waits for that same flag to fall.
 */
#include "LogThread.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

namespace kalvo {

LogThread::LogThread(LogWriterOptions options, const Clock& clock) : options_(std::move(options)), clock_(clock)
{
    ThreadSaveLog.OnExecute = [this] {
        LogWriterOptions options = options_;
        options.OnStarted = [this] { started_.store(true); };
        LogWriter writer(options, clock_, Channel, LogThreadRunning,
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
    // Raised before the thread exists, so a Close straight after Start waits for the writer
    // instead of returning at once.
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
    using Clock = std::chrono::steady_clock;
    const auto queued = Channel.Pending();
    Channel.Post(WM_QUIT);
    // Ten seconds, one for each message pending before WM_QUIT, and one more: 4 pending give 15 s.
    const auto deadline = Clock::now() + std::chrono::seconds(10 + queued + 1);
    while (LogThreadRunning.load()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "kalvorec: the log writer did not finish within %zu s; ending without it\n",
                         static_cast<std::size_t>(10 + queued + 1));
            return false;
        }
        // Lines that the writer queues to the main thread are delivered while this waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kalvo
