#include "archive/ArchiveServer.h"
#include "settings/Folders.h"
#include "session/RecorderSession.h"
#include "program/Runners.h"
#include "program/Serve.h"
#include "program/SignalWatch.h"

#include <QEventLoop>

#include <cstdio>
#include <filesystem>

namespace kalvo {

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
    std::fprintf(stderr, "kalvorec: the archive is served on http://%s%s%s:%d/\n", v6 ? "[" : "", address.Host.c_str(),
                 v6 ? "]" : "", server.Port());
    return 0;
}

int RunServe(const RunContext& context)
{
    ArchiveServer server(ArchiveOf(context), context.Params.HttpToken);
    server.SetStationName(context.Params.StationName);
    const std::string listen = context.Line.Listen.empty() ? context.Params.HttpListen : context.Line.Listen;
    if (const int status = StartArchiveServer(server, listen); status != 0)
        return status;
    QEventLoop loop;
    SignalWatch watch([&] { loop.quit(); });
    loop.exec();
    server.Stop();
    return 0;
}

} // namespace kalvo
