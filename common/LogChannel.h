#pragma once
// The channel from the main thread to the log writer: a FIFO of messages, each
// a message number with its two parameters. Any thread may post; the writer
// thread takes messages without waiting. Posting order is kept. Posts are
// accepted from the moment the writer's id is published until the channel is
// closed; a refused post frees its event at once.

#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kalvo {

static_assert(std::endian::native == std::endian::little, "log records are laid out little-endian in memory");

inline constexpr std::uint32_t WM_QUIT = 18;
inline constexpr std::uint32_t WM_LOG_EVENT = 1148;    // WM_USER + 124
inline constexpr std::uint32_t WM_ROTATE_FILES = 1149; // WM_USER + 125

inline constexpr std::uint8_t EventStart = 0;
inline constexpr std::uint8_t EventExit = 1;
inline constexpr std::uint8_t EventSilence = 2;
// D31: capture gaps in the day's log. Readers that know only 0 to 2 show them
// as their date and time alone.
// D112: Level 1 or 2: nothing was recorded between two runs (the last ended
// cleanly, or was cut off); Time is this run's first sample.
inline constexpr std::uint8_t EventCaptureLost = 3; // Duration: the audio lost
inline constexpr std::uint8_t EventCaptureBack = 4;
// D70: a day's recordings deleted: Level the files (at most 255), Duration
// how far back the day lies from Time (so Time - Duration is that day).
inline constexpr std::uint8_t EventRecordingsDeleted = 5;
// D123: the clock's state: Level 1 synchronised, 0 not; Duration its
// estimated error.
inline constexpr std::uint8_t EventClock = 6;

#pragma pack(push, 1)
// One silence report on its way to the writer; laid out like a log record.
struct LogEvent {
    std::uint16_t Marker = 0; // left to the writer
    std::uint8_t Code = EventSilence;
    std::uint8_t Level = 0; // the detector's level in dB, as a positive number
    double Time = 0.0;      // date-time at posting
    double Duration = 0.0;  // the silent stretch as a day fraction
};
#pragma pack(pop)
static_assert(sizeof(LogEvent) == 20);

// What one deletion pass acts on, copied when the request is posted, so that
// the writer never reads state the main thread is changing.
struct RotateRequest {
    std::string OutputFolder;     // ends in a separator
    int Count = 0;                // days back, 1 to 1000; none deleted by age otherwise
    std::uint64_t KeepFreeMB = 0; // D70: the oldest days go while less is free; 0: no floor
};

struct LogMessage {
    std::uint32_t Message = 0;
    // D3: the channel owns what is posted; a post that cannot be delivered frees it.
    std::unique_ptr<LogEvent> Event;       // the first parameter of WM_LOG_EVENT
    std::unique_ptr<RotateRequest> Rotate; // what WM_ROTATE_FILES carries
    std::uintptr_t WParam = 0;             // the first parameter of any other message
    std::intptr_t LParam = 0;
};

class LogChannel {
public:
    // False, with the event freed, while no writer id is published or after Close.
    bool Post(LogMessage message);
    bool Post(std::uint32_t message, std::unique_ptr<LogEvent> event = nullptr, std::uintptr_t wParam = 0,
              std::intptr_t lParam = 0);
    bool PostRotate(RotateRequest request);
    // The next message, removed from the queue; nothing when the queue is empty.
    std::optional<LogMessage> Take();
    // Blocks until a message is queued, the channel is closed, or the timeout passes.
    void WaitForMessage(std::chrono::milliseconds timeout);

    void Publish(std::uint64_t threadId);
    std::uint64_t ThreadId() const;
    // Refuses further posts and frees what is still queued.
    void Close();
    std::size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<LogMessage> queue_;
    std::uint64_t threadId_ = 0;
    bool closed_ = false;
};

} // namespace kalvo
