// The encoder's life over a recording: start, the per-buffer encode step with
// its restart after a settings change or an error, and the finish at Stop.

#include "common/PcmFormat.h"
#include "common/Translation.h"
#include "recording/RecordingPipeline.h"

namespace kalvo {
namespace {

std::string LostText(std::uint64_t frames)
{
    return Fill(Tr("EncoderControl", "потеряно %1 мс звука"), {std::to_string(FramesToMs(frames))});
}

} // namespace

bool RecordingPipeline::EncoderStart(bool beginsFile)
{
    state_.EncoderReconfigure = false;
    if (!encoder_->Start(settings_, beginsFile))
        return false;
    if (beginsFile) {
        output_.ReserveInfoTag();
        streamStartPending_ = true;
    }
    encoderFailureSaid_ = false;
    return true;
}

void RecordingPipeline::SplitFile()
{
    // D58: the stream ends in its own file; the next file begins a new one.
    if (encoder_->IsOpen() && streamStartPending_) {
        encoder_->Close(); // it took no audio: its frames are no file's (D122)
    } else if (encoder_->IsOpen()) {
        MemStreamMP3.Clear();
        EncodeRemainder(); // the audio before the split moment ends this file
        encoder_->Flush(MemStreamMP3);
        FinishStreamInFile();
        output_.EndStream(encoder_->FlushedStreamHead());
    }
    streamEndsInFile_ = true; // its padding is the file's last
    // D132: a file whose audio still waits for room (a full disk) stays open and
    // closes where its stream ends, once that is written: the stream stays one
    // file with its own head, never a headless tail in the next file.
    if (!output_.IsOpen() || output_.PendingBytes() == 0)
        CloseOutputFile();
    streamEndsInFile_ = false;
    if (encoderDown_ || !EncoderStart(true)) {
        // The next buffer tries, as after a failed restart (D23).
        if (!encoderDown_)
            Journal(Fill(Tr("EncoderControl", "Ошибка кодировщика MP3 (запуск, код %1): не удаётся перезапустить"),
                         {std::to_string(encoder_->ErrorCode())}));
        encoderDown_ = true;
        state_.EncoderReconfigure = true;
    }
}

void RecordingPipeline::EncodeFailed(const std::string& what)
{
    if (!encoderFailureSaid_)
        Journal(Fill(Tr("EncoderControl", "Ошибка кодировщика MP3 (%1, код %2), перезапуск"),
                     {what, std::to_string(encoder_->ErrorCode())}));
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
    Journal(Fill(Tr("EncoderControl", "Кодировщик MP3 снова работает; %1"), {LostText(droppedFrames_)}));
    encoderLostMs_ += FramesToMs(droppedFrames_);
    droppedFrames_ = 0;
}

void RecordingPipeline::FinishStreamInFile()
{
    // A flushed stream ends on a whole frame; a dead one leaves a torn frame behind.
    if (encoder_->Ok()) {
        output_.WriteAll(MemStreamMP3.Data(), MemStreamMP3.Size());
    } else {
        output_.Write(MemStreamMP3.Data(), MemStreamMP3.Size());
        output_.EndBrokenStream();
    }
}

void RecordingPipeline::RestartEncoder()
{
    MemStreamMP3.Clear();
    encoder_->Flush(MemStreamMP3);
    FinishStreamInFile();
    if (EncoderStart(false)) {
        EncoderBack();
        return;
    }
    // D23: said once, and the truth: the restart does not work (yet).
    if (!encoderDown_)
        Journal(Fill(Tr("EncoderControl", "Ошибка кодировщика MP3 (запуск, код %1): не удаётся перезапустить"),
                     {std::to_string(encoder_->ErrorCode())}));
    encoderDown_ = true;
    state_.EncoderReconfigure = true; // the next buffer tries the start again, once
}

void RecordingPipeline::EncodeStep(const void* buffer, std::int32_t size)
{
    MemStreamWav.Write(buffer, size > 0 ? static_cast<std::uint32_t>(size) : 0);
    BoundPendingPcm();
    if (state_.EncodeBusy)
        return;
    state_.EncodeBusy = true;
    struct Guard {
        bool& busy;
        ~Guard() { busy = false; }
    } guard{state_.EncodeBusy};

    if (state_.EncoderReconfigure) {
        RestartEncoder();
        if (!encoder_->Ok())
            return;
    }

    MemStreamMP3.Clear();
    const std::uint32_t chunkBytes = encoder_->ChunkBytes();
    while (chunkBytes > 0 && MemStreamWav.Size() > chunkBytes) {
        if (!encoder_->EncodeFrom(MemStreamWav, chunkBytes, MemStreamMP3)) {
            EncodeFailed(Tr("EncoderControl", "кодирование"));
            encoder_->Close();
            state_.EncoderReconfigure = true;
            break;
        }
    }
    output_.Write(MemStreamMP3.Data(), MemStreamMP3.Size());
}

void RecordingPipeline::WriteWaitingStreams(bool all)
{
    // D122: each stream that began a file while no file would take it gets a file
    // of its own, at once: its own head, no other stream's padding or lead inside.
    while (!output_.Failing() && output_.WaitsAtStreamStart()) {
        OpenNextFile(true);
        if (!output_.IsOpen())
            return;
        if (all)
            output_.WriteAll(nullptr, 0);
        else
            output_.Write(nullptr, 0);
    }
}

void RecordingPipeline::EncodeRemainder()
{
    // D17: the last partial chunk belongs to this recording, not the next.
    while (encoder_->IsOpen() && encoder_->ChunkBytes() > 0 && MemStreamWav.Size() >= BytesPerFrame)
        if (!encoder_->EncodeFrom(MemStreamWav, encoder_->ChunkBytes(), MemStreamMP3))
            break;
    MemStreamWav.Clear();
}

void RecordingPipeline::EncoderFinish()
{
    if (encoderDown_ && droppedFrames_ > 0) {
        Journal(Fill(Tr("EncoderControl", "Кодировщик MP3 не работал до остановки; %1"), {LostText(droppedFrames_)}));
        encoderLostMs_ += FramesToMs(droppedFrames_);
    }
    encoderDown_ = false;
    droppedFrames_ = 0;
    MemStreamMP3.Clear();
    EncodeRemainder();
    encoder_->Flush(MemStreamMP3);
    // Bytes a failed open or write left behind still get a file.
    if (!output_.IsOpen() && settings_.SaveFiles && output_.PendingBytes() > 0)
        OpenNextFile();
    if (output_.IsOpen()) {
        FinishStreamInFile();
        output_.EndStream(encoder_->FlushedStreamHead());
        WriteWaitingStreams(true);
        streamEndsInFile_ = true;
        CloseOutputFile();
        streamEndsInFile_ = false;
    }
    output_.WriteOwedHeads(true);
    // D41: what no file would take by the stop is lost, and said so.
    if (output_.PendingBytes() > 0)
        Journal(Fill(Tr("EncoderControl", "Потеряно %1 мс звука: записать их некуда до остановки"),
                     {std::to_string(output_.DropPending())}));
}

} // namespace kalvo
