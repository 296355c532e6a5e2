#pragma once
// The day's levels file beside the day's log (D96): what every second sounded like
// (LevelSecond), one fixed-size record a second, appended.
//
// Format, version 1, all little-endian:
//   header, 16 bytes: "KVLV", u16 version (1), u16 record size (48), 8 bytes 0
//   record, 48 bytes: i64 end of the second (ms since 1970, UTC);
//     i16 momentary, i16 short-term (centi-LUFS); i16 sample peak left, right
//     (centi-dBFS); i16 true peak left, right (centi-dBTP); i16 x 10 the 100 ms
//     pieces' loudness (centi-LUFS); 6 bytes 0; u16 check (Fletcher-16 of the
//     46 bytes before it, XOR 0x4C56). -32768 stands for silence (no value).
// A crash can only leave a torn last record: the reader skips what is not a
// whole record with its check right, and the writer pads a torn tail to a
// whole (invalid) record before it appends, so later records stay aligned.
// About 4 MB a day.

#include "common/DateTime.h"
#include "common/FileDescriptor.h"
#include "recording/Loudness.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvo {

inline constexpr std::size_t LevelsHeaderSize = 16;
inline constexpr std::size_t LevelsRecordSize = 48;

// BasePath + " dd.mm.yyyy" + ".levels", as the day's log is named.
std::string LevelsFileName(const std::string& basePath, TDateTime day);

std::array<std::uint8_t, LevelsRecordSize> EncodeLevelSecond(const LevelSecond& second);
// False for a record whose check is wrong (a torn or padded one).
bool DecodeLevelSecond(const std::uint8_t* record, LevelSecond& out);
std::array<std::uint8_t, LevelsHeaderSize> LevelsHeader();

struct LevelsReadResult {
    bool Ok = false;
    std::string Error;
    std::vector<LevelSecond> Seconds;
    std::size_t Skipped = 0; // records with a wrong check, and a torn tail
    std::uint64_t End = 0;   // where the whole records read end: where to read on from
    std::uint64_t Inode = 0; // which file that was
};
// A levels file from its first record, or on from `from` (an End of an earlier
// read of the same file); a missing file, another kind of file or another
// version is an error that says which.
LevelsReadResult ReadLevelsFile(const std::string& path, std::uint64_t from = 0);

// Appends seconds to their day's file on a thread of its own, so that the
// buffer handler never waits for the disk. Seconds beyond an hour's worth
// waiting are dropped and counted; what could not be written is said once
// through the journal, and tried again with the next second.
class LevelsWriter {
public:
    LevelsWriter(std::string basePath, std::function<void(const std::string&)> journal);
    ~LevelsWriter(); // writes what waits, then ends
    LevelsWriter(const LevelsWriter&) = delete;
    LevelsWriter& operator=(const LevelsWriter&) = delete;

    // day: the local date the second belongs to.
    void Post(const LevelSecond& second, TDateTime day);
    // Returns once every second posted so far was written, or failed.
    void WaitWritten();

private:
    struct Item {
        LevelSecond Second;
        TDateTime Day;
    };
    void Run();
    void Write(const std::vector<Item>& items);
    bool OpenDay(TDateTime day);

    std::string basePath_;
    std::function<void(const std::string&)> journal_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Item> queue_;
    bool writing_ = false; // a batch taken from the queue is being written
    bool stopping_ = false;
    std::uint64_t dropped_ = 0;
    // The writer thread's own.
    FileDescriptor file_;       // the open day's file
    std::int64_t openDay_ = -1; // whole days of the open file
    bool failureSaid_ = false;
    std::thread thread_;
};

} // namespace kalvo
