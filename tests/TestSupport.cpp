/*
 * Makes test signals and files, reads recordings back and changes the process's surroundings for a
 * test's length. MP3 bytes are checked two ways: ScanMp3 walks the frame headers without decoding,
 * while the decoders and outside programs show what a player would make of them;
 * FinishedMp3Problems sets the two against each other. The scoped classes save a process-wide
 * setting in the constructor and put it back in the destructor, so nested ones must end in reverse
 * order. PCM here is interleaved stereo, so frame i has its left sample at 2 * i.
 */
#include "tests/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstring>
#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>
#include <sndfile.h>

#include "recording/Mp3Frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mpg123.h>
#include <numbers>
#include <stdexcept>

namespace kalvo::test {

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken the owner's rights off the folder, and without them its entries could
    // not be removed. The error codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::int16_t> Tone(std::int64_t frames, double hz, double amplitude, std::int64_t startFrame)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        // The phase is counted from startFrame, so pieces join without a click: 100 frames from 0
        // and then 100 from 100 equal 200 frames from 0.
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * double(startFrame + i) / 44100.0);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(v));
    }
    return pcm;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no set order; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

Mp3Scan ScanMp3(const std::vector<std::uint8_t>& bytes)
{
    Mp3Scan scan;
    Mp3FrameHeader h;
    std::size_t at = 0;
    // An ID3v2 tag first: "ID3", version, flags, and its size in four 7-bit bytes.
    if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
        // Each size byte carries seven bits, and the tag's own ten header bytes are not counted in
        // it: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the frames start at 267.
        scan.Id3Bytes = 10 + (std::size_t{bytes[6]} << 21 | std::size_t{bytes[7]} << 14 | std::size_t{bytes[8]} << 7 |
                              bytes[9]);
        // A tag that claims more than there is must not move the start past the end.
        at = std::min(scan.Id3Bytes, bytes.size());
    }
    scan.StartsWithHeader = ParseMp3FrameHeader(bytes.data() + at, bytes.size() - at, h);
    if (scan.StartsWithHeader) {
        // The tag follows the header and the side information (MPEG-1: 32 bytes, 17 for mono).
        const std::size_t tag = at + 4 + (h.ChannelMode == 3 ? 17 : 32);
        if (bytes.size() >= tag + 4 &&
            (std::memcmp(bytes.data() + tag, "Info", 4) == 0 || std::memcmp(bytes.data() + tag, "Xing", 4) == 0)) {
            scan.InfoTag = true;
            // Stepping over the tag frame keeps Bitrates to audio frames, so that its size times
            // 1152 is the audio's length.
            at += h.Length;
        }
    }
    // Stops at the first bytes that are no header or at a frame cut short. The position then stays
    // before the end, which is what makes WholeFramesOnly false.
    while (at < bytes.size() && ParseMp3FrameHeader(bytes.data() + at, bytes.size() - at, h) &&
           h.Length <= bytes.size() - at) {
        scan.Bitrates.push_back(h.BitrateKbps);
        scan.ChannelModes.push_back(h.ChannelMode);
        scan.MpegVersion = h.MpegVersion;
        scan.AllCrc = scan.AllCrc && h.Crc;
        at += h.Length;
    }
    scan.WholeFramesOnly = at == bytes.size();
    return scan;
}

namespace {

std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& bytes, long flags)
{
    std::vector<std::int16_t> pcm;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        throw std::runtime_error("mpg123_new failed");
    // Forcing stereo gives mono files two equal channels, so callers can always count two samples
    // a frame.
    mpg123_param(mh, MPG123_FLAGS, flags | MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
    // With the other formats cleared, mpg123 may give only 44100 Hz 16-bit stereo, and a stream of
    // another rate is not passed off as that.
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    std::vector<unsigned char> out(1 << 16);
    std::size_t done = 0;
    // The whole input goes in at once; the loop then drains the output with empty input until the
    // decoder asks for more or stops. A call may bring no samples, as when it only announces the
    // format, so zero bytes do not end the loop.
    int rc = mpg123_decode(mh, bytes.data(), bytes.size(), out.data(), out.size(), &done);
    for (;;) {
        if (done)
            pcm.insert(pcm.end(), reinterpret_cast<std::int16_t*>(out.data()),
                       reinterpret_cast<std::int16_t*>(out.data() + done));
        if (rc == MPG123_NEED_MORE || rc == MPG123_ERR || rc == MPG123_DONE)
            break;
        rc = mpg123_decode(mh, nullptr, 0, out.data(), out.size(), &done);
    }
    mpg123_delete(mh);
    return pcm;
}

} // namespace

