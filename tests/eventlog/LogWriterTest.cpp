/*
 * Runs a LogWriter on a second thread against a temporary folder and checks the files it leaves by
 * decoding them with ReadLogFile. Messages reach it through a channel, the manual clock decides
 * which day's file is written, and the running flag turns false once the writer has ended. A test
 * either queues everything first, starts the writer and joins it, or waits for a file size or an
 * empty queue to learn how far the writer has got. The channel must be published before anything
 * is posted to it, which the fixture does in its constructor.
 */
#include "eventlog/LogReader.h"
#include "eventlog/LogWriter.h"
#include "eventlog/TagThread.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

#include <future>

#include <fstream>
#include <thread>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

// A writer with period 0 on its own thread, a manual clock and a temporary folder.
class LogWriterTest : public ::testing::Test {
protected:
    LogWriterTest() : clock(EncodeDateTime(2024, 2, 3, 12, 0, 0)) { channel.Publish(1); }
    // A failed ASSERT leaves a test early with the writer still running. It is ended here, before
    // the members it refers to are destroyed; a std::thread destroyed while joinable would also
    // end the whole process.
    ~LogWriterTest() override
    {
        if (worker.joinable()) {
            channel.Post(WM_QUIT);
            worker.join();
        }
    }

    std::string Base() const { return (dir.Path() / "kalvorec").string(); }
    std::string FileOf(TDateTime day) const { return LogFileName(Base(), day); }

    void StartWriter()
    {
        // Set before the thread exists, so that a false read later can only mean that the writer
        // has cleared it.
        running.store(true);
        // The writer is built, run and destroyed on the worker thread, so a join also waits for
        // its destructor.
        worker = std::thread([this] {
            LogWriter writer(LogWriterOptions{Base(), 0ms, LogKeys::Defaults()}, clock, channel, running);
            writer.ThreadSaveLogExecute();
        });
    }
    // After the join nothing writes any more, so a test may read the files at once, without
    // polling.
    void Quit()
    {
        channel.Post(WM_QUIT);
        worker.join();
        EXPECT_FALSE(running.load());
    }
    // For a file not there yet the error_code overload gives uintmax_t(-1) instead of throwing.
    // That equals no expected size, so the polling goes on until the writer has made the file.
    bool WaitForSize(const std::string& file, std::uintmax_t size)
    {
        return test::PumpUntil([&] {
            std::error_code ec;
            return std::filesystem::file_size(file, ec) == size;
        });
    }
    std::vector<std::string> Lines(const std::string& file) { return ReadLogFile(file, LogKeys::Defaults()).Lines; }
    // The level is printed as "-60 dB" and the duration as seconds with three decimals: 1003 ms
    // reads "1.003".
    static std::unique_ptr<LogEvent> Silence(TDateTime t, int ms)
    {
        auto e = std::make_unique<LogEvent>();
        e->Level = 60;
        e->Time = t;
        e->Duration = MsToTime(ms);
        return e;
    }

    test::TempDir dir;
    ManualClock clock;
    LogChannel channel;
    std::atomic<bool> running{false};
    std::thread worker;
};

TEST_F(LogWriterTest, TheStartRecordIsWrittenBeforeAnyMessage)
{
    StartWriter();
    // A record takes 20 bytes whatever its text: 20 is the start record alone, 40 the start and
    // exit records together.
    ASSERT_TRUE(WaitForSize(FileOf(clock.Now()), 20));
    EXPECT_TRUE(running.load());
    EXPECT_EQ(Lines(FileOf(clock.Now())), (std::vector<std::string>{"03.02.2024  12:00:00  Запуск программы"}));
    Quit();
}

TEST_F(LogWriterTest, AQuitPostedBeforeTheFirstPollGivesStartAndExitRecords)
{
    channel.Post(WM_QUIT); // accepted as soon as the id is published
    StartWriter();
    worker.join();
    EXPECT_FALSE(running.load());
    EXPECT_EQ(std::filesystem::file_size(FileOf(clock.Now())), 40u);
    EXPECT_EQ(Lines(FileOf(clock.Now())), (std::vector<std::string>{"03.02.2024  12:00:00  Запуск программы",
                                                                    "03.02.2024  12:00:00  Выход из программы"}));
}

