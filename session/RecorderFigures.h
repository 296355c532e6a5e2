#pragma once
// What the recorder is doing, as /metrics tells it: a snapshot the main thread
// refreshes after each buffer and the archive server's threads read.

#include "recording/Loudness.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kalvo {

struct RecorderSnapshot {
    bool Recording = false;
    std::string CurrentFile; // empty when no file is open
    std::uint64_t FilesWritten = 0;
    std::uint64_t BytesWritten = 0;
    std::uint64_t Silences = 0;
    std::uint64_t AudioLostMs = 0;
    int PeakLeftDb = -96; // the last buffer's peaks, dBFS
    int PeakRightDb = -96;
    // D73: the silence running now (0: none) and the room left for recordings.
    std::uint64_t SilenceMs = 0;
    std::uint64_t FreeBytes = 0;
    bool FreeBytesKnown = false;
    std::optional<LevelSecond> Levels; // D96: the last whole second's loudness
};

class RecorderFigures {
public:
    // D62: every sample carries station="NAME"; set before serving.
    void SetStation(std::string station) { station_ = std::move(station); }
    void Update(const RecorderSnapshot& snapshot);
    RecorderSnapshot Snapshot() const;
    // The Prometheus text format.
    std::string MetricsText() const;

private:
    mutable std::mutex mutex_;
    RecorderSnapshot snapshot_;
    std::string station_;
};

} // namespace kalvo