std::vector<std::int16_t> DecodeMp3(const std::vector<std::uint8_t>& bytes)
{
    return Decode(bytes, 0);
}

std::vector<std::int16_t> DecodeMp3Gapless(const std::vector<std::uint8_t>& bytes)
{
    return Decode(bytes, MPG123_GAPLESS);
}

namespace {

QByteArray Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started also fails the wait, so a missing tool throws here rather
    // than giving empty output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

} // namespace

std::vector<std::int16_t> DecodeWithProgram(const std::string& program, const std::filesystem::path& file)
{
    const QString path = QString::fromStdString(file.string());
    QByteArray raw;
    if (program == "ffmpeg")
        raw = Run("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"});
    else if (program == "mpg123")
        raw = Run("mpg123", {"-q", "--stereo", "-s", path});
    else
        throw std::runtime_error("no decoder " + program);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(raw.size()) / 2);
    std::memcpy(pcm.data(), raw.constData(), pcm.size() * 2);
    return pcm;
}

std::string FfprobeTag(const std::filesystem::path& file, const std::string& name)
{
    const QByteArray out = Run("ffprobe",
                               {"-v", "error", "-show_entries", QString::fromStdString("format_tags=" + name), "-of",
                                "default=noprint_wrappers=1:nokey=1", QString::fromStdString(file.string())});
    return QString::fromUtf8(out).trimmed().toStdString();
}

std::string Mp3valProblems(const std::filesystem::path& file)
{
    std::string problems;
    for (const QByteArray& line : Run("mp3val", {QString::fromStdString(file.string())}).split('\n'))
        if (line.startsWith("WARNING") || line.startsWith("ERROR"))
            problems += line.toStdString() + "\n";
    return problems;
}

double FfprobeSeconds(const std::filesystem::path& file)
{
    const QByteArray out = Run("ffprobe",
                               {"-v", "error", "-show_entries", "format=duration", "-of",
                                "default=noprint_wrappers=1:nokey=1", QString::fromStdString(file.string())});
    bool ok = false;
    const double seconds = QString::fromUtf8(out).trimmed().toDouble(&ok);
    // ffprobe prints N/A when it knows no length, which does not parse as a number.
    return ok ? seconds : -1;
}

// Gathers every finding instead of stopping at the first, so one failed test shows them together.
std::string FinishedMp3Problems(const std::filesystem::path& file)
{
    std::string problems = Mp3valProblems(file);
    QProcess test;
    test.start("mpg123", {"-t", "-q", QString::fromStdString(file.string())});
    if (!test.waitForFinished(60000) || test.exitStatus() != QProcess::NormalExit || test.exitCode() != 0)
        problems += "mpg123 -t failed\n";
    const Mp3Scan scan = ScanMp3(ReadBytes(file));
    if (!scan.InfoTag || !scan.WholeFramesOnly)
        problems += "no Info tag, or not whole frames\n";
    const auto frames = static_cast<std::int64_t>(scan.Bitrates.size()) * 1152;
    // Half a frame is about 13 ms, so a length wrong by one whole frame (26 ms) is caught while
    // rounding is not.
    if (std::abs(FfprobeSeconds(file) - static_cast<double>(frames) / 44100) > 0.5 * 1152 / 44100)
        problems += "ffprobe's length is not the frames'\n";
    // The Info tag's delay and padding taken off: the encoder's 576 samples and the
    // decoder's 529 before the audio, and after it the padding: under a frame for a
    // file closed by its recorder, under two for one a killed run left and the next
    // finished (its encoder never flushed the audio it held back).
    const auto decoded = static_cast<std::int64_t>(DecodeWithProgram("mpg123", file).size() / 2);
    // For 100 frames, 115200 samples, the decoded count must lie from 111792 to 114095.
    if (frames - decoded < 1105 || frames - decoded >= 1105 + 2 * 1152)
        problems += "mpg123 decodes " + std::to_string(decoded) + " samples of " + std::to_string(frames) + "\n";
    return problems;
}

