#include "archive/GoTo.h"

#include "archive/ArchiveFiles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <regex>

namespace kalvo {
namespace {

// The days' words as people type them: read, never said, so not translated.
const char* const TodayWords[] = {"today", "сегодня", "Сегодня", "СЕГОДНЯ"};   // read, not said
const char* const YesterdayWords[] = {"yesterday", "вчера", "Вчера", "ВЧЕРА"}; // read, not said

bool OneOf(const std::string& word, const char* const (&words)[4])
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

std::string Lower(const std::string& text)
{
    // Latin letters only; the Russian words are matched as typed, in either case below.
    std::string out;
    for (char c : text)
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

} // namespace

std::optional<GoToTarget> ParseGoTo(const std::string& text, TDateTime today)
{
    static const std::regex pattern(R"(^\s*(?:([^\d\s.:-]+)|(\d{1,2})\.(\d{1,2})\.(\d{4})|(\d{4})-(\d\d)-(\d\d))?)"
                                    R"((?:(?:\s+|t|^)(\d{1,2}):(\d\d)(?::(\d\d))?)?\s*$)");
    std::smatch m;
    const std::string lower = Lower(text);
    if (!std::regex_match(lower, m, pattern) || (!m[1].matched && !m[2].matched && !m[5].matched && !m[8].matched))
        return std::nullopt;
    GoToTarget target;
    const TDateTime midnight = std::floor(today);
    if (m[1].matched) {
        const std::string word = m[1];
        if (!OneOf(word, TodayWords) && !OneOf(word, YesterdayWords))
            return std::nullopt;
        target.Day = OneOf(word, YesterdayWords) ? midnight - 1 : midnight;
    } else if (m[2].matched || m[5].matched) {
        const bool dotted = m[2].matched;
        const auto day = DayOf(std::stoi(dotted ? m[4] : m[5]), std::stoi(dotted ? m[3] : m[6]),
                               std::stoi(dotted ? m[2] : m[7]));
        if (!day)
            return std::nullopt;
        target.Day = *day;
    } else {
        target.Day = midnight;
    }
    if (m[8].matched) {
        const int h = std::stoi(m[8]), mi = std::stoi(m[9]), s = m[10].matched ? std::stoi(m[10]) : 0;
        if (h > 23 || mi > 59 || s > 59)
            return std::nullopt;
        target.Seconds = h * 3600 + mi * 60 + s;
    }
    return target;
}

std::string GoToPath(const GoToTarget& target)
{
    std::string path = "/day/" + IsoDateText(target.Day);
    if (target.Seconds) {
        char text[48];
        std::snprintf(text, sizeof text, "#t=%02d:%02d:%02d", *target.Seconds / 3600, *target.Seconds / 60 % 60,
                      *target.Seconds % 60);
        path += text;
    }
    return path;
}

} // namespace kalvo
