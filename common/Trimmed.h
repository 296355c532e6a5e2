#pragma once
// A text without the blanks at its ends, as settings and header values are read.

#include <string>

namespace kalvo {

inline std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace kalvo
