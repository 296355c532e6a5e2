#include "capture/FakeCaptureService.h"
#include "common/LogChannel.h"
#include "session/RecordingControl.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

namespace kalvo {
namespace {

using test::PumpUntil;
using test::TempDir;

class RecordingControlTest : public ::testing::Test {
protected:
    RecordingControlTest()
        : clock(EncodeDateTime(2026, 12, 12, 10, 15, 0)),
          pipeline(settings, clock, channel,
                   PipelineOutputs{[this](const std::string& l) { journal.push_back(l); }, nullptr, nullptr}),
          audio(service),
          control(pipeline, audio, settings,
                  ControlOutputs{[this](const std::string& m) { messages.push_back(m); },
                                 [this](const std::string& l) { journal.push_back(l); }, [this] { ++saves; }, nullptr,
                                 nullptr})
    {
        pipeline.SetOutputFolder(dir.Path().string());
        audio.SetBufferSize(176400);
        audio.OnBufferFilled = [this](void* b, std::int32_t& size) {
            clock.AdvanceMs(1000);
            return pipeline.AudioIn1BufferFilled(b, size);
        };
        pipeline.Capturing = [this] { return audio.Capturing; };
    }

    TempDir dir;
    RecorderSettings settings;
    ManualClock clock;
    LogChannel channel;
    RecordingPipeline pipeline;
    FakeCaptureService service;
    TAudioIn audio;
    RecordingControl control;
    std::vector<std::string> messages;
    std::vector<std::string> journal;
    int saves = 0;
};

TEST_F(RecordingControlTest, DeviceIsChosenByNameTheLastMatchWinning)
{
    service.Names = {"Card A", "USB Audio", "Card B", "USB Audio"};
    // D69: a name that matches nothing once recorded the default device without a word.
    const struct {
        std::string wanted;
        int opened;
        bool said; // which was asked for and which is used, once for that name
    } cases[] = {{"USB Audio", 3, false},     {"Nothing like it", -1, true}, {"Nothing like it", -1, false},
                 {"Fake Default", -1, false}, {"Card A", 0, false},          {"", -1, false}};
    for (const auto& c : cases) {
        control.RecDevice = c.wanted;
        journal.clear();
        ASSERT_EQ(control.Start(), RecordingControl::StartOutcome::Started) << c.wanted;
        EXPECT_EQ(service.OpenedId, c.opened) << c.wanted;
        EXPECT_EQ(journal.size(), c.said ? 1u : 0u) << c.wanted;
        if (c.said && !journal.empty()) {
            EXPECT_NE(journal[0].find("Устройство записи \"" + c.wanted +
                                      "\" не найдено, запись с устройства по умолчанию \"Fake Default\""),
                      std::string::npos)
                << journal[0];
        }
        control.Stop();
    }
}

TEST_F(RecordingControlTest, FolderGetsItsSeparatorAndIsMadeWhenItsParentExists)
{
    pipeline.SetOutputFolder((dir.Path() / "new").string());
    ASSERT_EQ(control.Start(), RecordingControl::StartOutcome::Started);
    EXPECT_EQ(pipeline.OutputFolder(), (dir.Path() / "new").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "new"));
    EXPECT_EQ(saves, 1);
    control.Stop();
    EXPECT_EQ(saves, 2);
}

TEST_F(RecordingControlTest, RefusedStartsSayWhyAndStartNothing)
{
    const struct {
        std::string name;
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        // D64: the reason on a line of its own (a refused start once said none, and exited 78).
        {"folder without parent", [&] { pipeline.SetOutputFolder((dir.Path() / "a" / "b").string()); },
         "Ошибочно задан путь записи файлов:" + (dir.Path() / "a" / "b").string() + "/ !\nнет папки " +
             (dir.Path() / "a").string()},
        {"a file, no folder",
         [&] {
             std::ofstream(dir.Path() / "f") << "x";
             pipeline.SetOutputFolder((dir.Path() / "f").string());
         },
         "Ошибочно задан путь записи файлов:" + (dir.Path() / "f").string() + "/ !\n" + (dir.Path() / "f").string() +
             " - не папка"},
        {"under a file", [&] { pipeline.SetOutputFolder((dir.Path() / "f" / "x").string()); },
         "Ошибочно задан путь записи файлов:" + (dir.Path() / "f" / "x").string() + "/ !\n" +
             (dir.Path() / "f").string() + " - не папка"},
        {"empty folder", [&] { pipeline.SetOutputFolder(""); }, "Ошибочно задан путь записи файлов: !\nпуть не задан"},
        {"bad interval",
         [&] {
             settings.EvenHours = false;
             settings.Interval = "00:75:00";
         },
         "Ошибочно задан интервал записи: 00:75:00 (нужно чч:мм:сс, часы до 99, минуты и секунды до 59) !"},
    };
    for (const auto& c : cases) {
        settings = RecorderSettings{};
        pipeline.SetOutputFolder(dir.Path().string());
        messages.clear();
        c.arrange();
        EXPECT_NE(control.Start(), RecordingControl::StartOutcome::Started) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], c.message);
        EXPECT_FALSE(control.Recording());
        EXPECT_EQ(service.Current, nullptr) << c.name << ": no device opened";
    }
}

