#pragma once
// D137: each closed day's summary (its files and recorded time, its log's
// silences and gaps) kept in a file beside the logs, so that a server just
// started reads one small file for a page of days, not every recording's head
// and every day's log. Each part is told by a print of what it was made from
// (the files' names and states, the log's state) and holds only while that
// stays: a deleted, added or replaced file, a log written on, makes it again.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

struct DaySummary {
    std::uint64_t FilesPrint = 0;
    int Files = 0;
    std::uint64_t Bytes = 0;
    std::int64_t RecordedMs = -1; // -1: not yet summed from the files' heads
    std::uint64_t LogPrint = 0;   // 0: the log not yet counted
    int Silences = 0;
    int Gaps = 0;
    bool operator==(const DaySummary&) const = default;
};

// FNV-1a, on from `print`: what a part's print is made of, piece by piece.
std::uint64_t PrintOf(std::string_view bytes, std::uint64_t print = 14695981039346656037ULL);
std::uint64_t PrintOf(std::int64_t number, std::uint64_t print);

class DaySummaries {
public:
    // The file need not be there; one that cannot be read or written leaves
    // the summaries in memory only.
    explicit DaySummaries(std::string path);
    ~DaySummaries();
    DaySummaries(const DaySummaries&) = delete;
    DaySummaries& operator=(const DaySummaries&) = delete;

    std::optional<DaySummary> Find(std::int64_t dayMs);
    // Kept; the file is written again when it changed, at most once a second
    // (a page of a month of days keeps thirty) and at the end.
    void Keep(std::int64_t dayMs, const DaySummary& summary);

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto SaveEvery = std::chrono::seconds(1);
    void Load();
    void Save();

    std::mutex lock_;
    std::string path_;
    bool loaded_ = false;
    std::map<std::int64_t, DaySummary> days_;
    bool pending_ = false; // kept, not yet written
    Clock::time_point saved_{};
};

} // namespace kalvo
