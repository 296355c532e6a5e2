#pragma once
// The log writer: the body of the ThreadSaveLog worker. It keeps the daily
// event log file (enciphered 20-byte records), takes messages from the log
// channel in posting order and runs the deletion passes. Runs on the worker
// thread only; the main thread talks to it through the channel alone.

#include "common/Clock.h"
#include "common/FileDescriptor.h"
#include "common/LogChannel.h"
#include "eventlog/LogRecord.h"
#include "eventlog/OldRecordings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace kalvo {

struct LogWriterOptions {
    std::string BasePath;                   // the executable's path without extension, in the log folder
    std::chrono::milliseconds Period{1000}; // longest pause between polls; a post ends it
    LogKeys Keys = LogKeys::Defaults();
    // Called on the writer thread once the start record is in the file (or its
    // write failed), so that a replay can wait for it before any event.
    std::function<void()> OnStarted = nullptr;
    // Called on the writer thread with a journal line when the writer had to
    // mend something the operator should know of (a log folder deleted under it).
    std::function<void(const std::string&)> OnJournal = nullptr;
};

// BasePath + " dd.mm.yyyy" + ".log"
std::string LogFileName(const std::string& basePath, TDateTime t);

class LogWriter {
public:
    // running is LogThreadRunning: the writer clears it as its very last act.
    // terminated tells the writer to end without waiting for WM_QUIT (the
    // thread is being torn down).
    LogWriter(LogWriterOptions options, const Clock& clock, LogChannel& channel, std::atomic<bool>& running,
              std::function<bool()> terminated = nullptr);

    // ThreadSaveLogExecute: start record, the message loop, the exit record.
    void ThreadSaveLogExecute();

private:
    void OpenCurrent();
    void CloseCurrent();
    void WriteRecord(std::uint8_t code, std::uint8_t level, double time, double duration);
    // Handles one message; true for WM_QUIT, after the exit record.
    bool Handle(LogMessage& message);
    void ReopenIfDeleted();
    void Pause();
    void SayOnce(const std::string& text);
    void Say(const std::string& text);
    void Deleted(const DeletionReport& report, std::uint64_t keepFreeMB);

    LogWriterOptions options_;
    const Clock& clock_;
    LogChannel& channel_;
    std::atomic<bool>& running_;
    std::function<bool()> terminated_;
    std::string currentName_;
    FileDescriptor file_;
    bool failureSaid_ = false;
    bool deletionSaid_ = false;
    bool spaceShortSaid_ = false;
};

} // namespace kalvo
