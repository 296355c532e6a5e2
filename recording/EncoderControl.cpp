// The encoder's life over a recording: start, the per-buffer encode step with
// its restart after a settings change or an error, and the finish at Stop.

#include "PcmFormat.h"
#include "RecordingPipeline.h"

#include "Decimal.h"

#include <algorithm>
#include <cstring>

namespace kalvo {
namespace {

// The bitrate text as a decimal integer; 128 when it is not one.
std::uint32_t BitrateOf(const std::string& text)
{
    return static_cast<std::uint32_t>(ParseDecimal(text).value_or(128));
}


std::string LostText(std::uint64_t frames)
{
    return "потеряно " + std::to_string(FramesToMs(frames)) + " мс звука";
}

} // namespace

void RecordingPipeline::FillBeConfig()
{
    BeConfig& c = State.EncoderConfig;
    c.ConfigKind = BE_CONFIG_LAME;
    c.StructVersion = 1;
    c.StructSize = sizeof(BeConfig);
    c.SampleRate = FrameRate;
    c.ReSampleRate = FrameRate;
    c.Mode = settings_.CBoxMode;
    c.Bitrate = BitrateOf(settings_.CBoxBitRate);
    c.MaxBitrate = c.Bitrate;
    c.Preset = 2;
    c.MpegVersion = 1;
    c.PsyModel = 0;
    c.Emphasis = 0;
    c.Private = -1;
    c.Crc = -1;
    c.Copyright = -1;
    c.Original = -1;
    c.WriteVbrHeader = 0;
    c.EnableVbr = 0;
    c.VbrQuality = 0;
    State.EncoderReconfigure = false;
}

void RecordingPipeline::CBoxModeChange()
{
    State.EncoderReconfigure = settings_.CBoxMode != State.EncoderConfig.Mode ||
                               BitrateOf(settings_.CBoxBitRate) != State.EncoderConfig.Bitrate;
}

bool RecordingPipeline::EncoderStart()
{
    FillBeConfig();
    HBE_STREAM stream = nullptr;
    State.EncoderResult =
        beInitStream(&State.EncoderConfig, &State.ChunkSamples, &State.Mp3BufferSize, &stream);
    if (State.EncoderResult != BE_ERR_SUCCESSFUL)
        return false;
    CloseEncoderStream(); // a stream left by a failed encode call or an earlier start
    State.EncoderStream = stream;
    State.PcmChunk = std::make_unique<std::int16_t[]>(State.ChunkSamples);
    State.Mp3Chunk = std::make_unique<std::uint8_t[]>(State.Mp3BufferSize);
    encoderFailureSaid_ = false;
    return true;
}

void RecordingPipeline::CloseEncoderStream()
{
    if (State.EncoderStream)
        beCloseStream(State.EncoderStream);
    // Never hand a closed stream to the library again.
    State.EncoderStream = nullptr;
}

void RecordingPipeline::EncodeFailed(const std::string& what)
{
    if (!encoderFailureSaid_)
        Journal("Ошибка кодировщика MP3 (" + what + ", код " + std::to_string(State.EncoderResult) +
                "), перезапуск");
    encoderFailureSaid_ = true;
}

void RecordingPipeline::BoundPendingPcm()
{
    const std::uint32_t size = MemStreamWav.Size();
    if (size <= PendingPcmLimit)
        return;
    const std::uint32_t drop = (size - PendingPcmLimit + BytesPerFrame - 1) / BytesPerFrame * BytesPerFrame;
    droppedFrames_ += MemStreamWav.Skip(drop) / BytesPerFrame;
}

void RecordingPipeline::EncoderBack()
{
    if (!encoderDown_)
        return;
    encoderDown_ = false;
    Journal("Кодировщик MP3 снова работает; " + LostText(droppedFrames_));
    encoderLostMs_ += FramesToMs(droppedFrames_);
    droppedFrames_ = 0;
}

void RecordingPipeline::FinishStreamInFile()
{
    // A flushed stream ends on a whole frame; a dead one leaves a torn frame behind.
    if (State.EncoderResult == BE_ERR_SUCCESSFUL) {
        Output.WriteAll(MemStreamMP3.Data(), MemStreamMP3.Size());
    } else {
        Output.Write(MemStreamMP3.Data(), MemStreamMP3.Size());
        Output.EndBrokenStream();
    }
}

void RecordingPipeline::RestartEncoder()
{
    MemStreamMP3.Clear();
    std::uint32_t n = 0;
    State.EncoderResult = State.Mp3Chunk
                              ? beDeinitStream(State.EncoderStream, State.Mp3Chunk.get(), &n)
                              : BE_ERR_INVALID_HANDLE;
    if (n != 0 && n <= State.Mp3BufferSize)
        MemStreamMP3.Write(State.Mp3Chunk.get(), n);
    FinishStreamInFile();
    CloseEncoderStream();
    if (EncoderStart()) {
        EncoderBack();
        return;
    }
    // D23: said once, and the truth: the restart does not work (yet).
    if (!encoderDown_)
        Journal("Ошибка кодировщика MP3 (запуск, код " + std::to_string(State.EncoderResult) +
                "): не удаётся перезапустить");
    encoderDown_ = true;
    State.EncoderReconfigure = true; // the next buffer tries the start again, once
}

void RecordingPipeline::EncodeStep(const void* buffer, std::int32_t size)
{
    MemStreamWav.Write(buffer, size > 0 ? static_cast<std::uint32_t>(size) : 0);
    BoundPendingPcm();
    if (State.EncodeBusy)
        return;
    State.EncodeBusy = true;
    struct Guard {
        bool& busy;
        ~Guard() { busy = false; }
    } guard{State.EncodeBusy};

    if (State.EncoderReconfigure) {
        RestartEncoder();
        if (State.EncoderResult != BE_ERR_SUCCESSFUL)
            return;
    }

    MemStreamMP3.Clear();
    const std::uint32_t chunkBytes = State.ChunkSamples * 2;
    while (chunkBytes > 0 && MemStreamWav.Size() > chunkBytes) {
        MemStreamWav.Read(State.PcmChunk.get(), chunkBytes);
        std::uint32_t n = 0;
        State.EncoderResult = beEncodeChunk(State.EncoderStream, State.ChunkSamples,
                                            State.PcmChunk.get(), State.Mp3Chunk.get(), &n);
        if (State.EncoderResult != BE_ERR_SUCCESSFUL) {
            EncodeFailed("кодирование");
            CloseEncoderStream();
            State.EncoderReconfigure = true;
            break;
        }
        MemStreamMP3.Write(State.Mp3Chunk.get(), n);
    }
    Output.Write(MemStreamMP3.Data(), MemStreamMP3.Size());
}

void RecordingPipeline::EncodeRemainder()
{
    // D17: the last partial chunk belongs to this recording, not the next.
    const std::uint32_t chunkBytes = State.ChunkSamples * 2;
    while (State.EncoderStream && chunkBytes > 0 && MemStreamWav.Size() >= 4) {
        const std::uint32_t bytes = std::min(chunkBytes, MemStreamWav.Size() / BytesPerFrame * BytesPerFrame);
        MemStreamWav.Read(State.PcmChunk.get(), bytes);
        std::uint32_t n = 0;
        State.EncoderResult =
            beEncodeChunk(State.EncoderStream, bytes / 2, State.PcmChunk.get(), State.Mp3Chunk.get(), &n);
        if (State.EncoderResult != BE_ERR_SUCCESSFUL)
            break;
        MemStreamMP3.Write(State.Mp3Chunk.get(), n);
    }
    MemStreamWav.Clear();
}

void RecordingPipeline::EncoderFinish()
{
    if (encoderDown_ && droppedFrames_ > 0) {
        Journal("Кодировщик MP3 не работал до остановки; " + LostText(droppedFrames_));
        encoderLostMs_ += FramesToMs(droppedFrames_);
    }
    encoderDown_ = false;
    droppedFrames_ = 0;
    MemStreamMP3.Clear();
    EncodeRemainder();
    std::uint32_t n = 0;
    State.EncoderResult = State.Mp3Chunk
                              ? beDeinitStream(State.EncoderStream, State.Mp3Chunk.get(), &n)
                              : BE_ERR_INVALID_HANDLE;
    if (n >= 1 && n <= State.Mp3BufferSize)
        MemStreamMP3.Write(State.Mp3Chunk.get(), n);
    CloseEncoderStream();
    // Bytes a failed open or write left behind still get a file.
    if (!Output.IsOpen() && settings_.ChkBoxSaveMP3 && Output.PendingBytes() > 0)
        OpenNextFile();
    if (Output.IsOpen()) {
        FinishStreamInFile();
        CloseOutputFile();
    }
    // D41: what no file would take by the stop is lost, and said so.
    if (Output.PendingBytes() > 0)
        Journal("Потеряно " + std::to_string(Output.DropPending()) + " мс звука: записать их некуда до остановки");
}

} // namespace kalvo
