/*
 * Drives TAudioIn against a scripted capture device, so buffers, losses and failures come exactly
 * when a test asks for them. A test fills one buffer with a known byte, then runs the event loop;
 * only then is the notification handled and OnBufferFilled called, and its return value decides
 * whether the buffer goes back to the device. The byte values let a test tell which capture it was
 * handed. Tests that fill several buffers without running the loop in between check what happens
 * to notifications still waiting.
 */
#include "capture/AudioIn.h"
#include "capture/FakeCaptureService.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace kalvo {
namespace {

class AudioInTest : public ::testing::Test {
protected:
    AudioInTest() : audio(service)
    {
        // Every size expected below is in bytes: a full buffer reports 4000.
        audio.SetBufferSize(4000);
        audio.SetFrameRate(44100);
        audio.SetStereo(true);
        audio.OnStart = [this] { events.push_back("start"); };
        audio.OnStop = [this] { events.push_back("stop"); };
    }
    // The fake device posts on this thread, so a few rounds of the event loop
    // deliver every notification and whatever those post in turn; no clock is
    // involved, so a loaded machine cannot cut the delivery short.
    void Pump()
    {
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
    }
    // One buffer captured and its notification handled, as the event loop would.
    bool FillAndPump(std::uint8_t value)
    {
        // Current is null once the device has closed, so it is tested before Device() dereferences
        // it; the result is then false and the loop still runs.
        const bool filled = service.Current && Device().FillNext(value);
        Pump();
        return filled;
    }
    // Needs an open device: call it only after a successful StartRecording and before the close.
    FakeCaptureDevice& Device() { return *service.Current; }

    // Declared before audio, which works on it by reference: members are built in this order and
    // destroyed in reverse, so the service outlives its user.
    FakeCaptureService service;
    TAudioIn audio;
    std::vector<std::string> events;
};

TEST(AudioIO, PropertiesAreBroughtIntoRange)
{
    TAudioIO io;
    EXPECT_EQ(io.BufferSize(), 8192);
    EXPECT_EQ(io.NumBuffers(), 4);
    EXPECT_EQ(io.FrameRate(), 22050);
    EXPECT_FALSE(io.Stereo());
    io.SetStereo(true);
    const struct {
        std::int32_t requested, size;
    } sizes[] = {{100, 512}, {1001, 1000}, {176400, 176400}, {513, 512}};
    // 100 is raised to the least size, 512; 1001 comes down to 1000 and 513 to 512, so that a
    // buffer does not end inside a stereo frame.
    for (const auto& c : sizes) {
        io.SetBufferSize(c.requested);
        EXPECT_EQ(io.BufferSize(), c.size) << c.requested;
    }
    const struct {
        std::int32_t requested, count;
    } counts[] = {{1, 2}, {10, 4}, {3, 3}, {-5, 2}};
    // The count is held between 2 and 4: -5 and 1 become 2, 10 becomes 4.
    for (const auto& c : counts) {
        io.SetNumBuffers(c.requested);
        EXPECT_EQ(io.NumBuffers(), c.count) << c.requested;
    }
    const struct {
        std::uint16_t requested, bits;
    } widths[] = {{12, 16}, {5, 8}, {8, 8}, {9, 16}, {0, 8}};
    // Up to 8 bits gives 8, anything tried above that gives 16.
    for (const auto& c : widths) {
        io.SetQuantization(c.requested);
        EXPECT_EQ(io.Quantization(), c.bits) << c.requested;
    }
    io.SetQuantization(16);
    io.SetFrameRate(44100);
    // Two channels of 2 bytes make a frame of 4, and 44100 frames of 4 bytes make 176400 a second.
    EXPECT_EQ(io.Format().BlockAlign, 4);
    EXPECT_EQ(io.Format().AvgBytesPerSec, 176400u);
}

TEST_F(AudioInTest, BuffersCycleWithoutAHandlerInTheOrderCaptured)
{
    ASSERT_TRUE(audio.StartRecording());
    EXPECT_EQ(service.OpenedId, -1);
    EXPECT_EQ(Device().Queued(), 4u);
    // Twenty fills on four buffers go round five times, so a buffer that was not queued again
    // would make a later fill fail.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(FillAndPump(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(Device().Queued(), 4u);
    EXPECT_EQ(audio.QueuedCount, 4);
    EXPECT_TRUE(audio.Capturing);
    std::vector<int> seen;
    audio.OnBufferFilled = [&](void* buffer, std::int32_t& size) {
        // The last byte is read at the size handed in, so a size of 1 left over from the call
        // before would not go unnoticed in the checks after it.
        seen.push_back(static_cast<std::uint8_t*>(buffer)[size - 1]);
        size = 1; // not kept
        return true;
    };
    for (int i = 0; i < 6; ++i)
        FillAndPump(static_cast<std::uint8_t>(100 + i));
    EXPECT_EQ(seen, (std::vector<int>{100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(audio.BufferSize(), 4000);
    EXPECT_EQ(events, (std::vector<std::string>{"start"}));
}

TEST_F(AudioInTest, AHandlerThatAlwaysRefusesGetsEachBufferOnceThenTheDeviceCloses)
{
    for (int buffers : {2, 3, 4}) {
        SCOPED_TRACE(buffers);
        // The same object is opened anew for each count, so the events of the round before must
        // go.
        events.clear();
        audio.SetNumBuffers(buffers);
        int calls = 0;
        audio.OnBufferFilled = [&](void*, std::int32_t&) {
            ++calls;
            return false;
        };
        ASSERT_TRUE(audio.StartRecording());
        // Fills until the device has no buffer left, without running the event loop, so all the
        // refusals come afterwards in one go.
        while (service.Current && Device().FillNext(1)) {}
        Pump();
        EXPECT_EQ(calls, buffers);
        EXPECT_FALSE(audio.IsOpen);
        EXPECT_FALSE(audio.Capturing);
        EXPECT_EQ(events, (std::vector<std::string>{"start", "stop"}));
    }
}

TEST_F(AudioInTest, ARefusedBufferDoesNotShiftTheRingOntoStaleData)
{
    std::vector<int> seen;
    bool refuseNext = true;
    audio.OnBufferFilled = [&](void* buffer, std::int32_t&) {
        seen.push_back(*static_cast<std::uint8_t*>(buffer));
        const bool accept = !refuseNext;
        refuseNext = false;
        return accept;
    };
    ASSERT_TRUE(audio.StartRecording());
    for (int i = 1; i <= 8; ++i)
        FillAndPump(static_cast<std::uint8_t>(i));
    // The first buffer is refused and leaves the rotation, and the other three carry values 2 to
    // 8. Were its place still counted, a later turn would read the old 1 again.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(audio.QueuedCount, 3);
}

// D113: buffers that came before the stop are handled at the stop, in order
// (two seconds waiting in the event queue were dropped at every stop); none
// after it, and the buffers the reset gives back unfilled never.
TEST_F(AudioInTest, StopNowHandlesWhatCameBeforeItAndNothingAfter)
{
    std::vector<std::uint8_t> seen;
    audio.OnBufferFilled = [&](void* data, std::int32_t&) {
        seen.push_back(*static_cast<std::uint8_t*>(data));
        return true;
    };
    ASSERT_TRUE(audio.StartRecording());
    Device().FillNext(1);
    Device().FillNext(2); // still waiting in the event queue at the stop
    audio.StopNow();
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{1, 2}));
    // The notifications of both fills may still be in the event queue; running it must not hand
    // them over a second time.
    Pump();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(audio.IsOpen);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "stop"}));
    ASSERT_TRUE(audio.StartRecording()); // and it opens again
    FillAndPump(3);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(AudioInTest, StopWhenDrainedDeliversNothingMoreAndClosesWithTheLastBuffer)
{
    int calls = 0;
    audio.OnBufferFilled = [&](void*, std::int32_t&) {
        ++calls;
        return true;
    };
    ASSERT_TRUE(audio.StartRecording());
    audio.StopWhenDrained();
    // Buffers filled after the request are not queued again, so this loop ends when those already
    // with the device are used up.
    while (service.Current && Device().FillNext(1)) {}
    Pump();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(audio.IsOpen);
}

