#pragma once
// Whole decimal numbers in settings texts: the whole text must be the number.

#include <charconv>
#include <optional>
#include <string>

namespace kalvo {

inline std::optional<int> ParseDecimal(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace kalvo
