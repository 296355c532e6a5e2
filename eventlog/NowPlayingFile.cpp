/*
 * Appends on-air titles to a text file per day and reads them back as entries. Tab and newline are
 * the format's separators, so AppendNowPlaying passes the title through CleanTitle before building
 * the line. ReadNowPlaying cleans again, so a file changed by other means still yields titles
 * without control characters.
 */
#include "eventlog/NowPlayingFile.h"

#include "common/FileDescriptor.h"
#include "common/Translation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace kalvo {

std::string NowPlayingFileName(const std::string& basePath, TDateTime day)
{
    return basePath + " " + FormatDateText(day) + ".playing";
}

// Swaps a final ".log" for ".playing"; any other name just gets the suffix added. A name that is
// only ".log" counts as other and becomes ".log.playing".
std::string NowPlayingFileOfLog(const std::string& logPath)
{
    const std::string tail = ".log";
    const bool log = logPath.size() > tail.size() &&
                     logPath.compare(logPath.size() - tail.size(), tail.size(), tail) == 0;
    return (log ? logPath.substr(0, logPath.size() - tail.size()) : logPath) + ".playing";
}

// D140: a title from outside is kept as one line of the file.
std::string CleanTitle(const std::string& title)
{
    std::string clean;
    clean.reserve(title.size());
    for (const char c : title) {
        // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative and be blanked
        // as control characters.
        const auto u = static_cast<unsigned char>(c);
        clean += u < 0x20 || u == 0x7f ? ' ' : c;
    }
    const auto first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
    if (clean.size() > LongestTitleBytes) {
        // clean[cut] is the first byte dropped. If it is a UTF-8 continuation byte (10xxxxxx), the
        // cut moves back to the character's lead byte: a two-byte character at 499 and 500 is
        // dropped whole, leaving 499 bytes.
        std::size_t cut = LongestTitleBytes;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        clean.resize(cut);
    }
    return clean;
}

bool AppendNowPlaying(const std::string& basePath, const NowPlaying& entry, std::string& error)
{
    const std::string path = NowPlayingFileName(basePath, entry.At.Local);
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = StartText(entry.At) + "\t" + CleanTitle(entry.Title) + "\n";
    const ssize_t written = ::write(file.Get(), line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) {
        error = path + ": " + (written < 0 ? std::strerror(errno) : "the disk took only part of the line");
        return false;
    }
    return true;
}

std::string NowPlayingText(const std::string& title)
{
    return Fill(Tr("NowPlaying", "В эфире: %1"), {title});
}

std::string NowPlayingLine(const NowPlaying& entry)
{
    return FormatDateParts(DecodeDateTime(entry.At.Local), "  ", true) + "  " + NowPlayingText(entry.Title);
}

std::vector<NowPlaying> ReadNowPlaying(const std::string& path)
{
    std::vector<NowPlaying> entries;
    std::ifstream in(path, std::ios::binary);
    // A file that did not open gives an empty text here, and so no entries.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        if (end == std::string::npos)
            break; // a torn last line
        const std::string line = text.substr(at, end - at);
        // Moved on before the checks below, so that skipping a bad line cannot loop on it forever.
        at = end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const auto when = ParseStartText(line.substr(0, tab));
        // Only the first tab separates; later ones belong to the title and become spaces.
        if (when)
            entries.push_back({*when, CleanTitle(line.substr(tab + 1))});
    }
    return entries;
}

} // namespace kalvo
