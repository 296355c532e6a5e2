#include "archive/ArchiveServer.h"
#include "common/Translation.h"
#include "common/Trimmed.h"
#include "settings/Folders.h"
#include "settings/Parametrs.h"
#include "settings/SettingsStore.h"
#include "session/ArchiveServerProcess.h"
#include "session/ConsoleLines.h"
#include "program/Runners.h"
#include "program/Serve.h"
#include "program/FiguresReader.h"
#include "program/SignalWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace kalvo {
namespace {

// The recorder's token, handed to the server it runs.
constexpr const char* TokenVariable = "KALVO_HTTP_TOKEN";

std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string name;
    std::istringstream in(text);
    while (std::getline(in, name, ','))
        if (!Trimmed(name).empty())
            names.push_back(Trimmed(name));
    return names;
}

// D103: a station's key in its pages' paths: its settings file's name, in
// letters, digits, '-' and '_' only.
std::string StationKey(const std::string& configFile)
{
    std::string key;
    for (char c : std::filesystem::path(configFile).stem().string())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            key += c;
    return key.empty() ? std::string("station") : key;
}

// The stations --station names, each found where a recorder with its settings
// puts its recordings and logs; false with the reason said for one that is not there.
bool AddStations(ArchiveServer& server, const RunContext& context)
{
    if (context.Line.Stations.empty())
        return true;
    std::vector<std::string> keys{StationKey(context.ConfigFile)};
    server.SetStationKey(keys.front());
    if (context.Params.StationName.empty())
        server.SetStationName(keys.front());
    const std::string stem = std::filesystem::path(ExecutableFileName()).stem().string();
    for (const std::string& file : context.Line.Stations) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "kalvorec: %s\n",
                         Fill(TrEn("Serve", "the station's settings file %1 is not there"), {file}).c_str());
            return false;
        }
        SettingsStore store(file);
        store.SetReadOnly(true);
        const std::string folder = ProgramFolder(file);
        const std::string prefix = SettingsPrefix(ExecutableFileName());
        // D37, D63: what a station's file holds that is ignored or cannot be read, said as for --config.
        for (const std::string& said :
             {IgnoredSettingsText(store, ExecutableFileName()), RepeatedSettingsText(store, ExecutableFileName()),
              UnreadableSettingsText(store, prefix)})
            if (!said.empty())
                std::fprintf(stderr, "kalvorec: %s: %s\n", file.c_str(), said.c_str());
        const Parametrs params = LoadParametrs(store, prefix, folder);
        // Two settings files of one name in different folders still get keys of their own.
        std::string key = StationKey(file);
        for (int n = 2; std::find(keys.begin(), keys.end(), key) != keys.end(); ++n)
            key = StationKey(file) + "-" + std::to_string(n);
        keys.push_back(key);
        server.AddStation(key, params.StationName.empty() ? key : params.StationName,
                          ArchiveFiles(AddBackslash(params.PathWav), folder, stem, LogKeysFrom(params)));
    }
    return true;
}

} // namespace

ArchiveFiles ArchiveOf(const RunContext& context)
{
    const std::filesystem::path base(context.LogBasePath);
    return ArchiveFiles(AddBackslash(context.Params.PathWav), AddBackslash(base.parent_path().string()),
                        base.filename().string(), LogKeysFrom(context.Params));
}

int StartArchiveServer(ArchiveServer& server, const std::string& listen)
{
    ListenAddress address;
    std::string error;
    if (!listen.empty() && !ParseListenAddress(listen, address, error)) {
        std::fprintf(stderr, "kalvorec: %s\n", error.c_str());
        return ExitConfig;
    }
    // D53: a refusal by the settings, which a restart would only repeat.
    if (server.Refuses(address, error)) {
        std::fprintf(stderr, "kalvorec: %s\n", error.c_str());
        return ExitConfig;
    }
    if (!server.Start(address, error)) {
        std::fprintf(stderr, "kalvorec: %s\n", error.c_str());
        return 1;
    }
    const bool v6 = address.Host.find(':') != std::string::npos;
    const std::string url = std::string("http://") + (v6 ? "[" : "") + address.Host + (v6 ? "]" : "") + ":" +
                            std::to_string(server.Port()) + "/";
    std::fprintf(stderr, "kalvorec: %s\n", Fill(TrEn("Serve", "the archive is served on %1"), {url}).c_str());
    return 0;
}

void ServeArchiveBeside(const RunContext& context, StationListeners& station)
{
    if (context.Params.HttpListen.empty())
        return;
    std::vector<std::string> args{"--serve",   "--figures-on-stdin",
                                  "--listen",  context.Params.HttpListen,
                                  "--config",  context.ConfigFile,
                                  "--log-dir", std::filesystem::path(context.LogBasePath).parent_path().string()};
    // The token goes in the environment, which only its user can read, never on the command line.
    for (const auto& [name, value] : context.Line.Sets) {
        if (name == "HttpToken")
            continue;
        args.push_back("--set");
        args.push_back(name + "=" + value);
    }
    station.ServeArchive(QCoreApplication::applicationFilePath().toStdString(), std::move(args),
                         {std::string(TokenVariable) + "=" + context.Params.HttpToken});
}

int RunServe(const RunContext& context)
{
    QEventLoop loop;
    std::unique_ptr<FiguresReader> figures;
    if (context.Line.FiguresOnStdin) {
        // Should the recorder die without closing the pipe, the server goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        figures = std::make_unique<FiguresReader>([&loop] {
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
    }
    std::string token = context.Params.HttpToken;
    if (const char* given = std::getenv(TokenVariable); given && context.Line.FiguresOnStdin) {
        token = given;
        ::unsetenv(TokenVariable);
    }
    ArchiveServer server(ArchiveOf(context), token,
                         figures ? std::function<std::string()>([&figures] { return figures->Latest(); })
                                 : std::function<std::string()>());
    server.SetStationName(context.Params.StationName);
    server.SetHostNames(SplitNames(context.Params.HttpHostNames));
    if (!AddStations(server, context))
        return ExitConfig;
    // D123: the archive's own key signs the evidence; made at its first start.
    const std::string keyPath = EvidenceKeyPathFor(context.LogBasePath);
    std::string keyError;
    const auto key = EvidenceKey::LoadOrCreate(keyPath, keyError);
    if (!key)
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("Serve", "the evidence key %1 cannot be used (%2): the evidence goes unsigned"),
                          {keyPath, keyError})
                         .c_str());
    server.SetEvidenceKey(key);
    // D80: one line per request, on standard error (the journal under systemd).
    server.SetAccessLog([](const std::string& line) { std::fprintf(stderr, "kalvorec: archive: %s\n", line.c_str()); });
    const std::string listen = context.Line.Listen.empty() ? context.Params.HttpListen : context.Line.Listen;
    if (const int status = StartArchiveServer(server, listen); status != 0)
        return status;
    SignalWatch watch([&] { loop.quit(); });
    loop.exec();
    server.Stop();
    return 0;
}

} // namespace kalvo
