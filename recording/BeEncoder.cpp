/*
 * Wraps a libmp3lame encoder in an opaque handle and turns the library's return values into
 * BeResult codes. A stream is opened by beInitStream, fed by repeated beEncodeChunk calls and
 * drained by beDeinitStream; its tag frame and delays are read after that, and beCloseStream comes
 * last because it frees the handle. The output size set at opening travels in the handle and is
 * what LAME is told on each encode and flush, so the caller's buffer must really be that large.
 * Output parameters are written only on success.
 */
#include "recording/BeEncoder.h"

#include "common/PcmFormat.h"

#include <lame/lame.h>

#include <algorithm>

namespace kalvo {

// What a handle points to. It owns Flags, which beCloseStream releases together with the record.
struct BeStreamData {
    lame_global_flags* Flags = nullptr;
    std::uint32_t OutputSize = 0;
};

namespace {

// Counted per channel, whereas the callers' sample counts cover both: 1152 frames are 2304
// samples. The bound below then comes to 1152 * 5 / 4 + 7200 = 8640 bytes.
constexpr std::uint32_t FramesPerChunk = FramesPerMp3Frame;
// LAME's documented worst case for one call: 1.25 x samples per channel + 7200.
constexpr std::uint32_t OutputBound = FramesPerChunk * 5 / 4 + 7200;

bool ApplyConfig(lame_global_flags* gf, const BeConfig& c)
{
    // The number is cast straight to LAME's MPEG_mode, whose first four values match 0 to 3, so
    // others are refused before the cast.
    if (c.Mode < 0 || c.Mode > 3)
        return false;
    lame_set_in_samplerate(gf, static_cast<int>(c.SampleRate));
    // Zero means no resampling here; passed on as it is, it would let LAME pick an output rate
    // itself.
    lame_set_out_samplerate(gf, static_cast<int>(c.ReSampleRate ? c.ReSampleRate : c.SampleRate));
    lame_set_num_channels(gf, 2); // the PCM is always interleaved stereo; mono is downmixed inside
    lame_set_mode(gf, static_cast<MPEG_mode>(c.Mode));
    lame_set_VBR(gf, c.EnableVbr ? vbr_default : vbr_off);
    lame_set_brate(gf, static_cast<int>(c.Bitrate));
    lame_set_quality(gf, c.Preset);
    lame_set_emphasis(gf, static_cast<int>(c.Emphasis));
    lame_set_extension(gf, c.Private ? 1 : 0);
    lame_set_error_protection(gf, c.Crc ? 1 : 0);
    lame_set_copyright(gf, c.Copyright ? 1 : 0);
    lame_set_original(gf, c.Original ? 1 : 0);
    // This makes LAME reserve the first frame that beInfoTag later fills in.
    lame_set_bWriteVbrTag(gf, c.WriteVbrHeader ? 1 : 0);
    lame_set_write_id3tag_automatic(gf, 0); // no ID3 tag of the library's
    // Must follow all the setters: it checks them together and readies the encoder, and a negative
    // answer means the combination was refused.
    return lame_init_params(gf) >= 0;
}

} // namespace

BeResult beInitStream(const BeConfig* config, std::uint32_t* chunkSamples, std::uint32_t* mp3BufferSize,
                      HBE_STREAM* stream)
{
    if (!config || !chunkSamples || !mp3BufferSize || !stream)
        return BeResult::InvalidFormatParameters;
    // The size test catches a caller whose record has another layout before more of its fields are
    // used.
    if (config->ConfigKind != BE_CONFIG_LAME || config->StructSize != sizeof(BeConfig))
        return BeResult::InvalidFormat;
    if (config->MpegVersion != 1 || config->SampleRate != FrameRate)
        return BeResult::InvalidFormatParameters;
    lame_global_flags* gf = lame_init();
    if (!gf)
        return BeResult::NoMoreHandles;
    if (!ApplyConfig(gf, *config)) {
        // No handle owns the encoder yet, so it has to be released here.
        lame_close(gf);
        return BeResult::InvalidFormatParameters;
    }
    *stream = new BeStreamData{gf, OutputBound};
    *chunkSamples = FramesPerChunk * 2;
    *mp3BufferSize = OutputBound;
    return BeResult::Ok;
}

BeResult beEncodeChunk(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* pcm, std::uint8_t* output,
                       std::uint32_t* written)
{
    if (!stream || !stream->Flags)
        return BeResult::InvalidHandle;
    if (!pcm || !output || !written || samples > FramesPerChunk * 2)
        return BeResult::InvalidFormatParameters;
    // LAME takes a non-const pointer but does not write through it.
    const int n = lame_encode_buffer_interleaved(stream->Flags, const_cast<short*>(pcm), static_cast<int>(samples / 2),
                                                 output, static_cast<int>(stream->OutputSize));
    // Zero is a success: LAME may hold audio back and return its bytes from a later call or the
    // flush.
    if (n < 0)
        return n == -1 ? BeResult::BufferTooSmall : BeResult::InvalidFormatParameters;
    *written = static_cast<std::uint32_t>(n);
    return BeResult::Ok;
}

// Only drains the encoder. The handle stays allocated for beInfoTag and beStreamDelays, and still
// needs beCloseStream.
BeResult beDeinitStream(HBE_STREAM stream, std::uint8_t* output, std::uint32_t* written)
{
    if (!stream || !stream->Flags)
        return BeResult::InvalidHandle;
    if (!output || !written)
        return BeResult::InvalidFormatParameters;
    const int n = lame_encode_flush(stream->Flags, output, static_cast<int>(stream->OutputSize));
    if (n < 0)
        return BeResult::BufferTooSmall;
    *written = static_cast<std::uint32_t>(n);
    return BeResult::Ok;
}

BeResult beInfoTag(HBE_STREAM stream, std::uint8_t* output, std::uint32_t size, std::uint32_t* written)
{
    if (!stream || !stream->Flags)
        return BeResult::InvalidHandle;
    if (!output || !written)
        return BeResult::InvalidFormatParameters;
    const std::size_t n = lame_get_lametag_frame(stream->Flags, output, size);
    // When the buffer is too small LAME answers with the size it needs and copies nothing, hence
    // the comparison with size.
    if (n > size)
        return BeResult::BufferTooSmall;
    *written = static_cast<std::uint32_t>(n);
    return BeResult::Ok;
}

BeResult beStreamDelays(HBE_STREAM stream, std::uint32_t* delay, std::uint32_t* padding)
{
    if (!stream || !stream->Flags)
        return BeResult::InvalidHandle;
    // Negative values are raised to 0 below, since a cast of -1 would give 4294967295 samples.
    if (!delay || !padding)
        return BeResult::InvalidFormatParameters;
    *delay = static_cast<std::uint32_t>(std::max(lame_get_encoder_delay(stream->Flags), 0));
    *padding = static_cast<std::uint32_t>(std::max(lame_get_encoder_padding(stream->Flags), 0));
    return BeResult::Ok;
}

BeResult beCloseStream(HBE_STREAM stream)
{
    if (!stream)
        return BeResult::InvalidHandle;
    if (stream->Flags)
        lame_close(stream->Flags);
    // The caller's pointer dangles from here on and must not be passed to any of these calls
    // again.
    delete stream;
    return BeResult::Ok;
}

} // namespace kalvo
