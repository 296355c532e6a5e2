#pragma once
// Helpers shared by the tests: temporary folders, test signals, and MP3 files
// read back through the frame parser and a real decoder (libmpg123).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalvo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // The folder with a trailing separator, as OutputFolder holds it.
    std::string Folder() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// Interleaved stereo, the same sine on both channels; phase runs on from startFrame.
std::vector<std::int16_t> Tone(std::int64_t frames, double hz, double amplitude, std::int64_t startFrame = 0);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
std::vector<std::string> FileNames(const std::filesystem::path& folder);

struct Mp3Scan {
    bool StartsWithHeader = false;
    bool WholeFramesOnly = false; // the frames end exactly at the end of the bytes
    std::vector<int> Bitrates;    // one per frame, kbit/s
    std::vector<int> ChannelModes;
    int MpegVersion = 0;
    bool AllCrc = true;
    bool InfoTag = false;     // the first frame is an Info (or Xing) tag, not audio; not in Bitrates
    std::size_t Id3Bytes = 0; // an ID3v2 tag before the frames
};
Mp3Scan ScanMp3(const std::vector<std::uint8_t>& bytes);

// A WAV file through libsndfile; subtype is an SF_FORMAT_ subtype (16-bit PCM
// by default), container an SF_FORMAT_ major type (WAV by default; RF64, W64...).
// Answers the path.
std::string WriteWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int channels = 2,
                     int rate = 44100, int subtype = 0x0002, int container = 0x010000);

// Decoded interleaved stereo (mono files come back doubled): every frame's
// samples, as a decoder that ignores gapless information gives them.
std::vector<std::int16_t> DecodeMp3(const std::vector<std::uint8_t>& bytes);
// As a gapless player decodes: the encoder's delay and padding that the Info
// tag names are left out.
std::vector<std::int16_t> DecodeMp3Gapless(const std::vector<std::uint8_t>& bytes);
// A file decoded by an outside program as a listener's player would: "ffmpeg"
// or "mpg123" (both honour the Info tag), 16-bit stereo at 44100 Hz.
std::vector<std::int16_t> DecodeWithProgram(const std::string& program, const std::filesystem::path& file);
// The length ffprobe reports for a file, in seconds; negative when it reports none.
double FfprobeSeconds(const std::filesystem::path& file);
// What mp3val finds wrong with a file (its WARNING and ERROR lines); empty when it is clean.
std::string Mp3valProblems(const std::filesystem::path& file);
// What outside tools find wrong with a finished recording: mp3val's findings,
// mpg123's test decode failing, no Info tag, ffprobe's length other than its
// frames', or mpg123 decoding other than the frames less the codec's delay and
// padding that the Info tag names (under two frames of it). Empty when it is whole.
std::string FinishedMp3Problems(const std::filesystem::path& file);
// A tag of the file's as ffprobe reads it; empty when there is none.
std::string FfprobeTag(const std::filesystem::path& file, const std::string& name);

// Crossings of zero upwards on the left channel per second, between two frames.
double ToneFrequency(const std::vector<std::int16_t>& pcm, std::int64_t from, std::int64_t to);
std::int32_t PeakOf(const std::vector<std::int16_t>& pcm, std::int64_t from, std::int64_t to);

// The first and last frame whose left sample is louder than threshold; both -1
// when none is.
struct Stretch {
    std::int64_t First = -1;
    std::int64_t Last = -1;
};
Stretch LoudStretch(const std::vector<std::int16_t>& pcm, std::int32_t threshold);

} // namespace kalvo::test

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kalvo::test {

// Runs the Qt event loop until done() holds or the timeout passes; answers done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Settings for a program recording in real time that must make one file: an
// even hour passing during the test would split it.
inline const std::vector<std::string> OneFileInRealTime = {"Chk1H=No", "TimeLength=99:00:00"};

// The local time zone set for a test's scope (TZ), as it was after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> kept_;
};

// While it lives, no file of this process grows past `bytes`: writes fail as
// on a full disk (EFBIG, the signal it would raise ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t kept_ = 0;
    void (*keptHandler_)(int) = nullptr;
};

// The number after the last `key` in `text`, blanks before it skipped, read
// with a point whatever the test's locale; NaN when there is none.
double NumberAfter(const std::string& text, const std::string& key);

// A TCP port on loopback that nothing listens on now, for a server a test
// starts: two copies of a suite (one per locale) run side by side.
int FreeTcpPort();

// A TCP client on loopback that sends what it likes and reads what comes:
// for servers met by clients that do not play fair.
class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool Connected() const { return connected_; }
    // False once the server has closed its side.
    bool Send(const std::string& text);
    // What arrives within `wait`; closed tells whether the server closed the connection.
    std::string Receive(std::chrono::milliseconds wait, bool& closed);

private:
    int fd_ = -1;
    bool connected_ = false;
};

} // namespace kalvo::test
