#pragma once
// The log writer as the program runs it: the ThreadSaveLog worker started at
// activation with LogThreadId published, and the close sequence that posts
// WM_QUIT and waits for LogThreadRunning to clear, bounded. Main thread only.

#include "common/Clock.h"
#include "common/LogChannel.h"
#include "eventlog/LogWriter.h"
#include "eventlog/TagThread.h"

#include <atomic>
#include <string>

namespace kalvo {

class LogThread {
public:
    LogThread(LogWriterOptions options, const Clock& clock);
    ~LogThread();

    // FormActivate's part: the worker started, LogThreadId published,
    // LogThreadRunning set. With waitForStartRecord, returns once the start
    // record is written (a replay's events must come after it).
    void Start(bool waitForStartRecord);

    // FormClose's part: WM_QUIT posted, then the event loop served until the
    // writer clears LogThreadRunning, at most 10 s plus 1 ms per message still
    // queued, 30 s in all. False (said on standard error) when the bound passed.
    bool Close();

    // The keys the writer enciphers with (the viewer reads with the same).
    const LogKeys& Keys() const { return options_.Keys; }

    LogChannel Channel;
    std::atomic<bool> LogThreadRunning{false};

private:
    LogWriterOptions options_;
    const Clock& clock_;
    TagThread ThreadSaveLog{"ThreadSaveLog"};
    std::atomic<bool> started_{false};
};

} // namespace kalvo
