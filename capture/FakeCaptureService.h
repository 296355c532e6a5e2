#pragma once
// A scripted capture service for tests: devices by name, failures on demand,
// and buffers filled when the test says so. Main thread only.

#include "capture/CaptureService.h"

#include <deque>
#include <vector>

namespace kalvo {

class FakeCaptureDevice;

class FakeCaptureService final : public CaptureService {
public:
    std::vector<std::string> Names{"Fake Card"}; // devices 0..n-1
    std::string DefaultName = "Fake Default";
    CaptureResult OpenResult = CaptureOk;
    CaptureResult PrepareResult = CaptureOk;
    CaptureResult StartResult = CaptureOk;
    CaptureResult AddBufferResult = CaptureOk;
    int AddBufferFailsAt = -1; // the nth AddBuffer call (from 0) fails with AddBufferResult
    int OpenedId = -99;        // the id of the last open
    FakeCaptureDevice* Current = nullptr;

    int DeviceCount() override { return static_cast<int>(Names.size()); }
    std::string DeviceName(int id) override;
    CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                       std::unique_ptr<CaptureDevice>& device) override;
    std::string ErrorText(CaptureResult code) override;
};

class FakeCaptureDevice final : public CaptureDevice {
public:
    FakeCaptureDevice(FakeCaptureService& service, CaptureSink sink);
    ~FakeCaptureDevice() override;

    CaptureResult Prepare(TWaveHeader& header) override;
    CaptureResult AddBuffer(TWaveHeader& header) override;
    CaptureResult Start() override;
    CaptureResult Reset() override;
    CaptureResult Unprepare(TWaveHeader& header) override;
    CaptureResult Close() override;

    // Fills the oldest queued buffer with value and hands it back; false when none is queued.
    bool FillNext(std::uint8_t value, std::uint32_t bytes = 0);
    void RaiseLost(std::uint64_t frames) { sink_({CaptureEvent::Lost, nullptr, frames, 0}); }
    void RaiseStalled(std::uint64_t frames) { sink_({CaptureEvent::Stalled, nullptr, frames, 0}); }
    void RaiseGone(CaptureResult error) { sink_({CaptureEvent::Gone, nullptr, 0, error}); }
    void RaiseMoved(const std::string& where) { sink_({CaptureEvent::Moved, nullptr, 0, 0, 0, where}); }
    // The delay the next buffers come with (D108).
    std::uint64_t LatencyFrames = 0;
    std::size_t Queued() const { return queue_.size(); }
    bool Started = false;
    int AddBufferCalls = 0;

private:
    FakeCaptureService& service_;
    CaptureSink sink_;
    std::deque<TWaveHeader*> queue_;
    bool closed_ = false;
};

} // namespace kalvo
