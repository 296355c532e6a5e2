/*
 * Keeps one loudness record a second in a binary file per day, and reads such files back. On the
 * writing side Post queues a second under the mutex, Run takes the whole queue as a batch, and
 * Write appends each item to the file that OpenDay has made ready. On the reading side
 * ReadLevelsFile checks the header, then decodes record by record and counts what it refuses.
 * Encoding and decoding both walk the values through Fields, so the order there is the order on
 * disk. The queue and its flags are guarded by the mutex; the open file and its state belong to
 * the writer thread.
 */
#include "eventlog/LevelsFile.h"

#include "common/Clock.h"
#include "common/Translation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace kalvo {
namespace {

constexpr std::uint16_t Version = 1;
// Reserved for "no value". Centi clamps finite values at -32767, so a real level can never turn
// into it.
constexpr std::int16_t None = INT16_MIN;
// Bounds the queue only; a batch Run has already taken out does not count towards it.
constexpr std::size_t MostWaiting = 3600; // an hour of seconds

// Shifts rather than copies memory, so the file is the same on a machine of either byte order:
// 0x1234 in 2 bytes becomes 34 12. Bits above the given bytes are dropped.
void PutLe(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The result is not sign-extended: FF FF gives 65535, and a caller that wants -1 casts to int16_t
// first.
std::uint64_t GetLe(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

std::int16_t Centi(double value)
{
    // NaN compares false with 0, so it becomes None together with minus infinity; plus infinity
    // becomes the largest value.
    if (!std::isfinite(value))
        return value > 0 ? INT16_MAX : None;
    // Clamped before rounding, so the cast cannot overflow: -23.456 becomes -2346, and -400
    // becomes -32767.
    return static_cast<std::int16_t>(std::lround(std::clamp(value * 100.0, -32767.0, 32767.0)));
}

double FromCenti(std::uint64_t raw)
{
    const auto value = static_cast<std::int16_t>(raw);
    return value == None ? NoLoudness : value / 100.0;
}

// Two running sums modulo 255; b adds up the successive values of a, so it depends on the order of
// the bytes too. Bytes 1, 2 give a = 3, b = 4, so 0x0403, and 0x4855 after the XOR. The XOR also
// makes a record of nothing but zeros fail: its sums are 0, but the check expected is 0x4C56.
std::uint16_t Check(const std::uint8_t* bytes, std::size_t n)
{
    std::uint16_t a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        a = static_cast<std::uint16_t>((a + bytes[i]) % 255);
        b = static_cast<std::uint16_t>((b + a) % 255);
    }
    return static_cast<std::uint16_t>((b << 8 | a) ^ 0x4C56);
}

// D115: the mark in a header's bytes 8 to 11 that its records carry a CRC-32.
constexpr std::array<std::uint8_t, 4> CrcMark{'C', 'R', 'C', '1'};
// 8 bytes of time and 16 values of 2 bytes; DecodeLevelSecond also uses it as the end of the
// values.
constexpr std::size_t CrcAt = 40; // over the bytes before it
// What a second can be: nothing over +30 dB (a sum of silence may lie far
// below any scale); in a file without the CRC-32, from 2000 to 2200.
constexpr std::int64_t EarliestUnixMs = 946'684'800'000, LatestUnixMs = 7'258'118'400'000;
constexpr std::int16_t HighestCenti = 3000;

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n)
{
    return static_cast<std::uint32_t>(::crc32(0L, bytes, static_cast<uInt>(n)));
}

// Reads bytes 8 to 11, so the caller must hold at least 12 bytes of header.
bool HasCrcMark(const std::uint8_t* header)
{
    return std::equal(CrcMark.begin(), CrcMark.end(), header + 8);
}

// The values after the time, in their order in the record.
std::array<double*, 16> Fields(LevelSecond& s)
{
    // The pointers lead into s and are good only while it lives. Reordering them changes the file
    // format: old files would still pass their checks, but with values under the wrong names.
    std::array<double*, 16> f{&s.Momentary,     &s.ShortTerm,   &s.SamplePeak[0],
                              &s.SamplePeak[1], &s.TruePeak[0], &s.TruePeak[1]};
    for (int i = 0; i < PiecesPerSecond; ++i)
        f[static_cast<std::size_t>(6 + i)] = &s.Pieces[static_cast<std::size_t>(i)];
    return f;
}

} // namespace

