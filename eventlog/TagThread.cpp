/*
 * Runs a callback on a worker thread, once or in cycles, and brings the exceptions it throws to
 * the main thread. Run waits out Interval, calls OnExecute and hands a caught exception to
 * SyncCall, which fills a one-call slot under callMutex_, queues ServePendingCall and blocks until
 * the call is served. Code that waits for the worker on the main thread must serve that slot too,
 * or both sides would block, so Start and TerminateAndWait go through WaitFor. A TThreadEx is good
 * for one run; Start builds a new one.
 */
#include "eventlog/TagThread.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cxxabi.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace kalvo {
namespace {

// Nice values run from 19, the weakest claim on the processor, to -20, the strongest.
int NiceOf(TThreadPriority p)
{
    switch (p) {
    case TThreadPriority::tpIdle: return 19;
    case TThreadPriority::tpLowest: return 10;
    case TThreadPriority::tpLower: return 5;
    case TThreadPriority::tpNormal: return 0;
    case TThreadPriority::tpHigher: return -5;
    case TThreadPriority::tpHighest: return -10;
    case TThreadPriority::tpTimeCritical: return -20;
    }
    return 0;
}

std::string Demangled(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails. The buffer comes from malloc, so it
    // goes back through free.
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

void ReportToStandardError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

} // namespace

std::string ExceptionReportText(const std::string& threadName, std::exception_ptr e)
{
    // These stay in the report for a null pointer or an exception not derived from std::exception.
    std::string className = "unknown", message;
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        className = Demangled(typeid(ex).name());
        message = ex.what();
    } catch (...) {
    }
    return "Thread " + threadName + " raised exception class " + className + " with message '" + message + "'.";
}

TThreadEx::~TThreadEx()
{
    if (thread_.joinable()) {
        Terminate();
        thread_.join();
    }
}

void TThreadEx::Terminate()
{
    {
        // The flag changes under the mutex, so a waiter cannot test it, miss the notify and then
        // sleep out its full time.
        std::lock_guard lock(terminateMutex_);
        terminated_.store(true);
    }
    terminateAsked_.notify_all();
}

void TThreadEx::WaitForTerminate(std::chrono::milliseconds ms)
{
    std::unique_lock lock(terminateMutex_);
    terminateAsked_.wait_for(lock, ms, [this] { return terminated_.load(); });
}

void TThreadEx::Resume()
{
    if (started_)
        return;
    // Not reset anywhere, so a second Resume does nothing and Body runs at most once.
    started_ = true;
    thread_ = std::thread([this] {
        // Lowering works for anyone; raising needs the right to, else it stays normal.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), NiceOf(Priority));
        if (Body)
            Body(*this);
        // Set before the callback below, so Running() can be false while the thread still has code
        // to run; WaitFor joins it for that reason.
        finished_.store(true);
        if (finishedOnMainThread_)
            finishedOnMainThread_();
    });
    threadId_ = static_cast<std::uint64_t>(thread_.native_handle());
}

TagThread::TagThread(std::string name) : name_(std::move(name)), thread_(MakeThread()) {}

TagThread::~TagThread()
{
    TerminateAndWait();
}

std::unique_ptr<TThreadEx> TagThread::MakeThread()
{
    auto thread = std::make_unique<TThreadEx>();
    thread->Body = [this](TThreadEx& t) { Run(t); };
    TThreadEx* raw = thread.get();
    // If Start has put a new thread in place before the queued call runs, raw no longer matches
    // and the old thread's OnTerminate is not called.
    thread->finishedOnMainThread_ = [this, raw] {
        mainThread_.Post([this, raw] {
            if (thread_.get() == raw && raw->OnTerminate)
                raw->OnTerminate();
        });
    };
    return thread;
}

bool TagThread::Suspended() const
{
    return loading_ ? streamedSuspended_ : thread_->Suspended();
}

void TagThread::SetSuspended(bool value)
{
    if (loading_) {
        streamedSuspended_ = value;
        return;
    }
    if (!value)
        thread_->Resume();
}

void TagThread::Loaded()
{
    // Cleared first, otherwise SetSuspended would only store the value again and start nothing.
    loading_ = false;
    SetSuspended(streamedSuspended_);
}

// D9: never killed; a start while the body runs does nothing and answers false.
bool TagThread::Start()
{
    if (thread_->Running())
        return false;
    auto fresh = MakeThread();
    // A new TThreadEx begins with defaults, so its settings are carried over.
    fresh->Priority = thread_->Priority;
    fresh->OnTerminate = thread_->OnTerminate;
    WaitFor(*thread_); // finished or never started: returns at once
    thread_ = std::move(fresh);
    thread_->Resume();
    return true;
}

void TagThread::Run(TThreadEx& thread)
{
    for (;;) {
        // The pause comes before the first run too; Terminate cuts it short and the test below
        // then skips OnExecute.
        Delay(Interval.load());
        if (thread.Terminated())
            return;
        try {
            if (OnExecute) {
                active_.store(true);
                OnExecute();
            }
        } catch (...) {
            SyncCall(std::current_exception(), [this](std::exception_ptr e) { DoException(e); });
        }
        if (thread.Terminated() || !Cycled.load())
            return;
    }
}

void TagThread::Delay(std::int32_t ms)
{
    if (ms < 0)
        return;
    thread_->WaitForTerminate(std::chrono::milliseconds(ms));
}

void TagThread::SyncCall(std::exception_ptr argument, const std::function<void(std::exception_ptr)>& method)
{
    {
        std::lock_guard lock(callMutex_);
        if (callPending_)
            return;
        callPending_ = true;
        callServed_ = false;
        pendingMethod_ = method;
        pendingArgument_ = argument;
    }
    mainThread_.Post([this] { ServePendingCall(); });
    std::unique_lock lock(callMutex_);
    callDone_.wait(lock, [this] { return callServed_; });
    callPending_ = false;
    pendingMethod_ = nullptr;
    pendingArgument_ = nullptr;
}

bool TagThread::ServePendingCall()
{
    std::function<void(std::exception_ptr)> method;
    std::exception_ptr argument;
    {
        std::lock_guard lock(callMutex_);
        // One call can be reached twice, from the queue and from WaitFor; the second finds it
        // served or gone.
        if (!callPending_ || callServed_)
            return false;
        method = pendingMethod_;
        argument = pendingArgument_;
    }
    if (method)
        method(argument);
    {
        std::lock_guard lock(callMutex_);
        callServed_ = true;
    }
    callDone_.notify_all();
    return true;
}

void TagThread::DoException(std::exception_ptr e)
{
    if (OnException) {
        OnException(e);
        return;
    }
    const std::string caption = QCoreApplication::instance() ? QCoreApplication::applicationName().toStdString()
                                                             : name_;
    const std::string text = ExceptionReportText(name_, e);
    if (Report)
        Report(caption, text);
    else
        ReportToStandardError(caption, text);
}

void TagThread::WaitFor(TThreadEx& thread)
{
    // A worker blocked in SyncCall needs the main thread: serve it while waiting.
    while (thread.Running()) {
        if (!ServePendingCall())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread.thread_.joinable())
        thread.thread_.join();
}

void TagThread::TerminateAndWait()
{
    thread_->Terminate();
    WaitFor(*thread_);
}

} // namespace kalvo
