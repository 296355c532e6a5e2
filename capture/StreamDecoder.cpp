#include "capture/StreamDecoder.h"

#include "common/PcmFormat.h"
#include "common/StreamAddress.h"
#include "common/Translation.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <mutex>

namespace kalvo {
namespace {

// A read that waits longer than this is a stalled stream (HLS waits for its
// next segment well within it).
constexpr auto ReadTimeout = std::chrono::seconds(10);
// A jump in the timestamps up to this is audio that did not come (a lost
// packet, a sender that paused): handed out as silence of its length. A
// longer one, or one back, is a new count of the stream's clock.
constexpr double LongestFilledGap = 10.0;
// Below this a jump is the rounding of the timestamps.
constexpr double SmallestGap = 0.0015;

std::string ErrorString(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool IsPlaylist(const std::string& url)
{
    const std::string path = url.substr(0, url.find('?'));
    return EndsWith(path, ".m3u8") || EndsWith(path, ".m3u");
}

} // namespace

StreamDecoder::StreamDecoder() = default;

StreamDecoder::~StreamDecoder()
{
    swr_free(&resampler_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&held_);
}

int StreamDecoder::Interrupted(void* self)
{
    const auto* d = static_cast<const StreamDecoder*>(self);
    return (d->interrupt_ && d->interrupt_->load()) || std::chrono::steady_clock::now() > d->deadline_;
}

int StreamDecoder::OpenIo(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    auto* d = static_cast<StreamDecoder*>(s->opaque);
    d->Opened(url);
    return d->defaultOpen_(s, pb, url, flags, options);
}

// D143: what an HLS stream opens tells which segment the packets come from.
void StreamDecoder::Opened(const std::string& url)
{
    if (IsPlaylist(url)) {
        if (!watch_)
            watch_ = std::make_unique<PlaylistWatch>();
        watch_->Follow(url);
        return;
    }
    if (!watch_)
        return;
    if (!segment_.empty() && !segmentListed_)
        segmentListed_ = watch_->Seen(segment_);
    timed_ = timed_ || (segmentListed_ && segmentListed_->Fresh);
    segment_ = url;
    segmentListed_.reset();
}

bool StreamDecoder::Fail(const std::string& what, int code)
{
    error_ = code == 0 ? what : what + ": " + ErrorString(code);
    return false;
}

bool StreamDecoder::Open(const std::string& address, const std::atomic<bool>& interrupt,
                         std::chrono::milliseconds timeout)
{
    // The libraries' own remarks (junk skipped, a damaged frame) would fill
    // the journal; what matters comes back as an error and is said by us.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const std::string shown = ShownAddress(address);
    interrupt_ = &interrupt;
    deadline_ = std::chrono::steady_clock::now() + timeout;
    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!format_ || !packet_ || !frame_)
        return Fail(shown, AVERROR(ENOMEM));
    format_->interrupt_callback = {&StreamDecoder::Interrupted, this};
    format_->opaque = this;
    defaultOpen_ = format_->io_open;
    format_->io_open = &StreamDecoder::OpenIo;
    AVDictionary* options = nullptr;
    // What a stream may make the libraries open: an SDP file names its RTP
    // ports; a playlist from the network never a local file.
    const bool sdp = EndsWith(address, ".sdp");
    av_dict_set(&options, "protocol_whitelist",
                sdp ? "file,udp,rtp" : "http,https,tcp,tls,crypto,udp,rtp,srt,httpproxy", 0);
    const std::string readTimeoutUs = std::to_string(std::chrono::microseconds(ReadTimeout).count());
    av_dict_set(&options, "rw_timeout", readTimeoutUs.c_str(), 0);
    if (!sdp)
        av_dict_set(&options, "timeout", readTimeoutUs.c_str(), 0);
    av_dict_set(&options, "analyzeduration", "2000000", 0);
    // An HLS segment each opened through OpenIo, one after the other.
    av_dict_set(&options, "http_persistent", "0", 0);
    av_dict_set(&options, "http_multiple", "0", 0);
    int r = avformat_open_input(&format_, address.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) // the context is freed on failure
        return Fail(Fill(TrEn("StreamDecoder", "%1 cannot be opened as a stream"), {shown}),
                    Interrupted(this) ? AVERROR(ETIMEDOUT) : r);
    if (!watch_ && std::string(format_->iformat->name) == "hls") {
        // A playlist whose address does not say so.
        watch_ = std::make_unique<PlaylistWatch>();
        watch_->Follow(address);
    }
    if ((r = avformat_find_stream_info(format_, nullptr)) < 0)
        return Fail(Fill(TrEn("StreamDecoder", "%1 sends nothing that can be read"), {shown}), r);
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ == AVERROR_STREAM_NOT_FOUND) {
        std::string found;
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            found += (found.empty() ? "" : ", ") +
                     std::string(avcodec_get_name(format_->streams[i]->codecpar->codec_id));
        return Fail(Fill(TrEn("StreamDecoder", "%1 is not audio: it holds %2"),
                         {shown, found.empty() ? std::string("nothing") : found}),
                    0);
    }
    if (stream_ < 0 || !decoder) {
        const AVCodecParameters* par = format_->streams[std::max(stream_, 0)]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE)
            return Fail(
                Fill(TrEn("StreamDecoder", "%1 sends audio in a codec the installed libraries do not know"), {shown}),
                0);
        return Fail(Fill(TrEn("StreamDecoder", "%1 sends %2 audio, which the installed libraries cannot decode"),
                         {shown, avcodec_get_name(par->codec_id)}),
                    0);
    }
    const AVStream* st = format_->streams[stream_];
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_)
        return Fail(shown, AVERROR(ENOMEM));
    if ((r = avcodec_parameters_to_context(codec_, st->codecpar)) < 0 ||
        (codec_->pkt_timebase = st->time_base, r = avcodec_open2(codec_, decoder, nullptr)) < 0)
        return Fail(Fill(TrEn("StreamDecoder", "%1: its %2 audio cannot be decoded"), {shown, decoder->name}), r);
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != stream_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    deadline_ = std::chrono::steady_clock::time_point::max();
    return true;
}