std::string LevelsFileName(const std::string& basePath, TDateTime day)
{
    return basePath + " " + FormatDateText(day) + ".levels";
}

std::array<std::uint8_t, LevelsHeaderSize> LevelsHeader()
{
    // The bytes not named here are zeroed, which gives the 4 zero bytes at the end of the header.
    std::array<std::uint8_t, LevelsHeaderSize> h{'K', 'V', 'L', 'V'};
    PutLe(&h[4], Version, 2);
    PutLe(&h[6], LevelsRecordSize, 2);
    std::copy(CrcMark.begin(), CrcMark.end(), &h[8]);
    return h;
}

std::array<std::uint8_t, LevelsRecordSize> EncodeLevelSecond(const LevelSecond& second, bool crc)
{
    // Starts as zeros, so bytes 44 and 45, and the CRC's place when crc is false, need no writing.
    std::array<std::uint8_t, LevelsRecordSize> r{};
    PutLe(&r[0], static_cast<std::uint64_t>(second.EndUniversalMs - UnixEpochUniversalMs), 8);
    // Fields hands out pointers to non-const values, so it needs a copy of the const second.
    LevelSecond copy = second;
    std::size_t at = 8;
    for (double* value : Fields(copy)) {
        PutLe(&r[at], static_cast<std::uint16_t>(Centi(*value)), 2);
        at += 2;
    }
    // Must come before the check below, which covers bytes 0 to 45 and so the CRC-32 as well.
    if (crc)
        PutLe(&r[CrcAt], Crc32(r.data(), CrcAt), 4);
    PutLe(&r[46], Check(r.data(), 46), 2);
    return r;
}

// The output is touched only after every test has passed, so on false the caller's second is
// unchanged.
bool DecodeLevelSecond(const std::uint8_t* record, LevelSecond& out, bool crc)
{
    if (GetLe(record + 46, 2) != Check(record, 46))
        return false;
    if (crc && GetLe(record + CrcAt, 4) != Crc32(record, CrcAt))
        return false;
    // Without the CRC-32, a time no recorder writes tells a foreign record too.
    const auto unixMs = static_cast<std::int64_t>(GetLe(record, 8)); // Unix time in the file, for other tools
    if (!crc && (unixMs < EarliestUnixMs || unixMs > LatestUnixMs))
        return false;
    // Only the upper limit is tested: None and very low levels are negative and pass.
    for (std::size_t at = 8; at < CrcAt; at += 2) {
        const auto centi = static_cast<std::int16_t>(GetLe(record + at, 2));
        if (centi > HighestCenti)
            return false;
    }
    out = LevelSecond{};
    out.EndUniversalMs = unixMs + UnixEpochUniversalMs;
    std::size_t at = 8;
    for (double* value : Fields(out)) {
        *value = FromCenti(GetLe(record + at, 2));
        at += 2;
    }
    return true;
}

