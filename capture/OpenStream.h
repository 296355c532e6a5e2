#pragma once
// A stream connected and being decoded, with what places its audio in time:
// made by the service's check or a later open, then read by the capture
// thread alone.

#include "capture/StreamDecoder.h"
#include "capture/TroubleText.h"
#include "common/PcmFormat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalvo {

// D139: when the stream's first frame was sent, taken as the earliest the
// audio decoded so far arrived against how much of it there is (its frames
// counted, a gap's silence among them, so that a sender's timestamps cannot
// mislead it). A burst of audio the server held (Icecast's to a new
// listener) and a playlist's older segments arrive late against it, so
// neither moves it; only the sender's pace does.
class StreamClock {
public:
    void Arrived(std::chrono::steady_clock::time_point arrived, std::uint64_t frames)
    {
        const auto sent = arrived - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(double(frames) / FrameRate));
        if (!timed_ || sent < zero_ - Significant)
            moved_ = true;
        if (!timed_ || sent < zero_)
            zero_ = sent;
        timed_ = true;
    }
    // Whether the first frame's time moved earlier by more than a stamp's
    // tolerance since this was last asked.
    bool Moved() { return std::exchange(moved_, false); }
    static constexpr auto Significant = std::chrono::milliseconds(20);
    // How long ago, in frames, the frame ending at `frames` since the first was sent.
    std::uint64_t FramesBehind(std::uint64_t frames, std::chrono::steady_clock::time_point now) const
    {
        if (!timed_)
            return 0;
        const double behind = std::chrono::duration<double>(now - zero_).count() - double(frames) / FrameRate;
        return behind > 0 ? static_cast<std::uint64_t>(behind * FrameRate) : 0;
    }

private:
    std::chrono::steady_clock::time_point zero_;
    bool timed_ = false;
    bool moved_ = false;
};

struct OpenStream {
    explicit OpenStream(std::shared_ptr<TroubleText> trouble) : Trouble(std::move(trouble)) {}

    // The next packet, decoded onto Pcm; the audio it ended is timed by when it arrived.
    StreamDecoder::Step ReadNext()
    {
        const std::size_t had = Pcm.size();
        // A title read with a packet applies from the audio before it.
        const std::uint64_t before = decoded_;
        const StreamDecoder::Step step = Decoder.Next(Pcm);
        if (Pcm.size() > had) {
            decoded_ += (Pcm.size() - had) / 2;
            const auto now = std::chrono::steady_clock::now();
            Clock.Arrived(step.SentBy ? std::min(now, *step.SentBy) : now, decoded_);
            if (Clock.Moved())
                lastMoved_ = now;
            if (arrivals_++ > 0)
                longestGap_ = std::max(longestGap_, now - lastArrival_);
            lastArrival_ = now;
        }
        if (!step.Title.empty())
            Titles.push_back({step.Title, before});
        return step;
    }

    // D139: the first audio is handed over only once the stream has run this
    // long from its connection, so that what a server held for a new listener
    // has come and the clock has seen the sender's own pace.
    // D143: an HLS stream waits on until a segment listed after it was joined has
    // been read (its time is known to a segment before), within a bound.
    // D146: and every stream until its clock has held still for twice the
    // longest wait between arrivals (at least a second): a sender's long
    // pages (Ogg Vorbis's of 1.5 s) come late as a whole, and only the first
    // one sent after joining shows its pace.
    static constexpr auto Settling = std::chrono::seconds(2);
    static constexpr auto LongestSettling = std::chrono::seconds(20);
    bool Settled() const
    {
        const auto now = std::chrono::steady_clock::now();
        const auto ran = now - Connected;
        if (ran >= LongestSettling)
            return true;
        if (ran < Settling || !Decoder.Timed() || arrivals_ == 0)
            return false;
        const auto quiet = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(1), 2 * longestGap_);
        return now - lastMoved_ >= quiet;
    }

    StreamDecoder Decoder;
    std::vector<std::int16_t> Pcm; // decoded, not yet handed out
    StreamClock Clock;
    std::chrono::steady_clock::time_point Connected = std::chrono::steady_clock::now();
    std::atomic<bool> Interrupt{false}; // a wait in the libraries is given up
    struct Title {
        std::string Text;
        std::uint64_t From = 0; // frames since the stream's first
    };
    std::vector<Title> Titles; // read, not yet told
    std::shared_ptr<TroubleText> Trouble;

private:
    std::uint64_t decoded_ = 0;  // frames put onto Pcm since the stream's first
    std::uint64_t arrivals_ = 0; // reads that brought audio
    std::chrono::steady_clock::time_point lastArrival_;
    std::chrono::steady_clock::duration longestGap_{}; // between two such reads
    std::chrono::steady_clock::time_point lastMoved_;  // when the clock last moved by more than Significant
};

} // namespace kalvo