TEST_F(LogWriterTest, EventsAreWrittenInPostingOrderBeforeTheExitRecord)
{
    // A TDateTime counts days, so i / 86400.0 adds i seconds. Time and length both carry i, which
    // makes any swap visible: i = 3 gives "12:00:03" and "1.003".
    for (int i = 0; i < 10; ++i)
        channel.Post(WM_LOG_EVENT, Silence(clock.Now() + i / 86400.0, 1000 + i));
    channel.Post(77); // an unknown message changes nothing
    channel.Post(WM_QUIT);
    StartWriter();
    worker.join();
    const auto lines = Lines(FileOf(clock.Now()));
    // The start record, ten events and the exit record; message 77 adds no line.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "03.02.2024  12:00:00  Запуск программы");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lines[1 + i], "03.02.2024  12:00:0" + std::to_string(i) +
                                    "  Сигнал меньше -60 dB, длина промежутка 1.00" + std::to_string(i) + "  ");
    // The exit record takes its time from the clock, still at 12:00:00, although the event before
    // it is stamped 12:00:09.
    EXPECT_EQ(lines.back(), "03.02.2024  12:00:00  Выход из программы");
}

TEST_F(LogWriterTest, AMessageAfterMidnightGoesToTheNewDaysFileWithoutAStartRecord)
{
    clock.Set(EncodeDateTime(2024, 2, 3, 23, 59, 59));
    StartWriter();
    // The start record must be on disk before the clock moves, or it could land in the file of 4
    // February.
    ASSERT_TRUE(WaitForSize(FileOf(clock.Now()), 20));
    const auto lateEvent = clock.Now();
    clock.Set(EncodeDateTime(2024, 2, 4, 0, 0, 0));
    // The file is chosen by the clock's day and not by the event's own time: this event keeps
    // 23:59:59 of the 3rd but is expected in the file of the 4th.
    channel.Post(WM_LOG_EVENT, Silence(lateEvent, 500));
    Quit();
    EXPECT_EQ(Lines(FileOf(EncodeDateTime(2024, 2, 3))).size(), 1u);
    EXPECT_EQ(Lines(FileOf(EncodeDateTime(2024, 2, 4))),
              (std::vector<std::string>{"03.02.2024  23:59:59  Сигнал меньше -60 dB, длина промежутка 0.500  ",
                                        "04.02.2024  00:00:00  Выход из программы"}));
}

TEST_F(LogWriterTest, ASecondRunAppendsAndATornTailIsPaddedToAWholeRecord)
{
    channel.Post(WM_QUIT);
    StartWriter();
    worker.join();
    {
        // The first run leaves 40 bytes and "torn" makes them 44. Padding brings that to 60, and
        // the second run's two records to 100. The reader then finds five records, skips the
        // padded one and returns four lines.
        std::ofstream(FileOf(clock.Now()), std::ios::app | std::ios::binary) << "torn";
    }
    channel.Post(WM_QUIT);
    StartWriter();
    worker.join();
    EXPECT_EQ(std::filesystem::file_size(FileOf(clock.Now())), 100u);
    const auto read = ReadLogFile(FileOf(clock.Now()), LogKeys::Defaults());
    EXPECT_EQ(read.Lines.size(), 4u);
    EXPECT_EQ(read.Skipped, 1u);
}

TEST_F(LogWriterTest, ALogThatCannotBeOpenedIsTriedAgainAtTheNextMessage)
{
    const auto file = FileOf(clock.Now());
    // A directory cannot be opened for writing, whatever rights the tests run with.
    std::filesystem::create_directory(file); // a folder where the file should be
    StartWriter();
    channel.Post(WM_LOG_EVENT, Silence(clock.Now(), 100));
    channel.Post(WM_LOG_EVENT); // nothing to write; once it is taken, the message before it was handled
    // The folder may go only after the 100 ms event has met it; removed sooner, that event could
    // still be written.
    ASSERT_TRUE(test::PumpUntil([&] { return channel.Pending() == 0; }));
    std::filesystem::remove(file);
    channel.Post(WM_LOG_EVENT, Silence(clock.Now(), 200));
    Quit();
    // The start record and the 100 ms event are not kept for later: the file begins with the first
    // message after it could be opened.
    EXPECT_EQ(Lines(file),
              (std::vector<std::string>{"03.02.2024  12:00:00  Сигнал меньше -60 dB, длина промежутка 0.200  ",
                                        "03.02.2024  12:00:00  Выход из программы"}));
}