LevelsReadResult ReadLevelsFile(const std::string& path, std::uint64_t from)
{
    LevelsReadResult result;
    // Non-blocking, and a regular file only: a FIFO under the name must not hang the reader.
    const RegularFile file = OpenRegularFile(path, O_RDONLY, FinalLink::Follow); // D106
    if (file.Error) {
        result.Error = Fill(TrEn("LevelsFile", "Cannot open %1: %2"), {path, std::strerror(file.Error)});
        return result;
    }
    if (!file) {
        result.Error = Fill(TrEn("LevelsFile", "%1 is not a regular file"), {path});
        return result;
    }
    const int fd = file.Fd.Get();
    // The size at opening sets how far this call reads; records appended meanwhile are left for a
    // later call that goes on from End.
    const auto size = static_cast<std::uint64_t>(file.Stat.st_size);
    // On from a whole record's end, when that is one; else from the first.
    const std::uint64_t start = from >= LevelsHeaderSize && from <= size &&
                                        (from - LevelsHeaderSize) % LevelsRecordSize == 0
                                    ? from
                                    : LevelsHeaderSize;
    std::array<std::uint8_t, LevelsHeaderSize> head{};
    // With a file of 256 bytes, from = 112 is a record's end (96 is two records), so 144 bytes are
    // read. From = 100 is not, so reading starts at 16 with 240 bytes. A file no longer than the
    // start gives an empty buffer.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > start ? size - start : 0));
    // Read even when going on from a later place, since the header says whether the records carry
    // the CRC-32.
    const bool headRead = ::pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    std::size_t got = 0;
    // One pread may return less than asked, so it is repeated until the buffer is full.
    while (headRead && got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR)
            continue;
        // The file may have become shorter since it was opened. The bytes already read are still
        // decoded.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the part that was not filled, whose zeros would otherwise be counted as skipped
    // records.
    bytes.resize(got);
    const auto header = LevelsHeader();
    // Compares the four letters alone, so that a levels file of another version gets its own
    // message below.
    if (!headRead || std::memcmp(head.data(), header.data(), 4) != 0) {
        result.Error = Fill(TrEn("LevelsFile", "%1 is not a levels file"), {path});
        return result;
    }
    if (GetLe(&head[4], 2) != Version || GetLe(&head[6], 2) != LevelsRecordSize) {
        result.Error = Fill(TrEn("LevelsFile", "%1 is a levels file of version %2, which this program cannot read"),
                            {path, std::to_string(GetLe(&head[4], 2))});
        return result;
    }
    result.Inode = file.Stat.st_ino;
    const bool crc = HasCrcMark(head.data());
    std::size_t at = 0;
    // Moves on by a whole record even after a bad one, so damage costs only the record it is in.
    for (; at + LevelsRecordSize <= bytes.size(); at += LevelsRecordSize) {
        LevelSecond s;
        if (DecodeLevelSecond(&bytes[at], s, crc))
            result.Seconds.push_back(s);
        else
            ++result.Skipped;
    }
    // A cut-off tail counts as one skipped, but End stays before it. With 100 bytes from 16 on,
    // two records are read, 4 bytes are left and End is 112, so the next read sees that record
    // again, perhaps complete.
    if (at < bytes.size())
        ++result.Skipped;
    result.End = start + at;
    result.Ok = true;
    return result;
}

// The thread starts running here, so thread_ must stay the last member declared: Run uses the
// mutex, the queue and the flags, which have to be constructed before it.
LevelsWriter::LevelsWriter(std::string basePath, std::function<void(const std::string&)> journal)
    : basePath_(std::move(basePath)), journal_(std::move(journal)), thread_([this] { Run(); })
{
}

LevelsWriter::~LevelsWriter()
{
    {
        // Set under the mutex, so that Run cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LevelsWriter::Post(const LevelSecond& second, TDateTime day)
{
    {
        std::lock_guard lock(mutex_);
        // When the queue is full it is the new second that is dropped; those already waiting keep
        // their places.
        if (queue_.size() >= MostWaiting) {
            ++dropped_;
            return;
        }
        queue_.push_back({second, day});
    }
    wake_.notify_one();
}

void LevelsWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Ends only once the queue is empty, so seconds posted before the destructor are still
        // handed to Write.
        if (queue_.empty() && stopping_)
            return;
        std::vector<Item> items(queue_.begin(), queue_.end());
        queue_.clear();
        // Set before the mutex is released; otherwise WaitWritten would see an empty queue and
        // return while the batch is still being written.
        writing_ = true;
        // Taken and cleared under one lock, so no drop is lost or told twice. Those dropped during
        // the writing are reported with the next batch.
        const std::uint64_t dropped = dropped_;
        dropped_ = 0;
        // The journal and the disk are used without the mutex, so Post does not wait for them.
        lock.unlock();
        if (dropped > 0 && journal_)
            journal_(Fill(Tr("LevelsFile", "Не записаны уровни за %1 с: запись на диск не успевала"),
                          {std::to_string(dropped)}));
        Write(items);
        lock.lock();
        writing_ = false;
        written_.notify_all();
    }
}

