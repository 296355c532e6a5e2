/*
 * Turns text into numbers and numbers into text, through from_chars and to_chars or digit by
 * digit. The readers answer nullopt rather than a partial value when something is left over, out
 * of range or missing.
 */
#include "common/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kalvo {

std::optional<int> ParseDecimal(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use, so a ptr short of end means a tail,
    // such as the space in "12 ".
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDecimalNumber(std::string_view text)
{
    // from_chars takes no plus sign; a person writes one now and then.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan"; isfinite turns them away.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string DecimalText(double value, int decimals)
{
    // D104: to_chars never looks at LC_NUMERIC.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // 309 digits, a sign, a point and at most 40 decimals come to 351 characters.
    char text[400]; // the largest double in full, and the decimals
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                         std::clamp(decimals, 0, 40));
    return ec == std::errc() ? std::string(text, ptr) : std::string("nan");
}

std::optional<std::uint64_t> WholeDigits(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<int> DigitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    // Testing at first keeps the subtraction from wrapping below zero.
    if (at > text.size() || count > text.size() - at)
        return std::nullopt;
    // Nine digits fit an int whatever they are; the loop does not check for overflow, so count
    // must not go past that.
    int value = 0;
    for (const char c : text.substr(at, count)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace kalvo
