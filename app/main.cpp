// kalvorec: the continuous audio logger. See --help for its faces.

#include "CommandLine.h"
#include "Folders.h"
#include "Parametrs.h"
#include "Runners.h"
#include "SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>

using namespace kalvo;

namespace {

std::string LogBasePath(const CommandLine& line, bool& ok)
{
    std::string folder = line.LogDir.empty() ? ProgramFolder() : AddBackslash(line.LogDir);
    ok = CheckFolder(folder);
    if (!ok)
        std::fprintf(stderr, "kalvorec: the log folder %s does not exist and cannot be made\n", folder.c_str());
    // The folder already ends in a separator, so the name is simply appended: "/var/log/" and
    // kalvorec give "/var/log/kalvorec". The path is built even when ok is false, so the caller
    // must test ok before using it.
    return folder + std::filesystem::path(ExecutableFileName()).stem().string();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kalvorec: %s\n%s", line.Error.c_str(), UsageText());
        return 2;
    }
    // These modes are answered before Qt starts or the settings are opened, so they work whatever
    // state the settings file is in.
    switch (line.Mode) {
    case RunMode::Help: std::fputs(UsageText(), stdout); return 0;
    case RunMode::Version: std::printf("kalvorec %s\n", KALVO_VERSION); return 0;
    case RunMode::Window:
        std::fprintf(stderr, "kalvorec: this build has no window yet; run kalvorec --headless\n%s", UsageText());
        return 2;
    default: break;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("KalvoRec");
    if (line.Mode == RunMode::ListDevices)
        return RunListDevices();

    SettingsStore store(line.ConfigFile.empty() ? DefaultConfigFile() : line.ConfigFile);
    // Runs without a window never write the settings.
    store.SetReadOnly(true);
    const std::string prefix = SettingsPrefix(ExecutableFileName());
    // The overrides must be in place before LoadParametrs runs below: it copies the values out
    // once, and a later override would not reach the context.
    for (const auto& [name, value] : line.Sets)
        store.Override(prefix + name, value);
    RunContext context{line, LoadParametrs(store, prefix, ProgramFolder()), {}};

    // Reading a log comes before the folder check, which may create a directory, so it neither
    // needs nor makes the log folder.
    if (line.Mode == RunMode::ReadLog)
        return RunReadLog(context);
    bool logFolderOk = false;
    context.LogBasePath = LogBasePath(line, logFolderOk);
    if (!logFolderOk)
        return 1;
    return line.Mode == RunMode::Replay ? RunReplay(context) : RunHeadless(context);
}
