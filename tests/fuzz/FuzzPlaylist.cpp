// An HLS playlist as any server may send it: every segment address made from
// it is absolute, and one written relative stays on the playlist's server.
#include "capture/PlaylistWatch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string base = "http://h:1/a/b/list.m3u8";
    for (const std::string& segment : kalvo::PlaylistWatch::Segments(base, text)) {
        // Absolute as written, another server named as "//host/...", or this server.
        const bool written = text.find(segment) != std::string::npos;
        const bool otherHost = segment.rfind("http://", 0) == 0 && text.find(segment.substr(5)) != std::string::npos;
        if (!written && !otherHost && segment.rfind("http://h:1/", 0) != 0)
            std::abort();
        if (segment.find('\n') != std::string::npos || segment.empty())
            std::abort();
    }
    return 0;
}
