#pragma once
// The day's levels file beside the day's log (D96): what every second sounded like
// (LevelSecond), one fixed-size record a second, appended.
//
// Format, version 1, all little-endian:
//   header, 16 bytes: "KVLV", u16 version (1), u16 record size (48), "CRC1"
//     (D115: the records carry a CRC-32; 4 bytes 0 in files from before), 4 bytes 0
//   record, 48 bytes: i64 end of the second (ms since 1970, UTC);
//     i16 momentary, i16 short-term (centi-LUFS); i16 sample peak left, right
//     (centi-dBFS); i16 true peak left, right (centi-dBTP); i16 x 10 the 100 ms
//     pieces' loudness (centi-LUFS); u32 CRC-32 (zlib's) of the 40 bytes
//     before it, 0 in files without the mark; 2 bytes 0; u16 check
//     (Fletcher-16 of the 46 bytes before it, XOR 0x4C56). -32768 stands for
//     silence (no value).
// D115: a record is read only when its checks hold and it is what a second
// can be: no value over +30 dB and, in a file without the CRC-32,
// its time from 2000 to 2200; the Fletcher check alone took 3 of 100,000
// random records (306.8 LUFS, the year 1899). Readers of the files from
// before still read the new ones.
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

// crc: with the CRC-32, for a file whose header has the mark.
std::array<std::uint8_t, LevelsRecordSize> EncodeLevelSecond(const LevelSecond& second, bool crc = true);
// False for a record whose checks are wrong (a torn or padded one, a foreign
// one) or that no second can be.
bool DecodeLevelSecond(const std::uint8_t* record, LevelSecond& out, bool crc = true);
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
    bool crc_ = true; // the open file's records carry the CRC-32 (D115)
    std::thread thread_;
};

} // namespace kalvo