// Waits for an empty queue, so seconds posted by other threads during the wait prolong it.
void LevelsWriter::WaitWritten()
{
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

bool LevelsWriter::OpenDay(TDateTime day)
{
    // Whole days only: 46000.25 and 46000.75 belong to the same file.
    const auto whole = static_cast<std::int64_t>(std::floor(day));
    // D114: a day's file that could not be opened (a full disk, a folder gone)
    // is tried again at each second, not left for the rest of the day.
    if (whole == openDay_ && file_)
        return true;
    file_.Reset();
    openDay_ = whole;
    const std::string path = LevelsFileName(basePath_, day);
    // O_APPEND puts each write at the end of the file; reading is needed as well, to check the
    // header of an existing one.
    RegularFile opened = OpenRegularFile(path, O_RDWR | O_CREAT | O_APPEND, FinalLink::Follow, 0644);
    file_ = std::move(opened.Fd);
    const int fd = file_.Get();
    const struct stat& st = opened.Stat;
    std::string trouble;
    if (opened.Error) {
        trouble = std::strerror(opened.Error);
    } else if (!file_) {
        trouble = Tr("LevelsFile", "не обычный файл");
    } else if (st.st_size == 0) {
        const auto header = LevelsHeader();
        crc_ = true;
        if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
            trouble = std::strerror(errno);
    } else {
        // Eight bytes are compared: letters, version and record size. The CRC mark is left out,
        // since files without it are still continued.
        std::array<std::uint8_t, LevelsHeaderSize> head{};
        const auto header = LevelsHeader();
        if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
            std::memcmp(head.data(), header.data(), 8) != 0) {
            // Someone else's file, or another version: left as it is.
            trouble = Tr("LevelsFile", "файл другого вида, он оставлен как есть");
        } else {
            // D115: a file from before the CRC-32 goes on without it.
            crc_ = HasCrcMark(head.data());
            // A record torn by a crash: padded to a whole one, which fails its check.
            const auto torn = (static_cast<std::size_t>(st.st_size) - LevelsHeaderSize) % LevelsRecordSize;
            // A file of 132 bytes has 116 after the header, so 20 are torn and 28 zeros are added
            // to fill the third record.
            const std::vector<std::uint8_t> pad(torn ? LevelsRecordSize - torn : 0, 0);
            if (torn != 0 && ::write(fd, pad.data(), pad.size()) != static_cast<ssize_t>(pad.size()))
                trouble = std::strerror(errno);
        }
    }
    if (trouble.empty())
        return true; // said to work again once a second is written

    // With no file open, the next call for the same day does not return early but tries again.
    file_.Reset();
    if (!failureSaid_ && journal_)
        journal_(Fill(Tr("LevelsFile", "Уровни за этот день не записываются в %1: %2"), {path, trouble}));
    failureSaid_ = true;
    return false;
}

void LevelsWriter::Write(const std::vector<Item>& items)
{
    for (const Item& item : items) {
        // This second is given up, but the rest of the batch is still tried, as it may belong to
        // another day or find the trouble gone.
        if (!OpenDay(item.Day))
            continue;
        // Encoded only after OpenDay, which sets crc_ to suit the file just opened.
        const auto record = EncodeLevelSecond(item.Second, crc_);
        if (::write(file_.Get(), record.data(), record.size()) == static_cast<ssize_t>(record.size())) {
            // D114: a trouble is said once while it lasts, and its end once.
            if (failureSaid_ && journal_)
                journal_(
                    Fill(Tr("LevelsFile", "Уровни снова записываются в %1"), {LevelsFileName(basePath_, item.Day)}));
            failureSaid_ = false;
        } else {
            if (!failureSaid_ && journal_)
                journal_(Fill(Tr("LevelsFile", "Ошибка записи уровней в %1: %2"),
                              {LevelsFileName(basePath_, item.Day), std::strerror(errno)}));
            failureSaid_ = true;
            // Opened again for the next second, its torn tail padded.
            file_.Reset();
            openDay_ = -1;
        }
    }
}

} // namespace kalvo
