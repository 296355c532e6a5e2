#pragma once
// The capture service: what the wave-input component needs of a platform's
// capture. A service lists devices and opens one; an open device takes buffers
// (headers pointing at memory the component owns), fills them in the order
// they were queued and hands each back through the sink.
//
// Threads: every call here is made on the main thread. The sink may be called
// on any thread (a backend's capture thread); the component turns each call
// into a queued call on the main thread, keeping their order.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace kalvo {

// 0 is success. Negative values are the backend's system errors (-errno);
// positive ones are the codes below or a fake's own.
using CaptureResult = int;
inline constexpr CaptureResult CaptureOk = 0;
inline constexpr CaptureResult CaptureBadDeviceId = 2;
inline constexpr CaptureResult CaptureBadFormat = 32;
inline constexpr CaptureResult CaptureNotPrepared = 34;
inline constexpr CaptureResult CaptureNoSource = 35;

inline constexpr std::uint32_t WAVE_FORMAT_PCM = 1;
// The state bits of TWaveHeader::Flags.
enum HeaderFlag : std::uint32_t {
    HeaderDone = 1,     // handed back, filled or at a reset
    HeaderPrepared = 2, // may be queued
    HeaderInQueue = 16, // waits in the device's queue
};

struct TWaveFormat {
    std::uint16_t FormatTag = WAVE_FORMAT_PCM;
    std::uint16_t Channels = 1;
    std::uint32_t SamplesPerSec = 22050;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 16;
    std::uint16_t ExtraSize = 0;
};

struct TWaveHeader {
    std::uint8_t* Data = nullptr;
    std::uint32_t BufferLength = 0;
    std::uint32_t BytesRecorded = 0;
    std::uintptr_t User = 0;
    std::uint32_t Flags = 0;
};

enum class CaptureEvent {
    Open,    // the device opened
    Close,   // the device closed
    Data,    // a queued buffer came back (filled, or at a reset)
    Lost,    // audio was lost (an overrun): Frames says how much
    Stalled, // no audio came for a while (a suspended server): Frames says how much is missing
    Gone,    // the device went away: Error says why; capture cannot go on
    End,     // a finite source (a file) has no more data
    Moved,   // D108: the audio now comes from elsewhere (another device, server or stream): Text says where
    Title,   // D140: what is on air, by the source's word (a stream's title): Text; its audio came
             // LatencyFrames before HandedAt
};

struct CaptureMessage {
    CaptureMessage() = default;
    CaptureMessage(CaptureEvent event, TWaveHeader* header, std::uint64_t frames, CaptureResult error,
                   std::uint64_t latencyFrames = 0, std::string text = {})
        : Event(event),
          Header(header),
          Frames(frames),
          Error(error),
          LatencyFrames(latencyFrames),
          Text(std::move(text))
    {
    }

    CaptureEvent Event = CaptureEvent::Data;
    TWaveHeader* Header = nullptr; // Data
    std::uint64_t Frames = 0;      // Lost, Stalled
    CaptureResult Error = 0;       // Gone
    // D108, Data: the source's own delay, in frames: the buffer's last frame
    // was captured this long before the buffer was handed over.
    std::uint64_t LatencyFrames = 0;
    std::string Text; // Moved, Title
    // D124, Data from a live source: when the buffer was handed over, so that
    // the time it then waits for the main thread is part of its delay. None
    // (the epoch) from a source whose time is not the clock's (a replay).
    std::chrono::steady_clock::time_point HandedAt{};
};

using CaptureSink = std::function<void(const CaptureMessage&)>;

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    virtual CaptureResult Prepare(TWaveHeader& header) = 0;
    virtual CaptureResult AddBuffer(TWaveHeader& header) = 0;
    virtual CaptureResult Start() = 0;
    // Capture stops; every queued buffer comes back through the sink.
    virtual CaptureResult Reset() = 0;
    virtual CaptureResult Unprepare(TWaveHeader& header) = 0;
    // Releases the device; a Close message follows. Later calls do nothing.
    virtual CaptureResult Close() = 0;
};

class CaptureService {
public:
    virtual ~CaptureService() = default;
    virtual int DeviceCount() = 0;
    // At most 31 characters; -1 is the default device.
    virtual std::string DeviceName(int id) = 0;
    // An Open message follows a success.
    virtual CaptureResult Open(int id, const TWaveFormat& format, CaptureSink sink,
                               std::unique_ptr<CaptureDevice>& device) = 0;
    virtual std::string ErrorText(CaptureResult code) = 0;
};

// Texts for the shared positive codes and for -errno values.
std::string CommonCaptureErrorText(CaptureResult code);

// Whether a format is the recorder's own: 16-bit PCM, stereo, at its frame
// rate; the sources that convert to it take no other.
bool IsRecorderFormat(const TWaveFormat& format);

} // namespace kalvo
