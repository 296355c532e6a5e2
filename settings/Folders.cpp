#include "settings/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kalvo {

std::string ExecutablePath()
{
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kalvorec") : p.string();
}

std::string ExecutableFileName()
{
    return std::filesystem::path(ExecutablePath()).filename().string();
}

namespace {

std::string HomeBased(const char* xdgVariable, const char* fallbackUnderHome)
{
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + fallbackUnderHome;
}

} // namespace

std::string ProgramFolder()
{
    const std::string exeFolder = std::filesystem::path(ExecutablePath()).parent_path().string();
    if (!exeFolder.empty() && ::access(exeFolder.c_str(), W_OK) == 0)
        return AddBackslash(exeFolder);
    const std::string data = HomeBased("XDG_DATA_HOME", "/.local/share") + "/KalvoRec";
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    return AddBackslash(data);
}

std::string DefaultConfigFile()
{
    return HomeBased("XDG_CONFIG_HOME", "/.config") + "/KalvoRec/KalvoRec.ini";
}

} // namespace kalvo
