/*
 * Turns times and free text into usable file names, and interval text into a day fraction.
 * RecordingFileName formats the time, appends the extension and sends the result through
 * SafeFileName, which uses the same byte test as IsBadFileChar, so a single character and a whole
 * name are judged alike. ParseIntervalText cuts the text at its colons and leaves the digit checks
 * to ParseField. No state is kept between calls.
 */
#include "recording/FileNames.h"

namespace kalvo {
namespace {

bool IsBadByte(char c)
{
    switch (c) {
    case '*':
    case '|':
    case '\\':
    case '<':
    case '>':
    case ':':
    case '?':
    case '/':
    case '"': return true;
    default: return false;
    }
}

// Digits only, one or two of them.
std::optional<int> ParseField(const std::string& text, bool singleDigitAllowed)
{
    if (text.size() != 2 && !(singleDigitAllowed && text.size() == 1))
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool IsBadFileChar(const std::string& ch)
{
    // The refused characters are single ASCII bytes, so a longer UTF-8 character is accepted.
    return ch.size() == 1 && IsBadByte(ch[0]);
}

std::string SafeFileName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe) {
        if (IsBadByte(c))
            c = '_';
        else if (c == '`')
            c = '\'';
    }
    return safe;
}

std::string RecordingFileName(TDateTime t)
{
    return SafeFileName(FormatDateTimeText(t) + ".mp3");
}

// D4: hh:mm:ss, hours up to 99, minutes and seconds up to 59; anything else is refused.
std::optional<TDateTime> ParseIntervalText(const std::string& text)
{
    const auto first = text.find(':');
    // A missing first colon is passed on as npos, so the next test covers none, one, and more than
    // two colons.
    const auto second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos || text.find(':', second + 1) != std::string::npos)
        return std::nullopt;
    std::string hoursText = text.substr(0, first);
    // The edit mask leaves an unused first hour digit blank.
    while (!hoursText.empty() && (hoursText.front() == ' ' || hoursText.front() == '_'))
        hoursText.erase(hoursText.begin());
    const auto hours = ParseField(hoursText, true);
    const auto minutes = ParseField(text.substr(first + 1, second - first - 1), false);
    const auto seconds = ParseField(text.substr(second + 1), false);
    if (!hours || !minutes || !seconds || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    // "1:30:00" gives (3600 + 1800) / 86400 = 0.0625 of a day.
    return (*hours * 3600.0 + *minutes * 60.0 + *seconds) / 86400.0;
}

} // namespace kalvo