// Needs to greater than from. The answer moves in steps of 44100 / (to - from): 1 Hz over a
// second, 10 Hz over 4410 frames.
double ToneFrequency(const std::vector<std::int16_t>& pcm, std::int64_t from, std::int64_t to)
{
    int crossings = 0;
    for (std::int64_t i = from + 1; i < to; ++i)
        if (pcm[2 * (i - 1)] < 0 && pcm[2 * i] >= 0)
            ++crossings;
    return crossings * 44100.0 / double(to - from);
}

Stretch LoudStretch(const std::vector<std::int16_t>& pcm, std::int32_t threshold)
{
    Stretch s;
    const auto frames = static_cast<std::int64_t>(pcm.size() / 2);
    // Only the outer edges are found: a silence between two loud parts lies inside the stretch.
    for (std::int64_t i = 0; i < frames; ++i)
        if (std::abs(pcm[2 * i]) > threshold) {
            if (s.First < 0)
                s.First = i;
            s.Last = i;
        }
    return s;
}

std::int32_t PeakOf(const std::vector<std::int16_t>& pcm, std::int64_t from, std::int64_t to)
{
    std::int32_t peak = 0;
    // Both channels count. Widening before abs lets -32768 give 32768, which 16 bits cannot hold.
    for (std::int64_t i = 2 * from; i < 2 * to; ++i)
        peak = std::max(peak, std::abs(static_cast<std::int32_t>(pcm[i])));
    return peak;
}

} // namespace kalvo::test

#include <QCoreApplication>
#include <thread>

namespace kalvo::test {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    kept_ = limit.rlim_cur;
    // SIGXFSZ would end the process by default; ignored, it leaves the write to fail with an
    // error. It is set before the limit drops.
    keptHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, since an ordinary process could not
    // raise it again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The limit goes back before the handler, so no write can meet the low limit with the signal
    // active.
    limit.rlim_cur = kept_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, keptHandler_);
}

ScopedTimeZone::ScopedTimeZone(const char* zone)
{
    // Copied, since setenv may invalidate the pointer. An unset TZ leaves kept_ without a value,
    // which the destructor tells apart from an empty TZ.
    if (const char* old = std::getenv("TZ"))
        kept_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (kept_)
        ::setenv("TZ", kept_->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

std::string WriteWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int channels,
                     int rate, int subtype, int container)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = container | subtype;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    // Marks the test failed but lets it run on; the path is answered either way.
    EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
    if (!out)
        return file.string();
    // The count is of single samples, not frames, so it must be a multiple of channels.
    sf_write_short(out, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(out);
    return file.string();
}

RawClient::RawClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

RawClient::~RawClient()
{
    ::close(fd_);
}

bool RawClient::Send(const std::string& text)
{
    // Without MSG_NOSIGNAL, sending to a connection the server has closed could end the test
    // program with SIGPIPE.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) >= 0;
}

// Gathers until the whole wait has passed or the connection ends, not just until the first data.
// What came before a close is still answered.
std::string RawClient::Receive(std::chrono::milliseconds wait, bool& closed)
{
    std::string got;
    closed = false;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd_, POLLIN, 0};
        // Short polls bring the loop back to the clock, so silence overruns the wait by about 50
        // ms at most.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero is an orderly close; an error such as a reset counts as closed too.
        if (n <= 0) {
            closed = true;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

double NumberAfter(const std::string& text, const std::string& key)
{
    const auto at = text.rfind(key);
    double value = std::nan("");
    if (at == std::string::npos)
        return value;
    const char* from = text.data() + at + key.size();
    const char* end = text.data() + text.size();
    while (from < end && (*from == ' ' || *from == '\t'))
        ++from;
    // On failure from_chars leaves value as it was, so NaN stands for text that is no number. For
    // key "x=" the text "x=1 x= 2.5s" gives 2.5.
    std::from_chars(from, end, value);
    return value;
}

int FreeTcpPort()
{
    // The system picks a free port for a socket bound to port 0; it stays free
    // for a while after this socket closes, since nothing connected to it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // getsockname replaces the zero port in address with the one the system chose.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closed before the throw below, so a failure does not leak the socket.
    if (fd >= 0)
        ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free TCP port on loopback");
    return port;
}

} // namespace kalvo::test
