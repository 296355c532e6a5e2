/*
 * Keeps a one-line note on disk: a word, a tab, then a number, a path or both. Each writer
 * replaces the whole note through WriteWholeFile, and Read turns it back into a LastRun, so a
 * change of format must be made on both sides.
 */
#include "session/RunNote.h"

#include "common/Decimal.h"
#include "common/WholeFile.h"

#include <fstream>

namespace kalvo {

std::optional<LastRun> RunNote::Read() const
{
    std::ifstream in(path_);
    std::string word, rest;
    if (!(in >> word) || !std::getline(in, rest) || rest.empty() || rest[0] != '\t')
        return std::nullopt;
    rest.erase(0, 1);
    LastRun last;
    if (word == "open") {
        last.OpenFile = rest;
        return last;
    }
    if (word == "open-after") {
        // The path comes last, so it may hold tabs itself: "5000", a tab and "/a/b.mp3" split at
        // the first tab. Without a tab, substr takes all of rest, and the npos test below refuses
        // the note.
        const auto tab = rest.find('\t');
        const auto ms = ParseDecimalNumber(rest.substr(0, tab));
        if (tab == std::string::npos || !ms)
            return std::nullopt;
        last.OpenFile = rest.substr(tab + 1);
        last.LastAudioMs = static_cast<std::int64_t>(*ms);
        return last;
    }
    const auto ms = ParseDecimalNumber(rest);
    if (!ms || (word != "between" && word != "stopped"))
        return std::nullopt;
    last.LastAudioMs = static_cast<std::int64_t>(*ms);
    last.Clean = word == "stopped";
    return last;
}

bool RunNote::FileOpen(const std::string& file, std::optional<std::int64_t> lastAudioMs, std::string& error)
{
    if (lastAudioMs)
        return WriteWholeFile(path_, "open-after\t" + std::to_string(*lastAudioMs) + "\t" + file + "\n", error);
    return WriteWholeFile(path_, "open\t" + file + "\n", error);
}

bool RunNote::Between(std::int64_t lastAudioMs, std::string& error)
{
    return WriteWholeFile(path_, "between\t" + std::to_string(lastAudioMs) + "\n", error);
}

bool RunNote::Stopped(std::int64_t lastAudioMs, std::string& error)
{
    return WriteWholeFile(path_, "stopped\t" + std::to_string(lastAudioMs) + "\n", error);
}

} // namespace kalvo
