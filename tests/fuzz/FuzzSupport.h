#pragma once
// What the fuzz targets share: a private folder for the files they write.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kalvo::fuzz {

// A folder of this process's own, made once.
inline const std::string& Scratch()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/kalvo-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/";
    }();
    return folder;
}

inline std::string WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = Scratch() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace kalvo::fuzz
