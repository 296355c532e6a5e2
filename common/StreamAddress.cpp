/*
 * Works on addresses by plain, case-sensitive text search, with no URL parser.
 */
#include "common/StreamAddress.h"

#include <array>
#include <string_view>

namespace kalvo {

bool IsStreamAddress(const std::string& source)
{
    static constexpr std::array<std::string_view, 5> schemes{"http://", "https://", "srt://", "rtp://", "udp://"};
    for (const auto scheme : schemes)
        if (source.size() > scheme.size() && source.compare(0, scheme.size(), scheme) == 0)
            return true;
    return source.size() > 4 && source.compare(source.size() - 4, 4, ".sdp") == 0;
}

std::string ShownAddress(const std::string& address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string::npos)
        return address;
    const auto hostStart = scheme + 3;
    const auto pathStart = address.find_first_of("/?#", hostStart);
    const auto at = address.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at == std::string::npos || at < hostStart)
        return address;
    const auto colon = address.find(':', hostStart);
    if (colon == std::string::npos || colon > at)
        return address;
    return address.substr(0, colon + 1) + "***" + address.substr(at);
}

} // namespace kalvo
