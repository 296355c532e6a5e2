#include "eventlog/LogWriter.h"

#include "common/Translation.h"
#include "eventlog/LevelsFile.h"
#include "eventlog/OldRecordings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kalvo {

std::string LogFileName(const std::string& basePath, TDateTime t)
{
    return basePath + " " + FormatDateText(t) + ".log";
}

LogWriter::LogWriter(LogWriterOptions options, const Clock& clock, LogChannel& channel, std::atomic<bool>& running,
                     std::function<bool()> terminated)
    : options_(std::move(options)),
      clock_(clock),
      channel_(channel),
      running_(running),
      terminated_(std::move(terminated))
{
}

void LogWriter::SayOnce(const std::string& text)
{
    if (!failureSaid_)
        std::fprintf(stderr, "%s\n", text.c_str());
    failureSaid_ = true;
}

void LogWriter::OpenCurrent()
{
    // D106: the day's log held by its owner, closed once.
    file_.Reset(::open(currentName_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file_) {
        SayOnce(Fill(TrEn("LogWriter", "Cannot open the event log %1: %2; trying again at the next message"),
                     {currentName_, std::strerror(errno)}));
        return;
    }
    // A piece of a record torn by a crash would shift every later record:
    // pad it to a whole record, which no key deciphers, and keep its bytes.
    struct stat st {};
    if (::fstat(file_.Get(), &st) == 0 && st.st_size % LogRecordSize != 0) {
        const std::uint8_t zeros[LogRecordSize] = {};
        const auto missing = LogRecordSize - st.st_size % LogRecordSize;
        if (::write(file_.Get(), zeros, static_cast<std::size_t>(missing)) != missing)
            ::ftruncate(file_.Get(), st.st_size);
    }
}

void LogWriter::CloseCurrent()
{
    file_.Reset();
}

void LogWriter::ReopenIfDeleted()
{
    // D32: a file whose last link is gone (its folder deleted under us) would
    // swallow every later record without a word.
    struct stat st {};
    if (!file_ || ::fstat(file_.Get(), &st) != 0 || st.st_nlink > 0)
        return;
    CloseCurrent();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(currentName_).parent_path(), ec);
    OpenCurrent();
    if (deletionSaid_)
        return;
    deletionSaid_ = true;
    std::fprintf(
        stderr, "kalvorec: %s\n",
        Fill(TrEn("LogWriter", "the event log %1 was deleted; its folder was made again"), {currentName_}).c_str());
    Say(Fill(Tr("LogWriter", "Файл журнала событий %1 был удалён; папка создана заново"), {currentName_}));
}

void LogWriter::Say(const std::string& text)
{
    if (options_.OnJournal)
        options_.OnJournal(FormatDateTimeText(clock_.Now()) + "  " + text);
}

void LogWriter::WriteRecord(std::uint8_t code, std::uint8_t level, double time, double duration)
{
    ReopenIfDeleted();
    if (!file_)
        OpenCurrent(); // a file that could not be opened is tried again here
    if (!file_)
        return;
    LogRecord record;
    record.Marker = options_.Keys.RecordMarker;
    record.Code = code;
    record.Level = level;
    record.Time = time;
    record.Duration = duration;
    EnCryptRecord(&record, LogRecordSize, options_.Keys, clock_);
    struct stat st {};
    const bool sized = ::fstat(file_.Get(), &st) == 0;
    const ssize_t n = ::write(file_.Get(), &record, LogRecordSize);
    if (n == LogRecordSize) {
        failureSaid_ = false;
        return;
    }
    if (n > 0 && sized)
        ::ftruncate(file_.Get(), st.st_size); // never leave a torn record
    SayOnce(Fill(TrEn("LogWriter", "Cannot write to the event log %1: %2"),
                 {currentName_, std::strerror(n < 0 ? errno : ENOSPC)}));
}

void LogWriter::Pause()
{
    // A post wakes the writer at once (D27): the close wait is the time the
    // queue takes to write, not a period more.
    channel_.WaitForMessage(options_.Period.count() > 0 ? options_.Period : std::chrono::milliseconds(50));
}

bool LogWriter::Handle(LogMessage& message)
{
    const std::string today = LogFileName(options_.BasePath, clock_.Now());
    if (today != currentName_) {
        CloseCurrent();
        currentName_ = today;
        OpenCurrent();
    }
    if (message.Message == WM_QUIT) {
        WriteRecord(EventExit, 0, clock_.Now(), 0.0);
        return true;
    }
    if (message.Message == WM_LOG_EVENT && message.Event) {
        const LogEvent& e = *message.Event;
        WriteRecord(e.Code, e.Level, e.Time, e.Duration);
    } else if (message.Message == WM_ROTATE_FILES && message.Rotate) {
        Deleted(DeleteOldRecordings(*message.Rotate, clock_.Now()), message.Rotate->KeepFreeMB);
    }
    return false; // the event is freed with the message, written or not
}

void LogWriter::Deleted(const DeletionReport& report, std::uint64_t keepFreeMB)
{
    // D70: each day deleted, in the journal and as a record of the day's log.
    const TDateTime now = clock_.Now();
    for (const DeletedDay& d : report.Days) {
        WriteRecord(EventRecordingsDeleted, static_cast<std::uint8_t>(std::min(d.Files, 255)), now, now - d.Day);
        // The day's levels go with its recordings; its log stays, as before.
        std::error_code ec;
        std::filesystem::remove(LevelsFileName(options_.BasePath, d.Day), ec);
        const std::string day = FormatDateText(d.Day), files = std::to_string(d.Files),
                          mb = std::to_string((d.Bytes + 512 * 1024) / (1024 * 1024));
        Say(d.ForSpace ? Fill(Tr("LogWriter", "Удалены записи за %1: файлов %2, %3 МБ (на диске меньше %4 МБ)"),
                              {day, files, mb, std::to_string(keepFreeMB)})
                       : Fill(Tr("LogWriter", "Удалены записи за %1: файлов %2, %3 МБ"), {day, files, mb}));
    }
    // Said once while it lasts.
    if (report.SpaceShort && !spaceShortSaid_)
        Say(Fill(Tr("LogWriter", "На диске свободно %1 МБ, меньше %2 МБ, и удалять больше нечего: остались только "
                                 "сегодняшние записи"),
                 {std::to_string(report.FreeBytes / (1024 * 1024)), std::to_string(keepFreeMB)}));
    spaceShortSaid_ = report.SpaceShort;
}

void LogWriter::ThreadSaveLogExecute()
{
    currentName_ = LogFileName(options_.BasePath, clock_.Now());
    OpenCurrent();
    WriteRecord(EventStart, 0, clock_.Now(), 0.0);
    if (options_.OnStarted)
        options_.OnStarted();

    bool quit = false;
    while (!quit && !(terminated_ && terminated_())) {
        // D27: every message queued is handled at each wake-up, so the close
        // wait stays short however many events are waiting.
        while (auto message = channel_.Take()) {
            quit = Handle(*message);
            if (quit)
                break;
        }
        if (!quit)
            Pause();
    }
    CloseCurrent();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    running_.store(false);
}

} // namespace kalvo