double StreamDecoder::Seconds(std::int64_t ts) const
{
    return static_cast<double>(ts) * av_q2d(format_->streams[stream_]->time_base);
}

StreamDecoder::Step StreamDecoder::Next(std::vector<std::int16_t>& pcm)
{
    Step step;
    if (!codec_) {
        step.Ok = false;
        return step;
    }
    deadline_ = std::chrono::steady_clock::now() + ReadTimeout;
    const int r = av_read_frame(format_, packet_);
    deadline_ = std::chrono::steady_clock::time_point::max();
    if (r < 0) {
        FlushHeld(pcm, step);
        step.Ok = false;
        if (r == AVERROR_EOF)
            Fail(TrEn("StreamDecoder", "the stream ended"), 0);
        else if (r == AVERROR_EXIT && !interrupt_->load())
            Fail(Fill(TrEn("StreamDecoder", "nothing came for %1 s"),
                      {std::to_string(std::chrono::seconds(ReadTimeout).count())}),
                 0);
        else
            Fail(TrEn("StreamDecoder", "the stream failed"), r);
        return step;
    }
    step.Title = TitleChange();
    if (watch_ && !segment_.empty()) {
        if (!segmentListed_)
            segmentListed_ = watch_->Seen(segment_);
        if (segmentListed_)
            step.SentBy = segmentListed_->At;
    }
    if (packet_->stream_index != stream_) {
        av_packet_unref(packet_);
        return step;
    }
    // A packet the decoder cannot take is damaged audio, not the end of the stream.
    if (avcodec_send_packet(codec_, packet_) == 0)
        Decode(pcm, step);
    av_packet_unref(packet_);
    return step;
}

namespace {

// "StreamTitle='Artist - Title';StreamUrl='';": the title may hold quotes.
std::string IcyTitle(const std::string& packet)
{
    const std::string key = "StreamTitle='";
    const auto start = packet.find(key);
    if (start == std::string::npos)
        return {};
    const auto from = start + key.size();
    auto end = packet.find("';", from);
    if (end == std::string::npos)
        end = packet.rfind('\'');
    return end == std::string::npos || end < from ? packet.substr(from) : packet.substr(from, end - from);
}

std::string MetadataTitle(const AVDictionary* metadata)
{
    const AVDictionaryEntry* title = av_dict_get(metadata, "title", nullptr, 0);
    const AVDictionaryEntry* artist = av_dict_get(metadata, "artist", nullptr, 0);
    if (!title)
        return {};
    return artist && *artist->value ? std::string(artist->value) + " - " + title->value : std::string(title->value);
}

} // namespace

// D140: Icecast's and Shoutcast's ICY metadata, Ogg comments and a playlist's
// timed ID3, read as the packets go by; a title only when it changed.
std::string StreamDecoder::TitleChange()
{
    std::string title = title_;
    if (format_->pb) {
        std::uint8_t* icy = nullptr;
        if (av_opt_get(format_->pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &icy) >= 0 && icy) {
            const std::string packet(reinterpret_cast<const char*>(icy));
            av_free(icy);
            if (!packet.empty() && packet != icyPacket_) {
                icyPacket_ = packet;
                title = IcyTitle(packet);
            }
        }
    }
    AVStream* st = format_->streams[stream_];
    if (!titleRead_ || (st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) ||
        (format_->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED)) {
        st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        format_->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
        std::string said = MetadataTitle(st->metadata);
        if (said.empty())
            said = MetadataTitle(format_->metadata);
        if (!said.empty())
            title = said;
    }
    titleRead_ = true;
    if (title.empty() || title == title_)
        return {};
    title_ = title;
    return title;
}

