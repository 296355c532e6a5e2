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
    // D129: a day without its year (the latest such day up to today) and a
    // time with its milliseconds are read too.
    static const std::regex pattern(R"(^\s*(?:([^\d\s.:-]+)|(\d{1,2})\.(\d{1,2})(?:\.(\d{4}))?|(\d{4})-(\d\d)-(\d\d))?)"
                                    R"((?:(?:\s+|t|^)(\d{1,2}):(\d\d)(?::(\d\d)(?:[.,](\d{1,3}))?)?)?\s*$)");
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
    } else if (m[2].matched) {
        const int d = std::stoi(m[2]), mo = std::stoi(m[3]);
        int year = DecodeDateTime(today).Year;
        if (m[4].matched)
            year = std::stoi(m[4]);
        else if (const auto thisYear = DayOf(year, mo, d); thisYear && *thisYear > midnight)
            --year; // not yet this year: last year's
        const auto day = DayOf(year, mo, d);
        if (!day)
            return std::nullopt;
        target.Day = *day;
    } else if (m[5].matched) {
        const auto day = DayOf(std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7]));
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
        if (m[11].matched)
            target.Millis = std::stoi((m[11].str() + "00").substr(0, 3));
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
        if (target.Millis) {
            std::snprintf(text, sizeof text, ".%03d", target.Millis);
            path += text;
        }
    }
    return path;
}

} // namespace kalvo