TEST_F(RecordingControlTest, DeviceFailureIsShownAndStopEndsTheState)
{
    service.OpenResult = 101;
    EXPECT_EQ(control.Start(), RecordingControl::StartOutcome::DeviceFailed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], audio.ErrorMessage);
    EXPECT_TRUE(control.Recording());
    control.Stop();
    EXPECT_FALSE(control.Recording());
}

TEST_F(RecordingControlTest, StopLeavesACompleteFileWithTheEncodersTail)
{
    ASSERT_EQ(control.Start(), RecordingControl::StartOutcome::Started);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(service.Current->FillNext(0));
        ASSERT_TRUE(PumpUntil([&] { return clock.Now() >= EncodeDateTime(2026, 12, 12, 10, 15, i + 1); }));
    }
    control.Stop();
    const auto files = test::FileNames(dir.Path());
    ASSERT_EQ(files.size(), 1u);
    const auto bytes = test::ReadBytes(dir.Path() / files[0]);
    const auto scan = test::ScanMp3(bytes);
    EXPECT_TRUE(scan.WholeFramesOnly);
    // Three seconds plus the encoder's delay and padding, all flushed at the stop.
    EXPECT_GE(test::DecodeMp3(bytes).size() / 2, 3u * 44100);
}

// D68: a sound server restarted for 1 to 3.5 s once gave gaps of 5.4 to 6.2 s.
TEST(RetrySchedule, QuickForHalfAMinuteThenBackingOff)
{
    const RetrySchedule s; // 500 ms for 30 s, then doubling up to 5 s
    const struct {
        std::int64_t since;
        int previous;
        int next;
    } cases[] = {
        {0, 500, 500},       {3500, 500, 500},    {29999, 500, 500},   {30000, 500, 1000},
        {31000, 1000, 2000}, {33000, 2000, 4000}, {37000, 4000, 5000}, {600000, 5000, 5000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextRetryDelayMs(s, c.since, c.previous), c.next) << c.since << " ms into the outage";
}

// Lost audio, a stall, a device gone and back: each said with its date and
// time, and each gap in the day's log with its length.
TEST_F(RecordingControlTest, DeviceThatGoesAwayIsJournaledLoggedAndReopened)
{
    channel.Publish(1);
    control.Retries = {10, 0, 10};
    ASSERT_EQ(control.Start(), RecordingControl::StartOutcome::Started);
    service.Current->RaiseLost(4410);
    service.Current->RaiseStalled(88200); // a suspended server: two seconds without audio
    service.OpenResult = 101;             // still away at the first retry
    service.Current->RaiseGone(102);
    ASSERT_TRUE(PumpUntil([&] { return journal.size() >= 4; }));
    service.OpenResult = CaptureOk;
    ASSERT_TRUE(PumpUntil([&] { return journal.size() >= 5; }));
    const std::string head = "12.12.2026 10:15:00  ";
    EXPECT_EQ(journal[0], head + "Потеряно 100 мс звука: устройство записи переполнилось");
    EXPECT_EQ(journal[1], head + "Нет звука с устройства записи 2000 мс");
    EXPECT_EQ(journal[2].rfind(head + "Устройство записи пропало: ", 0), 0u) << journal[2];
    EXPECT_NE(journal[2].find("; новая попытка через 0.0 с"), std::string::npos) << journal[2];
    EXPECT_EQ(journal[3].rfind(head + "Устройство записи недоступно: ", 0), 0u) << journal[3];
    EXPECT_EQ(journal[4], head + "Устройство записи снова работает");
    EXPECT_TRUE(audio.Capturing);

    clock.AdvanceMs(2000);
    control.Stop(); // D117: the outage, with no audio before it or after, runs to the stop

    std::vector<std::pair<int, double>> events; // code, length in ms
    while (auto m = channel.Take())
        if (m->Event) {
            const double duration = m->Event->Duration;
            events.emplace_back(m->Event->Code, duration * MsPerDay);
        }
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], std::make_pair(int(EventCaptureLost), 100.0));
    EXPECT_EQ(events[1], std::make_pair(int(EventCaptureLost), 2000.0));
    EXPECT_EQ(events[2].first, EventCaptureBack);
    EXPECT_EQ(events[3], std::make_pair(int(EventCaptureLost), 2000.0)) << "the outage, from its start to the stop";
}

