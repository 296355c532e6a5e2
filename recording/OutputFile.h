#pragma once
// The open output file and the encoded bytes that have not reached a file yet.
// Main thread only.
//
// Every file holds whole frames only (of the format's frames, D105): the frame the encoder has not finished
// waits here and goes, whole, to whichever file is open next. An existing file
// is never truncated: a taken name gets " (2)", " (3)", ... before ".mp3". A
// failed open or write is said once in the journal; the bytes it could not
// write stay pending (the newest PendingLimit of them) and the next buffer
// tries again.

#include "common/Clock.h"
#include "common/FileDescriptor.h"
#include "recording/AudioEncoder.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalvo {

class OutputFile {
public:
    using JournalSink = std::function<void(const std::string&)>;
    static constexpr std::size_t PendingLimit = 64u << 20;

    OutputFile(JournalSink journal, const FrameFormat& format);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a new file at path (or at the first free numbered variant of it)
    // in a folder that exists, header first (an ID3 tag; D59). Puts the file's
    // name in the journal. creating, when given, is told each free name just
    // before the file is made under it (D112: so a kill leaves no file unnamed).
    bool OpenOutputFile(const std::string& path, const std::vector<std::uint8_t>& header = {},
                        const std::function<void(const std::string&)>& creating = {});
    // Closes the open file, if any; the unfinished frame stays pending.
    void CloseOutputFile();
    // D122: a closed file whose head could not be written (a full copy-on-write
    // disk, a size limit) is told closed only once its head is written, tried
    // again after each write that works; at the end (last) it is told as it is.
    void WriteOwedHeads(bool last);
    // Called with the path of each file closed that holds audio and was not
    // deleted under the recorder.
    std::function<void(const std::string&)> OnClosed;
    bool IsOpen() const { return static_cast<bool>(file_); }
    const std::string& Path() const { return path_; }

    // Appends encoded bytes; the whole frames among the pending bytes reach the file.
    void Write(const std::uint8_t* data, std::size_t size);
    // At the end of an encoder stream: every pending byte reaches the file.
    void WriteAll(const std::uint8_t* data, std::size_t size);
    // After an encoder stream died: its unfinished frame can never be completed,
    // so the whole frames are written and the torn tail is dropped.
    void EndBrokenStream();
    std::size_t PendingBytes() const { return pending_.size(); }
    // The most bytes kept pending; PendingLimit but in tests.
    std::size_t Limit = PendingLimit;
    // Throws away what could not be written (at the end of a run); answers the
    // audio it held, in milliseconds.
    std::uint64_t DropPending();
    // Audio dropped so far, in milliseconds, and bytes written to all files.
    std::uint64_t LostMs() const { return lostMs_; }
    // D56: audio dropped because no file would take it: how much (ms), and how
    // much newer audio is still pending after it, so that the gap can be placed in time.
    std::function<void(std::uint64_t droppedMs, std::uint64_t newerMs)> OnDropped;
    std::uint64_t BytesWritten() const { return totalWritten_; }

    // D58: the next bytes to come begin with a frame reserved for the Info tag.
    // When they begin a file, that file's first frame is replaced at its close
    // by what FirstFrame answers for the file's size and its frames after the
    // reserved one (an answer of another size, or none, leaves it as it is).
    void ReserveInfoTag();
    // D59: a stream whose first sample was captured then begins with the next
    // bytes to come; its frames run leadSamples ahead of its audio, after the
    // reserved frame when it has one; its file is due now (the clock's time).
    void BeginStream(const ClockReading& firstSample, std::uint32_t leadSamples, bool reservedFrame, TDateTime due);
    // When the audio of the oldest pending frame was captured: where a file
    // opened now begins, after an outage as at any time; none when unknown.
    std::optional<ClockReading> PendingAudioStart() const;
    // D122: the stream begun last has ended; head makes the head of a file
    // that begins with it. A file holds one stream that began a file: a write
    // stops at the next such stream's first byte and closes the file there.
    void EndStream(AudioEncoder::HeadMaker head);
    // Bytes wait that begin such a stream and no file is open.
    bool WaitsAtStreamStart() const;
    // When the file of the stream that waits was due: the name it would have had.
    std::optional<TDateTime> WaitingStreamDue() const;
    // A failure was said and nothing has worked since.
    bool Failing() const { return failing_; }
    // Whether a file opened now begins with that reserved frame.
    bool NextFileBeginsTheStream() const { return tagReserved_ && pending_.empty() && !file_; }
    std::function<std::vector<std::uint8_t>(std::uint64_t fileBytes, std::uint64_t audioFrames)> FirstFrame;

private:
    void Flush(std::size_t count);
    void Append(const std::uint8_t* data, std::size_t size);
    // The first count pending bytes leave (written or dropped); answers the frames among them.
    std::uint64_t Consume(std::size_t count);
    struct StreamMark {
        std::uint64_t At = 0; // where its bytes begin among all bytes ever pending
        ClockReading FirstSample;
        std::uint32_t LeadSamples = 0;
        bool ReservedFrame = false;
        TDateTime Due = 0;
        std::uint64_t FramesGone = 0;     // its frames that left already
        AudioEncoder::HeadMaker Head;     // once it ended
        std::uint64_t EndAt = UINT64_MAX; // where its bytes end, once it ended
    };
    // The stream whose bytes the next pending byte belongs to; none before the first.
    const StreamMark* StreamOfNextByte() const;
    // Whether the next pending byte is the first of a stream.
    bool NextByteBeginsStream() const;
    std::deque<StreamMark> streams_; // the streams whose bytes may still be pending, oldest first
    std::uint64_t appended_ = 0;     // bytes ever appended to pending
    std::uint64_t consumed_ = 0;     // bytes ever gone from its front
    // False when the head was due but could not be written: it is owed.
    bool WriteInfoTag();
    struct OwedHead {
        std::string Path;
        off_t At = 0;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<OwedHead> owedHeads_;
    void Fail(const std::string& text);
    // The audio that whole frames at the front of bytes hold, in milliseconds;
    // with frameBytes, up to the frame that reaches it, whose end it then holds.
    std::uint64_t FramesMs(const std::uint8_t* bytes, std::size_t size, std::size_t* frameBytes = nullptr) const;

    JournalSink journal_;
    const FrameFormat& format_;
    FileDescriptor file_;
    std::string path_;
    std::uint64_t written_ = 0; // bytes in the open file
    std::vector<std::uint8_t> pending_;
    bool failing_ = false; // a failure was said and nothing has worked since
    std::uint64_t lostMs_ = 0;
    std::uint64_t totalWritten_ = 0;
    bool unannounced_ = false;             // the open file's name is not in the journal yet
    bool tagReserved_ = false;             // the open (or next) file begins with the reserved frame
    std::uint64_t frames_ = 0;             // frames in the open file
    std::size_t headerBytes_ = 0;          // the tag before the frames
    std::optional<StreamMark> fileStream_; // the stream the open file began with
};

} // namespace kalvo
