#pragma once
// Audio whose every moment the test knows: a feed written in real time into a
// FIFO (a sound server's pipe source, a sender's input), silence with a short
// 1 kHz beep at a set period; and what a recording made of it holds: its
// files decoded by an outside program, each placed by its start tag, with
// where each beep begins.

#include "common/LogChannel.h"
#include "eventlog/LogReader.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kalvo::test {

inline constexpr int FeedRate = 44100;

// Writes 10 ms at a time on a thread of its own, each chunk once its last
// sample is due. What cannot be written (nobody reads, or the reader went
// away) is dropped, as a microphone's sound is while nobody records it; the
// time runs on.
class PacedFeeder {
public:
    // pipeBytes: what the FIFO holds while its reader does not read; past
    // that the feed is dropped.
    PacedFeeder(std::filesystem::path fifo, std::int64_t beepEvery, int pipeBytes = 16384)
        : fifo_(std::move(fifo)),
          beepEvery_(beepEvery),
          pipeBytes_(pipeBytes),
          steady0_(std::chrono::steady_clock::now()),
          wall0_(std::chrono::system_clock::now()),
          thread_([this] { Run(); })
    {
    }
    ~PacedFeeder()
    {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    // When frame n of the feed was written, in ms since the epoch.
    double WallMsOf(std::int64_t frame) const
    {
        const double ms0 = std::chrono::duration<double, std::milli>(wall0_.time_since_epoch()).count();
        return ms0 + static_cast<double>(frame) * 1000.0 / FeedRate;
    }
    // The beep nearest a moment, by its number.
    std::int64_t BeepNear(double wallMs) const
    {
        return std::llround((wallMs - WallMsOf(beepEvery_ / 2)) * FeedRate / 1000.0 / beepEvery_);
    }
    std::int64_t BeepFrame(std::int64_t beep) const { return beep * beepEvery_ + beepEvery_ / 2; }
    std::int64_t BeepEvery() const { return beepEvery_; }

private:
    static constexpr std::int64_t ChunkFrames = FeedRate / 100;
    static constexpr std::int64_t BeepFrames = FeedRate * 3 / 100;

    void Run()
    {
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(ChunkFrames) * 2);
        for (std::int64_t at = 0; !stop_; at += ChunkFrames) {
            std::this_thread::sleep_until(steady0_ +
                                          std::chrono::microseconds((at + ChunkFrames) * 1000000 / FeedRate));
            for (std::int64_t i = 0; i < ChunkFrames; ++i) {
                const std::int64_t n = at + i;
                const std::int64_t intoBeep = (n + beepEvery_ / 2) % beepEvery_;
                const std::int16_t v = intoBeep < BeepFrames
                                           ? static_cast<std::int16_t>(
                                                 8000 *
                                                 std::sin(2 * M_PI * 1000.0 * static_cast<double>(intoBeep) / FeedRate))
                                           : std::int16_t{0};
                chunk[static_cast<std::size_t>(2 * i)] = chunk[static_cast<std::size_t>(2 * i + 1)] = v;
            }
            Write(chunk);
        }
    }

    void Write(const std::vector<std::int16_t>& chunk)
    {
        if (fd_ < 0) {
            fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0)
                return; // nobody reads it
            ::fcntl(fd_, F_SETPIPE_SZ, pipeBytes_);
        }
        const auto bytes = chunk.size() * sizeof(std::int16_t); // below PIPE_BUF: all or nothing
        if (::write(fd_, chunk.data(), bytes) < 0 && errno != EAGAIN) {
            ::close(fd_); // the reader went away: the next one opens it anew
            fd_ = -1;
        }
    }

    std::filesystem::path fifo_;
    std::int64_t beepEvery_;
    int pipeBytes_;
    std::chrono::steady_clock::time_point steady0_;
    std::chrono::system_clock::time_point wall0_;
    std::atomic<bool> stop_{false};
    int fd_ = -1;
    std::thread thread_;
};

// KALVO_START as ms since the epoch; NaN when it does not read.
inline double StartTagMs(const std::filesystem::path& file)
{
    const std::string tag = FfprobeTag(file, "KALVO_START");
    std::tm tm{};
    int ms = 0, offH = 0, offM = 0;
    char sign = '+';
    if (std::sscanf(tag.c_str(), "%d-%d-%dT%d:%d:%d.%d%c%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &ms, &sign, &offH, &offM) != 10)
        return NAN;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const double offsetMs = (sign == '-' ? -1 : 1) * (offH * 60 + offM) * 60000.0;
    return static_cast<double>(timegm(&tm)) * 1000.0 + ms - offsetMs;
}

// Where each beep begins in decoded audio: the first loud frame after a quiet
// stretch (not one the audio begins inside).
inline std::vector<std::int64_t> BeepOnsets(const std::vector<std::int16_t>& pcm)
{
    std::vector<std::int64_t> onsets;
    std::int64_t lastLoud = -FeedRate;
    for (std::size_t f = 0; 2 * f < pcm.size(); ++f) {
        if (std::abs(pcm[2 * f]) < 2000)
            continue;
        const auto frame = static_cast<std::int64_t>(f);
        if (frame - lastLoud > FeedRate / 5 && frame > FeedRate / 5)
            onsets.push_back(frame);
        lastLoud = frame;
    }
    return onsets;
}

struct RecordedFile {
    std::string Name;
    double StartMs = NAN;
    std::int64_t Frames = 0;
    std::vector<std::int64_t> Beeps;
};

// The files of a folder in time order, each decoded as a listener's player
// decodes it (mpg123), placed by its start tag.
inline std::vector<RecordedFile> Recorded(const std::filesystem::path& folder)
{
    std::vector<RecordedFile> files;
    for (const auto& name : FileNames(folder)) {
        const auto path = folder / name;
        const auto pcm = DecodeWithProgram("mpg123", path);
        files.push_back({name, StartTagMs(path), static_cast<std::int64_t>(pcm.size() / 2), BeepOnsets(pcm)});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
    return files;
}

// How far each whole beep of a file is stamped from when it was written, in ms.
inline std::vector<double> BeepStampErrorsMs(const RecordedFile& file, const PacedFeeder& feed)
{
    std::vector<double> errors;
    for (const std::int64_t at : file.Beeps) {
        const double stampedMs = file.StartMs + static_cast<double>(at) * 1000.0 / FeedRate;
        errors.push_back(stampedMs - feed.WallMsOf(feed.BeepFrame(feed.BeepNear(stampedMs))));
    }
    return errors;
}

// The capture gaps of a folder's day logs (a device's outages, audio lost on
// the way), in ms, in the order logged.
inline std::vector<double> LoggedCaptureGapsMs(const std::filesystem::path& logs)
{
    std::vector<double> gaps;
    for (const auto& f : std::filesystem::directory_iterator(logs)) {
        if (f.path().extension() != ".log")
            continue;
        ScanLogRecords(f.path().string(), LogKeys::Defaults(), [&](const LogRecord& r) {
            if (r.Code == EventCaptureLost && r.Level == 0)
                gaps.push_back(r.Duration * 86400.0 * 1000.0);
        });
    }
    return gaps;
}

} // namespace kalvo::test