TEST_F(LogWriterTest, RunsAsTheThreadSaveLogWorkerAndClearsTheRunningFlagLast)
{
    LogChannel fresh; // not published until the worker runs
    // Declared after the channel, so it is destroyed first, and its destructor joins the body
    // while the channel still exists.
    TagThread ThreadSaveLog("ThreadSaveLog");
    ThreadSaveLog.OnExecute = [&] {
        LogWriter writer(LogWriterOptions{Base(), 0ms, LogKeys::Defaults()}, clock, fresh, running,
                         [&] { return ThreadSaveLog.GetTerminated(); });
        writer.ThreadSaveLogExecute();
    };
    ASSERT_TRUE(ThreadSaveLog.Start());
    fresh.Publish(ThreadSaveLog.GetThreadID());
    // This has to come before WM_QUIT is posted. The writer clears the flag as it ends, and a
    // later store would set it again and leave the wait below to time out.
    running.store(true);
    fresh.Post(WM_LOG_EVENT, Silence(clock.Now(), 100));
    fresh.Post(WM_QUIT);
    ASSERT_TRUE(test::PumpUntil([&] { return !running.load(); }));
    // Read without a join: all three records must already be in the file when the flag turns
    // false.
    EXPECT_EQ(Lines(FileOf(clock.Now())).size(), 3u);
}

// One message per period once left 751 events being written minutes later,
// past the service's stop timeout, and the exit record was lost.
TEST_F(LogWriterTest, EveryQueuedMessageIsHandledAtEachWakeUp)
{
    running.store(true);
    // Queued before the writer exists, so the whole thousand is waiting at its first wake-up.
    for (int i = 0; i < 1000; ++i)
        channel.Post(WM_LOG_EVENT, Silence(clock.Now(), 100));
    channel.Post(WM_QUIT);
    // A period of an hour: with one message per wake-up this would not end.
    auto done = std::async(std::launch::async, [this] {
        LogWriter writer(LogWriterOptions{Base(), std::chrono::hours(1), LogKeys::Defaults()}, clock, channel, running);
        writer.ThreadSaveLogExecute();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto lines = Lines(FileOf(clock.Now()));
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_NE(lines.back().find("Выход из программы"), std::string::npos);
}

// A log folder deleted while the writer runs once swallowed every later record.
TEST_F(LogWriterTest, ALogFolderDeletedUnderTheWriterIsMadeAgainAndSaidOnce)
{
    // The log gets a subfolder of its own, so that it can be deleted while the temporary folder
    // stays.
    const std::string base = (dir.Path() / "logs" / "kalvorec").string();
    std::filesystem::create_directories(dir.Path() / "logs");
    std::vector<std::string> said;
    std::mutex saidMutex;
    running.store(true);
    worker = std::thread([&] {
        LogWriterOptions options{base, 0ms, LogKeys::Defaults()};
        options.OnJournal = [&](const std::string& line) {
            std::lock_guard lock(saidMutex);
            said.push_back(line);
        };
        LogWriter writer(options, clock, channel, running);
        writer.ThreadSaveLogExecute();
    });
    const std::string file = LogFileName(base, clock.Now());
    // Waits until the writer has written to its file, so that the deletion hits a log already in
    // use.
    ASSERT_TRUE(WaitForSize(file, 20));
    std::filesystem::remove_all(dir.Path() / "logs");
    channel.Post(WM_LOG_EVENT, Silence(clock.Now(), 100));
    // A second event after the deletion, so that a message said once per record would show up
    // twice.
    channel.Post(WM_LOG_EVENT, Silence(clock.Now(), 200));
    Quit();
    const auto lines = Lines(file);
    // The start record went with the old folder, so three lines remain and not four.
    ASSERT_EQ(lines.size(), 3u) << "the two events and the exit record are in the new file";
    EXPECT_NE(lines.back().find("Выход из программы"), std::string::npos);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("был удалён"), std::string::npos) << said[0];
}

} // namespace
} // namespace kalvo
