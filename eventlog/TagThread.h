#pragma once
// TagThread: runs OnExecute on a worker thread of its own, once or over and
// over with a pause between runs, and reports an exception that escapes it on
// the main thread.
//
// Threads: construct, Start, set properties and destroy on the main thread (the
// one that runs the Qt event loop); OnExecute runs on the worker; DoException,
// OnException and OnTerminate run on the main thread through queued calls.
// SyncCall blocks the worker until the main thread has run the call. A thread
// is never killed: Start while a body runs does nothing and answers false, and
// the destructor asks the body to finish and waits for it.

#include "common/MainThreadQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kalvo {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TagThread;

// One worker thread, created suspended; resuming it the first time starts it.
class TThreadEx {
public:
    std::function<void(TThreadEx&)> Body;
    std::function<void()> OnTerminate; // run on the main thread after Body returns

    TThreadEx() = default;
    ~TThreadEx(); // asks a running thread to terminate and waits (see TagThread)
    TThreadEx(const TThreadEx&) = delete;
    TThreadEx& operator=(const TThreadEx&) = delete;

    void Resume();
    bool Suspended() const { return !started_; }
    bool Finished() const { return finished_.load(); }
    bool Running() const { return started_ && !finished_.load(); }
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Sleeps up to ms, waking at once when the thread is asked to terminate.
    void WaitForTerminate(std::chrono::milliseconds ms);
    std::uint64_t ThreadID() const { return threadId_; }
    TThreadPriority Priority = TThreadPriority::tpNormal;

private:
    friend class TagThread;
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> finished_{false};
    std::atomic<bool> terminated_{false};
    std::mutex terminateMutex_;
    std::condition_variable terminateAsked_;
    std::uint64_t threadId_ = 0;
    std::function<void()> finishedOnMainThread_;
};

class TagThread {
public:
    using NotifyEvent = std::function<void()>;
    using ExceptionEvent = std::function<void(std::exception_ptr)>;
    // caption, text: shows an exception report (a message box in the window).
    using Reporter = std::function<void(const std::string&, const std::string&)>;

    explicit TagThread(std::string name = "TagThread");
    ~TagThread();
    TagThread(const TagThread&) = delete;
    TagThread& operator=(const TagThread&) = delete;

    const std::string& Name() const { return name_; }
    bool Active() const { return active_.load(); }

    TThreadPriority Priority() const { return thread_->Priority; }
    void SetPriority(TThreadPriority p) { thread_->Priority = p; }
    NotifyEvent OnTerminate() const { return thread_->OnTerminate; }
    void SetOnTerminate(NotifyEvent e) { thread_->OnTerminate = std::move(e); }
    bool Suspended() const;
    // Setting false starts the thread; true is honoured only before it started
    // (a running body is never frozen at an arbitrary point).
    void SetSuspended(bool value);
    void BeginLoading() { loading_ = true; }
    void Loaded();

    NotifyEvent OnExecute;
    ExceptionEvent OnException;
    std::atomic<std::int32_t> Interval{0}; // ms before each run; negative: no pause
    std::atomic<bool> Cycled{false};
    Reporter Report; // defaults to standard error

    // A fresh thread, resumed. False, changing nothing, while a body still runs.
    bool Start();
    std::uint64_t GetThreadID() const { return thread_->ThreadID(); }
    bool GetTerminated() const { return thread_->Terminated(); }
    // Worker side: runs method(argument) on the main thread and waits for it;
    // does nothing while another call is pending.
    void SyncCall(std::exception_ptr argument, const std::function<void(std::exception_ptr)>& method);
    // Main thread: reports an exception through OnException or Report.
    void DoException(std::exception_ptr e);
    // Worker side: sleeps about ms milliseconds in steps of 1 ms, ending early when told to terminate.
    void Delay(std::int32_t ms);
    // Ends a body: asks it to terminate and waits, serving its main-thread calls meanwhile.
    void TerminateAndWait();

private:
    void Run(TThreadEx& thread);
    std::unique_ptr<TThreadEx> MakeThread();
    void WaitFor(TThreadEx& thread);
    bool ServePendingCall();

    std::string name_;
    std::atomic<bool> active_{false};
    bool streamedSuspended_ = true;
    bool loading_ = false;
    MainThreadQueue mainThread_; // D107: before the thread, which posts to it
    std::unique_ptr<TThreadEx> thread_;

    std::mutex callMutex_;
    std::condition_variable callDone_;
    std::function<void(std::exception_ptr)> pendingMethod_;
    std::exception_ptr pendingArgument_;
    bool callPending_ = false;
    bool callServed_ = false;
};

// "Thread %s raised exception class %s with message '%s'." for an exception.
std::string ExceptionReportText(const std::string& threadName, std::exception_ptr e);

} // namespace kalvo
