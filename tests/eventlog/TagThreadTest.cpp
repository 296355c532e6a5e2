/*
 * Takes TagThread through its life: a start, one run or repeated runs of OnExecute with an
 * optional pause before each, the callbacks at the end, an escaping exception, and a destructor
 * that ends the body and joins it. The body runs on the second thread, while OnTerminate and
 * Report arrive on the main one, and only when that thread serves them, through PumpUntil or
 * inside the destructor. Counters touched by the body are therefore atomic.
 */
#include "eventlog/TagThread.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kalvo {
namespace {

using test::PumpUntil;

TEST(TagThread, RunsOnceWhenNotCycledAndFiresOnTerminateOnTheMainThread)
{
    TagThread thread("ThreadSaveLog");
    std::atomic<int> runs{0};
    std::thread::id terminatedOn;
    thread.OnExecute = [&] { ++runs; };
    thread.SetOnTerminate([&] { terminatedOn = std::this_thread::get_id(); });
    EXPECT_TRUE(thread.Suspended());
    EXPECT_FALSE(thread.Active());
    ASSERT_TRUE(thread.Start());
    EXPECT_NE(thread.GetThreadID(), 0u);
    // A default-constructed id belongs to no thread, so it stands for "not fired yet".
    ASSERT_TRUE(PumpUntil([&] { return terminatedOn != std::thread::id(); }));
    EXPECT_EQ(terminatedOn, std::this_thread::get_id());
    EXPECT_EQ(runs.load(), 1);
    // Active stays true after the single run is over; the next test shows that it needs an
    // OnExecute to become true.
    EXPECT_TRUE(thread.Active());
    ASSERT_TRUE(thread.Start()); // a finished body may be started again
    ASSERT_TRUE(PumpUntil([&] { return runs.load() == 2; }));
}

TEST(TagThread, WithoutOnExecuteActiveStaysFalse)
{
    TagThread thread;
    bool ended = false;
    thread.SetOnTerminate([&] { ended = true; });
    // Even with no body to run, the thread starts, ends and fires OnTerminate.
    thread.Start();
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_FALSE(thread.Active());
}

TEST(TagThread, AStartWhileTheBodyRunsIsRefusedAndTheDestructorEndsACycledBody)
{
    std::atomic<int> runs{0};
    std::atomic<bool> inBody{false};
    const auto body = std::make_shared<int>(0); // held by the body alone, while the thread can run it
    {
        TagThread thread;
        thread.Cycled = true;
        thread.Interval = -1;
        thread.OnExecute = [&, body] {
            inBody = true;
            ++runs;
            // The pause makes it likely that the destructor arrives in the middle of a run; one
            // that did not wait would then leave inBody true.
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a body that takes its time
            inBody = false;
        };
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil([&] { return runs.load() >= 3; }));
        const auto id = thread.GetThreadID();
        EXPECT_FALSE(thread.Start()) << "never killed, never replaced while it runs";
        EXPECT_EQ(thread.GetThreadID(), id);
    }
    // The destructor returned with the body ended and gone: nothing can run it again.
    EXPECT_FALSE(inBody.load());
    // OnExecute holds a copy of the pointer, so a count of 1 means that each copy of the closure
    // has been destroyed.
    EXPECT_EQ(body.use_count(), 1);
}

TEST(TagThread, IntervalPausesBeforeEachRun)
{
    TagThread thread;
    thread.Cycled = true;
    thread.Interval = 30;
    std::atomic<int> runs{0};
    thread.OnExecute = [&] { ++runs; };
    const auto start = std::chrono::steady_clock::now();
    thread.Start();
    ASSERT_TRUE(PumpUntil([&] { return runs.load() >= 3; }));
    // Three runs with 30 ms before each take at least 90 ms; pausing only between runs would give
    // 60. There is no upper bound, because a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(TagThread, TerminatingWakesAPauseOfAnHour)
{
    std::atomic<int> runs{0};
    {
        TagThread thread;
        thread.Cycled = true;
        thread.Interval = 3600 * 1000;
        thread.OnExecute = [&] { ++runs; };
        thread.Start();
        // The condition is never true, so this simply serves the event loop for 50 ms.
        PumpUntil([] { return false; }, std::chrono::milliseconds(50)); // well into the pause
    } // the destructor terminates and joins: it must not sleep out the hour
    // The pause comes before the first run, and being woken by the termination must not lead into
    // the body.
    EXPECT_EQ(runs.load(), 0);
}

TEST(TagThread, AnEscapingExceptionIsReportedOnceOnTheMainThread)
{
    TagThread thread("ThreadSaveLog");
    std::vector<std::pair<std::string, std::string>> reports;
    std::thread::id reportedOn;
    thread.Report = [&](const std::string& caption, const std::string& text) {
        reports.emplace_back(caption, text);
        reportedOn = std::this_thread::get_id();
    };
    thread.OnExecute = [] { throw std::runtime_error("disk gone"); };
    thread.Start();
    ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));
    bool ended = false;
    thread.SetOnTerminate([&] { ended = true; });
    // The result is not checked, since the end may have passed before OnTerminate was set. The
    // wait gives a second report up to 200 ms to appear before the count below.
    PumpUntil([&] { return ended; }, std::chrono::milliseconds(200));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "KalvoRec");
    EXPECT_EQ(reports[0].second,
              "Thread ThreadSaveLog raised exception class std::runtime_error with message 'disk gone'.");
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

TEST(TagThread, OnExceptionReplacesTheReport)
{
    TagThread thread;
    std::string seen;
    bool reported = false;
    thread.Report = [&](const std::string&, const std::string&) { reported = true; };
    // An exception_ptr cannot be inspected directly; the handler has to rethrow it to reach the
    // message.
    thread.OnException = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::logic_error& ex) {
            seen = ex.what();
        }
    };
    thread.OnExecute = [] { throw std::logic_error("bad state"); };
    thread.Start();
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "bad state");
    EXPECT_FALSE(reported);
}

TEST(TagThread, ADestructorWaitingForABodyInSyncCallServesTheCall)
{
    std::atomic<bool> reported{false};
    std::atomic<bool> entered{false};
    {
        TagThread thread;
        thread.Report = [&](const std::string&, const std::string&) { reported = true; };
        thread.OnExecute = [&] {
            entered = true;
            throw std::runtime_error("late");
        };
        thread.Start();
        // Leave only once the body runs (a terminate before it would skip it);
        // no event loop runs here, so the call can be served only by the destructor.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline keeps the test from hanging if the body never starts; the ASSERT below then
        // fails instead.
        while (!entered.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_TRUE(entered.load());
    }
    // The flag lives outside the block, so the callback could still set it while the destructor
    // was running.
    EXPECT_TRUE(reported.load());
}

TEST(TagThread, SuspendedSetWhileLoadingActsOnlyAtLoaded)
{
    TagThread thread;
    std::atomic<int> runs{0};
    thread.OnExecute = [&] { ++runs; };
    thread.BeginLoading();
    // Between BeginLoading and Loaded the value is only stored: Suspended() already reads false
    // while no thread has been started.
    thread.SetSuspended(false);
    // A resumed thread has its id at once; none means nothing can have run.
    EXPECT_EQ(thread.GetThreadID(), 0u);
    EXPECT_FALSE(thread.Suspended()); // the streamed value while loading
    // Loaded applies the stored value, and this is what starts the thread.
    thread.Loaded();
    EXPECT_NE(thread.GetThreadID(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return runs.load() == 1; }));
}

} // namespace
} // namespace kalvo