bool StreamDecoder::Decode(std::vector<std::int16_t>& pcm, Step& step)
{
    for (;;) {
        const int r = avcodec_receive_frame(codec_, frame_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return true; // a frame that does not decode is skipped; its time shows as a gap
        const bool converted = Convert(frame_, pcm, step);
        av_frame_unref(frame_);
        if (!converted) {
            step.Ok = false;
            return false;
        }
    }
}

bool StreamDecoder::SetUpResampler(AVFrame* frame)
{
    swr_free(&resampler_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, FrameRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    if (r >= 0 && frame->ch_layout.nb_channels == 1) {
        // A mono station is heard at its own level on both channels.
        const double both[2] = {1.0, 1.0};
        r = swr_set_matrix(resampler_, both, 1);
    }
    if (r >= 0)
        r = swr_init(resampler_);
    if (r < 0)
        return Fail(TrEn("StreamDecoder", "the stream's audio cannot be converted"), r);
    inRate_ = frame->sample_rate;
    inFormat_ = frame->format;
    inChannels_ = frame->ch_layout.nb_channels;
    inLayoutMask_ = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    resampled_ = resampled_ || inRate_ != FrameRate;
    description_ = Fill(TrEn("StreamDecoder", "%1, %2 Hz, %3 channels"),
                        {avcodec_get_name(codec_->codec_id), std::to_string(inRate_), std::to_string(inChannels_)});
    return true;
}

bool StreamDecoder::Convert(AVFrame* frame, std::vector<std::int16_t>& pcm, Step& step)
{
    const std::int64_t ts = frame->best_effort_timestamp;
    if (!started_) {
        started_ = true;
        origin_ = ts != AV_NOPTS_VALUE ? Seconds(ts) : 0;
    }
    const double at = ts != AV_NOPTS_VALUE ? Seconds(ts) - origin_ : nextDue_;
    double jump = at - nextDue_;
    if (held_) {
        // D145: a jump forward is audio lost only if the frame after it keeps
        // to it; one that the next frame takes back is the timestamps' own
        // jitter (Vorbis's across a change of block size, 10 ms at a time),
        // which must put no silence into the audio.
        const bool lost = std::abs(at - heldDue_ - heldJump_) <= SmallestGap;
        const bool emitted = Emit(held_, pcm, lost ? heldJump_ : 0, step);
        av_frame_free(&held_);
        if (!emitted)
            return false;
        nextDue_ = heldDue_ + (lost ? heldJump_ : 0);
        jump = at - nextDue_;
    }
    const std::uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    if (!resampler_ || frame->sample_rate != inRate_ || frame->format != inFormat_ ||
        frame->ch_layout.nb_channels != inChannels_ || mask != inLayoutMask_)
        if (!SetUpResampler(frame))
            return false;
    const double length = static_cast<double>(frame->nb_samples) / inRate_;
    if (jump > SmallestGap && jump <= LongestFilledGap) {
        // Held until the next frame tells whether audio was lost before it.
        held_ = av_frame_clone(frame);
        if (!held_)
            return Fail(TrEn("StreamDecoder", "the stream's audio cannot be converted"), AVERROR(ENOMEM));
        heldJump_ = jump;
        heldDue_ = nextDue_ + length;
        return true;
    }
    if (jump > LongestFilledGap || jump < -SmallestGap)
        origin_ += jump; // a new count of the sender's clock
    nextDue_ += length;
    return Emit(frame, pcm, 0, step);
}

bool StreamDecoder::FlushHeld(std::vector<std::int16_t>& pcm, Step& step)
{
    if (!held_)
        return true;
    // Nothing after it to tell a loss from jitter: no silence is made up.
    const bool emitted = Emit(held_, pcm, 0, step);
    av_frame_free(&held_);
    return emitted;
}

bool StreamDecoder::Emit(AVFrame* frame, std::vector<std::int16_t>& pcm, double lostSeconds, Step& step)
{
    if (lostSeconds > 0) {
        // Audio that never came keeps its place: the frames after it stay where they were sent.
        swr_inject_silence(resampler_, static_cast<int>(std::llround(lostSeconds * inRate_)));
        step.LostFrames += static_cast<std::uint64_t>(std::llround(lostSeconds * FrameRate));
    }
    const int room = swr_get_out_samples(resampler_, frame->nb_samples);
    if (room <= 0)
        return true;
    const std::size_t had = pcm.size();
    pcm.resize(had + static_cast<std::size_t>(room) * 2);
    auto* out = reinterpret_cast<std::uint8_t*>(pcm.data() + had);
    const int made = swr_convert(resampler_, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                 frame->nb_samples);
    if (made < 0) {
        pcm.resize(had);
        return Fail(TrEn("StreamDecoder", "the stream's audio cannot be converted"), made);
    }
    pcm.resize(had + static_cast<std::size_t>(made) * 2);
    return true;
}

} // namespace kalvo
