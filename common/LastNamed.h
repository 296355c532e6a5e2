#pragma once
// The rule by which a stored device or line name is found again among several
// of the same name: the last one wins, as it did when the operator chose it.

#include <optional>
#include <string>

namespace kalvo {

// The last position in [first, end) whose name is wanted; none when no name is.
template <typename NameAt>
std::optional<int> LastNamed(int first, int end, const std::string& wanted, NameAt nameAt)
{
    std::optional<int> found;
    for (int i = first; i < end; ++i)
        if (nameAt(i) == wanted)
            found = i;
    return found;
}

} // namespace kalvo
