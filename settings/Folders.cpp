/*
 * Finds the running executable through /proc and builds the data folder and default settings path
 * from the XDG variables, falling back to HOME and then /tmp.
 */
#include "settings/Folders.h"

#include <cstdlib>
#include <filesystem>

namespace kalvo {

std::string ExecutablePath()
{
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed link read gives a bare name, so callers still get a usable file name.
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

std::string ProgramFolder(const std::string& configFile)
{
    std::string data = HomeBased("XDG_DATA_HOME", "/.local/share") + "/KalvoRec";
    const std::filesystem::path config(configFile);
    // Compared as text after normalising, so a/./b equals a/b, but links aren't resolved.
    if (!configFile.empty() &&
        config.lexically_normal() != std::filesystem::path(DefaultConfigFile()).lexically_normal())
        data += "/" + config.stem().string();
    std::error_code ec;
    // A failure is dropped; the path is returned regardless.
    std::filesystem::create_directories(data, ec);
    return AddBackslash(data);
}

std::string DefaultConfigFile()
{
    return HomeBased("XDG_CONFIG_HOME", "/.config") + "/KalvoRec/KalvoRec.ini";
}

} // namespace kalvo