// D117: an outage of the sound server for 5.49 s was logged as 5.151 s while
// 6.8 s of audio were missing: it was timed from when the loss was seen to
// when the device opened again. The gap is the audio missing: from the last
// sample before it (that of the buffer the loss cut short, which is handed over
// only once the loss is seen) to the first sample after it. D125: the audio
// after it begins a file of its own, whose start tag places it.
TEST_F(RecordingControlTest, AnOutageIsLoggedAsTheAudioMissingAndTheAudioAfterItBeginsAFile)
{
    channel.Publish(1);
    control.Retries = {10, 0, 10};
    ASSERT_EQ(control.Start(), RecordingControl::StartOutcome::Started);
    ASSERT_TRUE(service.Current->FillNext(1));
    ASSERT_TRUE(PumpUntil([&] { return clock.Now() > EncodeDateTime(2026, 12, 12, 10, 15, 0); }));
    // Its last sample at 10:15:01.000. The loss cuts the next buffer short
    // after 0.3 s, and is seen when that buffer arrives, at 10:15:02.900.
    clock.AdvanceMs(900);
    ASSERT_TRUE(service.Current->FillNext(1, 52920));
    ASSERT_TRUE(PumpUntil([&] { return clock.Now() >= EncodeDateTime(2026, 12, 12, 10, 15, 2); }));
    service.Current->RaiseGone(102);
    ASSERT_TRUE(PumpUntil([&] {
        return std::any_of(journal.begin(), journal.end(),
                           [](const std::string& l) { return l.ends_with("Устройство записи снова работает"); });
    }));
    // The first buffer after the return arrives 5 s later: its first sample at 10:15:06.900.
    clock.AdvanceMs(4000);
    ASSERT_TRUE(service.Current->FillNext(2));
    ASSERT_TRUE(PumpUntil([&] { return clock.Now() > EncodeDateTime(2026, 12, 12, 10, 15, 7); }));
    control.Stop();
    std::vector<std::tuple<int, std::int64_t, std::int64_t>> gaps; // code, end, length in ms
    while (auto m = channel.Take())
        if (m->Event && m->Event->Code == EventCaptureLost)
            gaps.emplace_back(m->Event->Code, ToMs(m->Event->Time), std::llround(m->Event->Duration * MsPerDay));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(std::get<1>(gaps[0]), ToMs(EncodeDateTime(2026, 12, 12, 10, 15, 6) + MsToTime(900)));
    EXPECT_EQ(std::get<2>(gaps[0]), 5600) << "from 10:15:01.300 to 10:15:06.900";

    const auto files = test::FileNames(dir.Path());
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> starts;
    for (const auto& f : files)
        starts.push_back(test::FfprobeTag(dir.Path() / f, "KALVO_START"));
    std::sort(starts.begin(), starts.end());
    EXPECT_NE(starts[0].find("T10:15:00.000"), std::string::npos) << starts[0];
    EXPECT_NE(starts[1].find("T10:15:06.900"), std::string::npos) << starts[1];
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// D108: a source says where its audio comes from now, and the delay each
// buffer comes with reaches the handler with the buffer.
TEST_F(RecordingControlTest, ASourceSaysWhereItsAudioNowComesFromAndItsOwnDelay)
{
    ASSERT_EQ(control.Start(), RecordingControl::StartOutcome::Started);
    service.Current->RaiseMoved("radio2.example:8000/live");
    service.Current->LatencyFrames = 4410;
    ASSERT_TRUE(service.Current->FillNext(0));
    ASSERT_TRUE(PumpUntil([&] { return audio.LatencyFrames == 4410; }));
    EXPECT_NE(std::find_if(journal.begin(), journal.end(),
                           [](const std::string& l) {
                               return l.find("Звук теперь идёт из radio2.example:8000/live") != std::string::npos;
                           }),
              journal.end());
    control.Stop();
}

} // namespace
} // namespace kalvo
