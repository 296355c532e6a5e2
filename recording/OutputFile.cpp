#include "recording/OutputFile.h"

#include "common/Translation.h"

#include "common/PcmFormat.h"
#include "common/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

std::string NumberedPath(const std::string& path, int number)
{
    if (number < 2)
        return path;
    const std::string suffix = " (" + std::to_string(number) + ")";
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CreateExclusive(const std::string& path, const std::function<void(const std::string&)>& creating)
{
    // D14: never onto an existing recording; a taken name is tried with " (2)", ... by the caller.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (creating)
        creating(path); // only a name that was free: a note never names someone else's file
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644); // read: the Info tag's frame
}

} // namespace

OutputFile::OutputFile(JournalSink journal, const FrameFormat& format) : journal_(std::move(journal)), format_(format)
{
}

OutputFile::~OutputFile()
{
    CloseOutputFile();
}

bool OutputFile::OpenOutputFile(const std::string& path, const std::vector<std::uint8_t>& header,
                                const std::function<void(const std::string&)>& creating)
{
    CloseOutputFile();
    int number = 1;
    std::string candidate = path;
    FileDescriptor fd(CreateExclusive(candidate, creating)); // D106: closed on every way out
    while (!fd && errno == EEXIST && number < 10000) {
        candidate = NumberedPath(path, ++number);
        fd.Reset(CreateExclusive(candidate, creating));
    }
    if (!fd) {
        Fail(Fill(Tr("OutputFile", "Ошибка открытия файла %1: %2"), {path, std::strerror(errno)}));
        return false;
    }
    // D59: the tag before any audio; a file that cannot take it is no file.
    std::size_t done = 0;
    while (done < header.size()) {
        const ssize_t n = ::write(fd.Get(), header.data() + done, header.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            fd.Reset();
            ::unlink(candidate.c_str());
            Fail(Fill(Tr("OutputFile", "Ошибка записи в файл %1: %2"), {candidate, std::strerror(error)}));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    file_ = std::move(fd);
    path_ = candidate;
    // D122: a file that begins with a stream's first byte carries that stream's head.
    if (NextByteBeginsStream())
        fileStream_ = *StreamOfNextByte();
    else
        fileStream_.reset();
    if (!pending_.empty())
        tagReserved_ = fileStream_ && fileStream_->ReservedFrame;
    written_ = 0;
    frames_ = 0;
    headerBytes_ = header.size();
    // While failures go on, a file is named only once it really holds audio,
    // so a full disk does not fill the journal with a name every second.
    unannounced_ = failing_;
    if (!unannounced_ && journal_)
        journal_(FileNameOf(candidate));
    return true;
}

std::uint64_t OutputFile::FramesMs(const std::uint8_t* bytes, std::size_t size, std::size_t* frameBytes) const
{
    std::size_t at = 0;
    std::uint64_t samples = 0;
    for (std::size_t length = 0;
         at < size && (length = format_.FrameLength(bytes + at, size - at)) > 0 && at + length <= size;) {
        at += length;
        samples += std::uint64_t{format_.SamplesPerFrame()} * 1000;
        if (frameBytes && at >= *frameBytes)
            break;
    }
    if (frameBytes)
        *frameBytes = at;
    return samples / FrameRate;
}

void OutputFile::Append(const std::uint8_t* data, std::size_t size)
{
    pending_.insert(pending_.end(), data, data + size);
    appended_ += size;
}

std::uint64_t OutputFile::Consume(std::size_t count)
{
    // Each frame that leaves counts for the stream it belongs to.
    std::uint64_t frames = 0;
    for (std::size_t at = 0, length = 0;
         at < count && (length = format_.FrameLength(pending_.data() + at, count - at)) > 0; at += length) {
        ++frames;
        const std::uint64_t position = consumed_ + at;
        for (auto mark = streams_.rbegin(); mark != streams_.rend(); ++mark)
            if (mark->At <= position) {
                ++mark->FramesGone;
                break;
            }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    consumed_ += count;
    while (streams_.size() > 1 && streams_[1].At <= consumed_)
        streams_.pop_front();
    return frames;
}

void OutputFile::BeginStream(const ClockReading& firstSample, std::uint32_t leadSamples, bool reservedFrame,
                             TDateTime due)
{
    streams_.push_back(StreamMark{appended_, firstSample, leadSamples, reservedFrame, due, 0, {}, UINT64_MAX});
}

const OutputFile::StreamMark* OutputFile::StreamOfNextByte() const
{
    for (auto mark = streams_.rbegin(); mark != streams_.rend(); ++mark)
        if (mark->At <= consumed_)
            return &*mark;
    return nullptr;
}

bool OutputFile::NextByteBeginsStream() const
{
    const StreamMark* m = StreamOfNextByte();
    return m && m->At == consumed_ && m->FramesGone == 0;
}

void OutputFile::EndStream(AudioEncoder::HeadMaker head)
{
    if (streams_.empty())
        return;
    StreamMark& last = streams_.back();
    last.Head = std::move(head);
    last.EndAt = appended_;
    if (fileStream_ && fileStream_->At == last.At)
        fileStream_ = last;
}

bool OutputFile::WaitsAtStreamStart() const
{
    return !file_ && !pending_.empty() && NextByteBeginsStream();
}

std::optional<TDateTime> OutputFile::WaitingStreamDue() const
{
    if (!WaitsAtStreamStart())
        return std::nullopt;
    return StreamOfNextByte()->Due;
}

std::optional<ClockReading> OutputFile::PendingAudioStart() const
{
    const StreamMark* stream = StreamOfNextByte();
    if (pending_.empty() || !stream)
        return std::nullopt;
    const StreamMark& m = *stream;
    // The next frame of that stream, and the input sample its decoded audio begins with;
    // a file that begins with the reserved frame begins with the stream's first sample.
    const auto frame = static_cast<std::int64_t>(m.FramesGone) - (m.ReservedFrame ? 1 : 0);
    if (frame < 0)
        return m.FirstSample;
    ClockReading r = m.FirstSample;
    const std::int64_t sample = frame * std::int64_t{format_.SamplesPerFrame()} - std::int64_t{m.LeadSamples};
    r.Local += static_cast<double>(sample) * 1000.0 / FrameRate / MsPerDay;
    return r;
}

void OutputFile::ReserveInfoTag()
{
    // D132: a file kept open for its stream's waiting audio keeps its own; the
    // next file takes its stream's when it opens.
    if (file_ && !pending_.empty())
        return;
    tagReserved_ = pending_.empty() && (!file_ || written_ == 0);
}

bool OutputFile::WriteInfoTag()
{
    // D58: over the frame the file's first stream reserved, the same size.
    if (!tagReserved_ || (!FirstFrame && !(fileStream_ && fileStream_->Head)) || frames_ < 2)
        return true;
    std::vector<std::uint8_t> head(format_.HeaderBytes());
    const auto at = static_cast<off_t>(headerBytes_);
    if (::pread(file_.Get(), head.data(), head.size(), at) != static_cast<ssize_t>(head.size()))
        return true;
    const std::size_t length = format_.FrameLength(head.data(), head.size());
    const std::vector<std::uint8_t> tag = fileStream_ && fileStream_->Head
                                              ? fileStream_->Head(written_, frames_ - 1,
                                                                  consumed_ >= fileStream_->EndAt)
                                              : FirstFrame(written_, frames_ - 1);
    if (length == 0 || tag.size() != length)
        return true;
    if (::pwrite(file_.Get(), tag.data(), tag.size(), at) == static_cast<ssize_t>(tag.size()))
        return true;
    // Until it is written the reserved frame stays: a frame of silence, and the file is whole.
    owedHeads_.push_back(OwedHead{path_, at, tag});
    return false;
}

void OutputFile::WriteOwedHeads(bool last)
{
    for (auto owed = owedHeads_.begin(); owed != owedHeads_.end();) {
        // D106: the file as it is at that name, and only a regular one.
        RegularFile file = OpenRegularFile(owed->Path, O_WRONLY, FinalLink::Refuse);
        const bool written = file && ::pwrite(file.Fd.Get(), owed->Bytes.data(), owed->Bytes.size(), owed->At) ==
                                         static_cast<ssize_t>(owed->Bytes.size());
        if (!written && !last && file) {
            ++owed;
            continue;
        }
        const std::string path = owed->Path;
        owed = owedHeads_.erase(owed);
        if (file && OnClosed) // D49: a file deleted meanwhile is not told
            OnClosed(path);
    }
}

void OutputFile::CloseOutputFile()
{
    if (!file_)
        return;
    const bool headWritten = WriteInfoTag();
    // A file that took none of the reserved stream leaves it to the next.
    if (written_ > 0)
        tagReserved_ = false;
    struct stat st {}; // D49: only a file that holds audio and still exists is told
    const bool finished = written_ > 0 && ::fstat(file_.Get(), &st) == 0 && st.st_nlink > 0;
    file_.Reset();
    if (!headWritten && !finished)
        owedHeads_.pop_back();
    if (finished && headWritten && OnClosed)
        OnClosed(path_);
}

void OutputFile::Write(const std::uint8_t* data, std::size_t size)
{
    if (size)
        Append(data, size);
    // D13: whole frames only; the unfinished one waits for the next call or file.
    Flush(format_.WholeFramesLength(pending_.data(), pending_.size()));
}

void OutputFile::WriteAll(const std::uint8_t* data, std::size_t size)
{
    if (size)
        Append(data, size);
    Flush(pending_.size());
}

void OutputFile::EndBrokenStream()
{
    const std::size_t whole = format_.WholeFramesLength(pending_.data(), pending_.size());
    Flush(whole);
    const std::size_t stillWhole = format_.WholeFramesLength(pending_.data(), pending_.size());
    appended_ -= pending_.size() - stillWhole; // the torn tail was never a frame
    pending_.resize(stillWhole);
}

void OutputFile::Flush(std::size_t count)
{
    if (file_ && count > 0) {
        struct stat st {};
        if (::fstat(file_.Get(), &st) == 0 && st.st_nlink == 0) {
            Fail(Fill(Tr("OutputFile", "Файл %1 удалён во время записи"), {path_}));
            CloseOutputFile();
        }
    }
    // D122: the file ends where the next stream that began a file begins.
    bool streamEnds = false;
    if (file_ && count > 0)
        for (const StreamMark& mark : streams_)
            if (mark.At > consumed_ && mark.At < consumed_ + count) {
                count = static_cast<std::size_t>(mark.At - consumed_);
                streamEnds = true;
                break;
            }
    if (file_ && count > 0) {
        std::size_t done = 0;
        int error = 0;
        while (done < count) {
            const ssize_t n = ::write(file_.Get(), pending_.data() + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (error == 0) {
            frames_ += Consume(count);
            written_ += count;
            totalWritten_ += count;
            // D118: the end of a run of failures is said, with the file that
            // takes the audio (named here when it was opened during them).
            if (failing_ && journal_)
                journal_(Fill(Tr("OutputFile", "Запись в файлы снова идёт: %1"), {FileNameOf(path_)}));
            else if (unannounced_ && journal_)
                journal_(FileNameOf(path_));
            unannounced_ = false;
            failing_ = false;
            if (!owedHeads_.empty())
                WriteOwedHeads(false);
            if (streamEnds)
                CloseOutputFile();
        } else {
            // D118: the whole frames that fit stay, the oldest audio first;
            // the file is cut to them and the rest waits for the next file.
            // (A full disk took nothing while the audio waiting was more than
            // the room freed.)
            if (const std::size_t kept = format_.WholeFramesLength(pending_.data(), done); done > 0 && kept > 0) {
                frames_ += Consume(kept);
                written_ += kept;
                totalWritten_ += kept;
            }
            // The next write goes on where the whole frames end (the file stays
            // open on a full disk, D132).
            const auto end = static_cast<off_t>(headerBytes_ + written_);
            if (::ftruncate(file_.Get(), end) != 0 || ::lseek(file_.Get(), end, SEEK_SET) != end) {
                // the file keeps a torn tail; the bytes are still pending
            }
            Fail(Fill(Tr("OutputFile", "Ошибка записи в файл %1: %2"), {path_, std::strerror(error)}));
            // D132: a full disk keeps the file, and the next buffer goes on in it
            // as soon as anything fits, so a stream stays one file with its Info
            // tag. A file that cannot grow at all (a size limit) gives way to the next.
            if (error != ENOSPC && error != EDQUOT) {
                const bool empty = written_ == 0;
                CloseOutputFile();
                if (empty)
                    ::unlink(path_.c_str()); // ours, and never held audio
            }
        }
    }
    if (pending_.size() > Limit) {
        // D40: the newest Limit bytes stay; whole frames go from the oldest
        // end, and each drop is said with the audio it held.
        std::size_t drop = pending_.size() - Limit;
        const std::uint64_t ms = FramesMs(pending_.data(), pending_.size(), &drop);
        if (drop < pending_.size() - Limit)
            drop = pending_.size() - Limit; // bytes that are no frames
        lostMs_ += ms;
        if (journal_)
            journal_(Fill(Tr("OutputFile", "Потеряно %1 мс звука: записать их некуда"), {std::to_string(ms)}));
        Consume(drop);
        if (OnDropped)
            OnDropped(ms, FramesMs(pending_.data(), pending_.size()));
    }
}

std::uint64_t OutputFile::DropPending()
{
    const std::uint64_t ms = FramesMs(pending_.data(), pending_.size());
    Consume(pending_.size());
    lostMs_ += ms;
    if (OnDropped && ms > 0)
        OnDropped(ms, 0);
    return ms;
}

void OutputFile::Fail(const std::string& text)
{
    // D6: said once per run of failures; the next buffer tries again.
    if (!failing_ && journal_)
        journal_(text);
    failing_ = true;
}

} // namespace kalvo