TEST_F(AudioInTest, EachFailureSaysWhy)
{
    EXPECT_TRUE(audio.StartRecording());
    EXPECT_FALSE(audio.StartRecording());
    EXPECT_EQ(audio.ErrorMessage, "Wave Input device is already open");
    audio.StopNow();

    struct Case {
        const char* what;
        std::function<void(FakeCaptureService&)> script;
        std::string message;
    };
    const Case cases[] = {
        {"open", [](FakeCaptureService& s) { s.OpenResult = 101; }, "Fake failure 101"},
        {"prepare", [](FakeCaptureService& s) { s.PrepareResult = 102; }, "Fake failure 102"},
        {"start", [](FakeCaptureService& s) { s.StartResult = 103; }, "Error starting wave record: Fake failure 103"},
        {"queue", [](FakeCaptureService& s) { s.AddBufferFailsAt = 2, s.AddBufferResult = 104; }, "Fake failure 104"},
        {"device id", [](FakeCaptureService&) {}, "The specified device ID is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new service for each case keeps one scripted failure from reaching the next.
        FakeCaptureService fresh;
        c.script(fresh);
        TAudioIn in(fresh);
        in.SetBufferSize(4000);
        in.SetStereo(true);
        // The device number belongs to the recorder, not the service, so the script cannot set it.
        if (std::string(c.what) == "device id")
            in.WaveDevice = 7;
        EXPECT_FALSE(in.StartRecording());
        EXPECT_EQ(in.ErrorMessage, c.message);
        EXPECT_FALSE(in.IsOpen);
        EXPECT_EQ(fresh.Current, nullptr) << "the device is closed again";
    }
}

TEST_F(AudioInTest, LostAudioAndAVanishedDeviceAreNeverSilent)
{
    std::uint64_t lost = 0;
    std::string gone;
    audio.OnDataLost = [&](std::uint64_t frames) { lost += frames; };
    audio.OnDeviceLost = [&](const std::string& error) { gone = error; };
    ASSERT_TRUE(audio.StartRecording());
    // Both are raised before the event loop runs: the loss must still be reported although the
    // device is gone by then.
    Device().RaiseLost(4410);
    // The code is a negated errno value, and the text expected is strerror of the positive one.
    Device().RaiseGone(-ENODEV);
    Pump();
    EXPECT_EQ(lost, 4410u);
    EXPECT_EQ(gone, std::strerror(ENODEV));
    EXPECT_EQ(audio.ErrorMessage, gone);
    EXPECT_FALSE(audio.IsOpen);
    EXPECT_TRUE(audio.StartRecording()) << "the owner can try again";
}

TEST_F(AudioInTest, AShortLastBufferIsDeliveredWithItsOwnSize)
{
    std::vector<std::int32_t> sizes;
    audio.OnBufferFilled = [&](void*, std::int32_t& size) {
        sizes.push_back(size);
        return true;
    };
    ASSERT_TRUE(audio.StartRecording());
    Device().FillNext(1);
    // Only 1200 of the 4000 bytes are filled, and the handler must be told 1200, or it would take
    // stale bytes for audio.
    Device().FillNext(1, 1200);
    Pump();
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{4000, 1200}));
}

} // namespace
} // namespace kalvo
