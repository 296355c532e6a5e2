#pragma once
// The wave-input component: a ring of 2 to 4 capture buffers over a capture
// service; each filled buffer goes to OnBufferFilled on the main thread and,
// when the handler accepts it, back to the device at once.
//
// Threads: main thread only. The service's notifications arrive as queued
// calls on the Qt event loop (also inside a nested loop or processEvents), in
// the order the service produced them.

#include "capture/CaptureService.h"

#include "common/MainThreadQueue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kalvo {

// (buffer, size in bytes) -> true to give the buffer back to the device.
using TInBufferEvent = std::function<bool(void* buffer, std::int32_t& size)>;

class TAudioIO {
public:
    static constexpr int MaxBuffers = 4;

    TAudioIO();
    virtual ~TAudioIO();
    TAudioIO(const TAudioIO&) = delete;
    TAudioIO& operator=(const TAudioIO&) = delete;

    // Bytes per buffer: the requested size (at least 512) in whole frames.
    std::int32_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(std::int32_t bytes);
    std::int32_t NumBuffers() const { return numBuffers_; }
    void SetNumBuffers(std::int32_t count); // clamped to 2..4
    std::int32_t FrameRate() const { return static_cast<std::int32_t>(WaveFormat.SamplesPerSec); }
    void SetFrameRate(std::int32_t rate);
    bool Stereo() const { return WaveFormat.Channels == 2; }
    void SetStereo(bool stereo);
    std::uint16_t Quantization() const { return WaveFormat.BitsPerSample; }
    void SetQuantization(std::uint16_t bits); // 8 up to 8, else 16

    std::int32_t WaveDevice = -1; // -1: the default device
    std::function<void()> OnStart;
    std::function<void()> OnStop;

    std::string ErrorMessage;
    bool Capturing = false;
    bool Delivering = false;
    std::int32_t QueuedCount = 0;
    std::int32_t NextBuffer = 0;

    virtual void StopNow();
    virtual void StopWhenDrained();

    const TWaveFormat& Format() const { return WaveFormat; }

protected:
    void FormatUpdate();
    // Buffers for every slot in use, each at least BufferSize long; false, with
    // ErrorMessage set and nothing allocated, when memory runs out.
    bool AllocateBuffers();
    void FreeBuffers();
    void SetupHeaders();

    TWaveFormat WaveFormat;
    std::int32_t RequestedSize = 8192;
    std::array<TWaveHeader, MaxBuffers> Headers{};
    std::array<std::unique_ptr<std::uint8_t[]>, MaxBuffers> Buffers;
    std::array<std::int32_t, MaxBuffers> BufferBytes{};
    bool BuffersMissing = false;

private:
    std::int32_t bufferSize_ = 0;
    std::int32_t numBuffers_ = 4;
};

class TAudioIn : public TAudioIO {
public:
    explicit TAudioIn(CaptureService& service);
    // With the handler of filled buffers given once, by the part that owns the
    // component, so that nobody else replaces it.
    TAudioIn(CaptureService& service, TInBufferEvent onBufferFilled);
    ~TAudioIn() override;

    bool IsOpen = false;
    TInBufferEvent OnBufferFilled;
    // Audio the device lost (an overrun), in frames: never silent.
    std::function<void(std::uint64_t frames)> OnDataLost;
    // The device delivered nothing for longer than a buffer, then went on:
    // the frames missing, counted as lost.
    std::function<void(std::uint64_t frames)> OnDataStalled;
    // The device went away; capture has ended. The text is also in ErrorMessage.
    std::function<void(const std::string& error)> OnDeviceLost;
    // A finite source (a file) delivered its last buffer.
    std::function<void()> OnEndOfData;
    // D108: the audio now comes from elsewhere; the text says where.
    std::function<void(const std::string& where)> OnDeviceMoved;
    // D140: a title the source gave, and how long before now (in frames) its audio came.
    std::function<void(const std::string& title, std::uint64_t framesAgo)> OnNowPlaying;
    // D108: the source's own delay, in frames, that came with the buffer
    // handed over last (D124: with the time it waited for this thread): its
    // last frame was captured that long before.
    std::uint64_t LatencyFrames = 0;

    bool StartRecording();
    void StopNow() override;
    void StopWhenDrained() override;

    bool OpenDevice();
    bool StartCapture();
    bool QueueBuffer();
    virtual bool DeliverBuffer(void* buffer, std::int32_t size);
    virtual void CloseDevice();
    std::string WaveInErrorText(CaptureResult code);

    CaptureService& Service() { return service_; }

private:
    bool QueueSlot(int slot);
    void Notify(std::uint64_t session, const CaptureMessage& message);
    void DataNotification(const CaptureMessage& message);
    // D124: the frames a live buffer's audio ran on while it waited for this thread.
    std::uint64_t WaitedFrames(std::chrono::steady_clock::time_point handedAt) const;

    CaptureService& service_;
    std::unique_ptr<CaptureDevice> device_;
    std::unique_ptr<MainThreadQueue> notifications_; // D107: the service's notifications reach the main thread
    std::uint64_t session_ = 0;                      // notifications of an earlier device are ignored
};

} // namespace kalvo
