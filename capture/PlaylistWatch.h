#pragma once
// D143: an HLS playlist read often on a thread of its own, keeping when each
// segment was first listed. A segment is listed once all its audio was sent,
// so that moment bounds when its last sample left the sender; FFmpeg's own
// reading of the playlist, every half target duration, comes too late for it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvo {

class PlaylistWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto Every = std::chrono::milliseconds(200);

    PlaylistWatch() = default;
    ~PlaylistWatch();
    PlaylistWatch(const PlaylistWatch&) = delete;
    PlaylistWatch& operator=(const PlaylistWatch&) = delete;

    // Reads this playlist from now on (a player moves to another variant).
    void Follow(const std::string& url);

    struct Listed {
        Clock::time_point At; // first seen listed
        bool Fresh = false;   // listed after the first reading: At is close to when it was published
    };
    // When the segment at this address (as FFmpeg opens it) was first seen listed.
    std::optional<Listed> Seen(const std::string& url) const;

    // The segment addresses of a playlist's text, each made absolute against its address.
    static std::vector<std::string> Segments(const std::string& playlistUrl, const std::string& text);

private:
    void Run();
    void Read(const std::string& url);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string url_;
    bool read_ = false; // the playlist was read once
    std::map<std::string, Listed> listed_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kalvo
