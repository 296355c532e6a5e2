#pragma once
// Audio whose every moment the test knows: a feed written in real time into a
// FIFO (a sound server's pipe source, a sender's input), silence with a short
// 1 kHz beep at a set period, each beep's length telling its number among
// five; and what a recording made of it holds: its files decoded by an outside
// program, each placed by its start tag, with where each beep begins and which
// it is, so that a stamp a period or more off is not taken for another beep's.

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
    // The nearest to a moment of the beeps whose number leaves this remainder by BeepKinds.
    std::int64_t BeepNear(double wallMs, int kind) const
    {
        std::int64_t best = BeepNear(wallMs) - BeepKinds;
        while ((best % BeepKinds + BeepKinds) % BeepKinds != kind)
            ++best;
        for (std::int64_t next = best + BeepKinds;
             std::abs(WallMsOf(BeepFrame(next)) - wallMs) < std::abs(WallMsOf(BeepFrame(best)) - wallMs);
             next += BeepKinds)
            best = next;
        return best;
    }
    std::int64_t BeepFrame(std::int64_t beep) const { return beep * beepEvery_ + beepEvery_ / 2; }
    std::int64_t BeepEvery() const { return beepEvery_; }

    // Beep n lasts 30, 50, 70, 90 or 110 ms by n's remainder.
    static constexpr int BeepKinds = 5;
    static constexpr std::int64_t BeepFramesOf(std::int64_t beep)
    {
        return FeedRate * (3 + 2 * (beep % BeepKinds)) / 100;
    }
    // Which kind a beep of this many loud frames is; -1 when none.
    static int KindOfLength(std::int64_t frames)
    {
        for (int kind = 0; kind < BeepKinds; ++kind)
            if (std::abs(frames - BeepFramesOf(kind)) < FeedRate / 200)
                return kind;
        return -1;
    }

private:
    static constexpr std::int64_t ChunkFrames = FeedRate / 100;

    void Run()
    {
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(ChunkFrames) * 2);
        for (std::int64_t at = 0; !stop_; at += ChunkFrames) {
            std::this_thread::sleep_until(steady0_ +
                                          std::chrono::microseconds((at + ChunkFrames) * 1000000 / FeedRate));
            for (std::int64_t i = 0; i < ChunkFrames; ++i) {
                const std::int64_t n = at + i;
                const std::int64_t intoBeep = (n + beepEvery_ / 2) % beepEvery_;
                const std::int16_t v = intoBeep < BeepFramesOf((n + beepEvery_ / 2) / beepEvery_ - 1)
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

struct RecordedFile {
    std::string Name;
    double StartMs = NAN;
    std::int64_t Frames = 0;
    std::vector<std::int64_t> Beeps; // where each beep begins
    std::vector<int> BeepKindsHeard; // each one's kind, -1 where its length is no kind's
};

// Where each beep begins in decoded audio (the first loud frame after a quiet
// stretch, not one the audio begins inside) and its kind, from its loud length.
inline void FindBeeps(const std::vector<std::int16_t>& pcm, RecordedFile& file)
{
    std::int64_t lastLoud = -FeedRate;
    std::int64_t onset = -1;
    const auto close = [&] {
        if (onset >= 0)
            file.BeepKindsHeard.push_back(PacedFeeder::KindOfLength(lastLoud + 1 - onset));
        onset = -1;
    };
    for (std::size_t f = 0; 2 * f < pcm.size(); ++f) {
        if (std::abs(pcm[2 * f]) < 2000)
            continue;
        const auto frame = static_cast<std::int64_t>(f);
        if (frame - lastLoud > FeedRate / 5) {
            close();
            if (frame > FeedRate / 5) {
                onset = frame;
                file.Beeps.push_back(frame);
            }
        }
        lastLoud = frame;
    }
    // A beep the file ends inside has no length to tell.
    if (onset >= 0)
        file.BeepKindsHeard.push_back(lastLoud + FeedRate / 100 < static_cast<std::int64_t>(pcm.size() / 2)
                                          ? PacedFeeder::KindOfLength(lastLoud + 1 - onset)
                                          : -1);
}

// The files of a folder in time order, each decoded as a listener's player
// decodes it (mpg123), placed by its start tag.
inline std::vector<RecordedFile> Recorded(const std::filesystem::path& folder)
{
    std::vector<RecordedFile> files;
    for (const auto& name : FileNames(folder)) {
        const auto path = folder / name;
        const auto pcm = DecodeWithProgram("mpg123", path);
        RecordedFile file{name, StartTagMs(path), static_cast<std::int64_t>(pcm.size() / 2), {}, {}};
        FindBeeps(pcm, file);
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
    return files;
}

// How far each whole beep of a file is stamped from when it was written, in ms.
// When the i-th beep of a file was written: the beep of its kind nearest to
// where the file's start tag places it (of any kind, where its length told none).
inline double SentMsOfBeep(const RecordedFile& file, std::size_t i, const PacedFeeder& feed)
{
    const double stampedMs = file.StartMs + static_cast<double>(file.Beeps[i]) * 1000.0 / FeedRate;
    const int kind = file.BeepKindsHeard[i];
    return feed.WallMsOf(feed.BeepFrame(kind < 0 ? feed.BeepNear(stampedMs) : feed.BeepNear(stampedMs, kind)));
}

inline std::vector<double> BeepStampErrorsMs(const RecordedFile& file, const PacedFeeder& feed)
{
    std::vector<double> errors;
    for (std::size_t i = 0; i < file.Beeps.size(); ++i) {
        const double stampedMs = file.StartMs + static_cast<double>(file.Beeps[i]) * 1000.0 / FeedRate;
        errors.push_back(stampedMs - SentMsOfBeep(file, i, feed));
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
