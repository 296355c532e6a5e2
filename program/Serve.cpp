#include "archive/ArchiveServer.h"
#include "settings/Folders.h"
#include "session/ArchiveServerProcess.h"
#include "session/ConsoleLines.h"
#include "program/Runners.h"
#include "program/Serve.h"
#include "program/SignalWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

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
        if (const auto b = name.find_first_not_of(' '); b != std::string::npos)
            names.push_back(name.substr(b, name.find_last_not_of(' ') - b + 1));
    return names;
}

// D81: the recorder's figures as its pipe brings them, frame by frame; the
// latest is kept. The pipe's end is the recorder's end, and the server's.
class FiguresReader {
public:
    explicit FiguresReader(std::function<void()> ended) : ended_(std::move(ended))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~FiguresReader()
    {
        stop_ = true;
        thread_.join();
    }
    std::string Latest() const
    {
        std::lock_guard lock(mutex_);
        return latest_;
    }

private:
    void Run()
    {
        std::string pending;
        char buffer[4096];
        while (!stop_) {
            pollfd p{0, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n <= 0) {
                ended_();
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            // "KALVO-FIGURES <bytes>\n<text>"; anything else ends the reading.
            for (;;) {
                const auto eol = pending.find('\n');
                if (eol == std::string::npos)
                    break;
                const std::string head = pending.substr(0, eol);
                if (head.rfind("KALVO-FIGURES ", 0) != 0 || head.size() > 24) {
                    ended_();
                    return;
                }
                const std::size_t size = std::strtoul(head.c_str() + 14, nullptr, 10);
                if (pending.size() < eol + 1 + size)
                    break;
                {
                    std::lock_guard lock(mutex_);
                    latest_ = pending.substr(eol + 1, size);
                }
                pending.erase(0, eol + 1 + size);
            }
        }
    }

    std::function<void()> ended_;
    mutable std::mutex mutex_;
    std::string latest_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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
    std::fprintf(stderr, "kalvorec: the archive is served on http://%s%s%s:%d/\n", v6 ? "[" : "", address.Host.c_str(),
                 v6 ? "]" : "", server.Port());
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
