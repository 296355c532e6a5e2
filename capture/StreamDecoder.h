#pragma once
// A network stream or an SDP session read through FFmpeg's libraries: its
// audio decoded and resampled to the recorder's one format, each packet's
// place in the stream's own time, and what the stream's timestamps say was
// lost. Used from one thread at a time.

#include "capture/PlaylistWatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace kalvo {

class StreamDecoder {
public:
    StreamDecoder();
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Connects and finds the audio to decode, giving up after timeout or once
    // interrupt is set; false with Error() naming what is wrong.
    bool Open(const std::string& address, const std::atomic<bool>& interrupt, std::chrono::milliseconds timeout);
    const std::string& Error() const { return error_; }

    struct Step {
        bool Ok = true;               // false: the stream failed or ended, Error() says how
        std::uint64_t LostFrames = 0; // a gap in the timestamps, handed out as silence
        std::string Title;            // D140: what the stream now says is on air, when that changed
        // D143: by when the packet's audio had all been sent, where the
        // stream tells (an HLS segment's listing)
        std::optional<std::chrono::steady_clock::time_point> SentBy;
    };
    // Reads one packet; its audio (16-bit stereo at the recorder's rate) is
    // appended to pcm.
    Step Next(std::vector<std::int16_t>& pcm);

    // What the stream's audio is, once a frame was decoded ("mp3, 48000 Hz, 2 channels").
    const std::string& Description() const { return description_; }
    bool Resampled() const { return resampled_; }
    // Whether SentBy has yet come from a segment listed after the stream was
    // joined: until then an HLS stream's time is only known to a segment.
    bool Timed() const { return !watch_ || timed_; }

private:
    static int Interrupted(void* self);
    static int OpenIo(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    void Opened(const std::string& url);
    bool Fail(const std::string& what, int code);
    bool Decode(std::vector<std::int16_t>& pcm, Step& step);
    bool Convert(AVFrame* frame, std::vector<std::int16_t>& pcm, Step& step);
    bool Emit(AVFrame* frame, std::vector<std::int16_t>& pcm, double lostSeconds, Step& step);
    bool FlushHeld(std::vector<std::int16_t>& pcm, Step& step);
    bool SetUpResampler(AVFrame* frame);
    double Seconds(std::int64_t ts) const;
    std::string TitleChange();

    AVFormatContext* format_ = nullptr;
    int (*defaultOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    std::unique_ptr<PlaylistWatch> watch_; // an HLS stream's
    std::string segment_;                  // the HLS segment being read
    std::optional<PlaylistWatch::Listed> segmentListed_;
    bool timed_ = false;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    const std::atomic<bool>* interrupt_ = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::string error_;
    std::string description_;
    std::string icyPacket_; // the last ICY metadata block seen
    std::string title_;     // the last title told
    bool titleRead_ = false;
    bool resampled_ = false;
    int inRate_ = 0, inFormat_ = -1;
    std::uint64_t inLayoutMask_ = 0;
    int inChannels_ = 0;
    // The stream's time (seconds) at the first frame handed out, and where the
    // next frame is due in the time from there; what timestamps jumped by is
    // shifted out so that both keep to the frames handed out.
    bool started_ = false;
    double origin_ = 0;
    double nextDue_ = 0;
    // A frame after a jump forward, until the next frame tells whether the
    // jump was audio lost: the jump, and where the frame ends without it.
    AVFrame* held_ = nullptr;
    double heldJump_ = 0;
    double heldDue_ = 0;
};

} // namespace kalvo
