// kalvorec: the continuous audio logger. See --help for its faces.

#include "common/Translation.h"
#include "program/CommandLine.h"
#include "settings/Folders.h"
#include "program/InstanceLock.h"
#include "settings/Parametrs.h"
#include "program/RunWindow.h"
#include "program/Runners.h"
#include "settings/SettingsStore.h"
#include "session/ConsoleLines.h"

#include "window/SettingsFileQuestion.h"

#include <QApplication>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace kalvo;

namespace {

std::string LogBasePath(const CommandLine& line, const std::string& configFile, bool& ok)
{
    // D66: the same folder for --serve as for the recorder with the same settings.
    std::string folder = line.LogDir.empty() ? ProgramFolder(configFile) : AddBackslash(line.LogDir);
    ok = CheckFolder(folder);
    if (!ok)
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("main", "the log folder %1 does not exist and cannot be made"), {folder}).c_str());
    return folder + std::filesystem::path(ExecutableFileName()).stem().string();
}

bool HasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return true;
    // A platform named outright (offscreen, vnc, ...) needs no display server;
    // the X11 and Wayland ones do.
    const std::string platform = set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    return !platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    // D28: a journal reader that goes away must not end the recording.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv, argv + argc);
    // The application first, with the locale's words (D95), so that even a
    // usage error speaks the user's language; the first reading only tells
    // whether it is the window's.
    const CommandLine first = ParseCommandLine(args);
    const bool window = first.Error.empty() && first.Mode == RunMode::Window && HasDisplay();
    std::unique_ptr<QCoreApplication> app;
    if (window)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName("KalvoRec");
    if (!LoadTranslations(*app, ProgramLanguage()))
        std::fprintf(stderr, "kalvorec: the program's %s texts are missing from this build\n",
                     ProgramLanguage().c_str());

    const CommandLine line = ParseCommandLine(args);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kalvorec: %s\n%s", line.Error.c_str(), UsageText().c_str());
        return 2;
    }
    switch (line.Mode) {
    case RunMode::Help: std::fputs(UsageText().c_str(), stdout); return 0;
    case RunMode::Version: std::printf("kalvorec %s\n", KALVO_VERSION); return 0;
    default: break;
    }
    if (line.Mode == RunMode::Window && !window) {
        std::fprintf(stderr, "kalvorec: %s\n",
                     TrEn("main", "no display to open the window on ($DISPLAY and $WAYLAND_DISPLAY are unset); "
                                  "run kalvorec --headless to record without one")
                         .c_str());
        return 2;
    }
    if (line.Mode == RunMode::ListDevices)
        return RunListDevices();

    const std::string configFile = line.ConfigFile.empty() ? DefaultConfigFile() : line.ConfigFile;
    // D65: a folder aborted the start, a FIFO or a device hung it; a file not there yet is the defaults.
    if (struct stat st{}; ::stat(configFile.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const std::string kind = S_ISDIR(st.st_mode)                          ? TrEn("main", "a folder")
                                 : S_ISFIFO(st.st_mode)                       ? TrEn("main", "a FIFO")
                                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? TrEn("main", "a device")
                                                                              : TrEn("main", "not a file");
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("main", "the settings file %1 is not a regular file (%2); give a file with --config"),
                          {configFile, kind})
                         .c_str());
        return ExitConfig;
    }
    // D111: a file named on the command line must be there: a mistyped name
    // recorded with the defaults, unsaid, and made the folders for its lock.
    if (struct stat st{}; !line.ConfigFile.empty() && ::stat(configFile.c_str(), &st) != 0) {
        const int missing = errno;
        // The window names the file and offers to make it; the other modes refuse.
        std::string error;
        if (!window || OfferToCreateSettingsFile(configFile, error) != SettingsFileAnswer::Created) {
            std::fprintf(stderr, "kalvorec: %s\n",
                         Fill(TrEn("main", "the settings file %1 is not there (%2); an empty file holds the defaults"),
                              {configFile, std::strerror(missing)})
                             .c_str());
            return ExitConfig;
        }
    }
    // Two recorders on one settings file would write the same day's log and
    // fight over the mixer.
    InstanceLock lock;
    if (window || line.Mode == RunMode::Headless) {
        std::string error;
        if (!lock.Acquire(configFile, error)) {
            std::fprintf(stderr, "kalvorec: %s\n", error.c_str());
            return 1;
        }
    }

    SettingsStore store(configFile);
    // Only the window writes the settings, as the operator changes them.
    store.SetReadOnly(!window);
    const std::string prefix = SettingsPrefix(ExecutableFileName());
    // D37: said once.
    if (const std::string ignored = IgnoredSettingsText(store, ExecutableFileName()); !ignored.empty())
        std::fprintf(stderr, "kalvorec: %s\n", ignored.c_str());
    if (const std::string repeated = RepeatedSettingsText(store, ExecutableFileName()); !repeated.empty())
        std::fprintf(stderr, "kalvorec: %s\n", repeated.c_str());
    const Parametrs stored = LoadParametrs(store, prefix, ProgramFolder(configFile));
    for (const auto& [name, value] : line.Sets) {
        store.Override(prefix + name, value);
        // D38: an empty output folder falls back to the program's, and says so.
        if (name == "PathWav" && value.empty())
            std::fprintf(
                stderr, "kalvorec: %s\n",
                Fill(TrEn("main", "PathWav is empty; recordings go to %1"), {ProgramFolder(configFile)}).c_str());
    }
    // D63: said once, with the --set values.
    if (const std::string unreadable = UnreadableSettingsText(store, prefix); !unreadable.empty())
        std::fprintf(stderr, "kalvorec: %s\n", unreadable.c_str());
    RunContext context{line, LoadParametrs(store, prefix, ProgramFolder(configFile)), {}, configFile};
    // D111: a deletion count from the command line that deletes more than the
    // stored one is said before any pass runs with it.
    if (context.Params.ChkDelRotation && context.Params.CountDelRotation < stored.CountDelRotation)
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("main", "CountDelRotation=%1 from the command line deletes the recordings %1 days old "
                                       "and older; the settings file keeps %2 days"),
                          {std::to_string(context.Params.CountDelRotation), std::to_string(stored.CountDelRotation)})
                         .c_str());

    if (line.Mode == RunMode::ReadLog)
        return RunReadLog(context);
    if (line.Mode == RunMode::ReadLevels)
        return RunReadLevels(context);
    bool logFolderOk = false;
    context.LogBasePath = LogBasePath(line, configFile, logFolderOk);
    if (!logFolderOk)
        return 1;
    if (window)
        return RunWindow(context, store, prefix, ProgramFolder(configFile));
    if (line.Mode == RunMode::Serve)
        return RunServe(context);
    if (line.Mode == RunMode::Verify)
        return RunVerify(context);
    if (line.Mode == RunMode::EvidenceKey)
        return RunEvidenceKey(context);
    const int status = line.Mode == RunMode::Replay ? RunReplay(context) : RunHeadless(context);
    // D76: the journal's last lines out, unless its reader has stopped reading.
    DrainJournal();
    return status;
}
