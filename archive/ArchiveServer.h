#pragma once
// The archive in a browser: a read-only HTTP server over the output folder and
// the log folder. Pages in Russian, like the window: the days, a day's timeline
// with its log, playback from a moment, clips with their evidence, and
// /metrics. Loopback only unless a token is set; with a token every request
// needs it. Only names of the recording and log patterns are ever opened.

#include "archive/ArchiveFiles.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

// D52: cpp-httplib answers range requests itself and runs on its own threads.
namespace httplib {
class Server;
}

namespace kalvo {

struct ListenAddress {
    std::string Host = "127.0.0.1";
    int Port = 8080;
};

// "ADDRESS:PORT", "[v6]:PORT" or ":PORT"; false with a reason otherwise.
bool ParseListenAddress(const std::string& text, ListenAddress& out, std::string& error);
bool IsLoopback(const std::string& host);
// Equal texts, in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

class ArchiveServer {
public:
    // recorderMetrics, when given, adds the recording's own figures to /metrics
    // (called on a server thread: it must be thread-safe).
    ArchiveServer(ArchiveFiles files, std::string token, std::function<std::string()> recorderMetrics = nullptr);
    ~ArchiveServer();
    ArchiveServer(const ArchiveServer&) = delete;
    ArchiveServer& operator=(const ArchiveServer&) = delete;

    // Binds and serves on a thread of its own; false with a reason when the
    // address is refused (not loopback without a token) or cannot be bound.
    // Port 0 takes any free port; Port() tells which.
    bool Start(const ListenAddress& address, std::string& error);
    // Whether the settings forbid serving on that address (an open one without
    // a token), with the reason; Start refuses the same.
    bool Refuses(const ListenAddress& address, std::string& error) const;
    void Stop();
    int Port() const { return port_; }
    bool HasToken() const { return !token_.empty(); }
    // D62: the station's name in page titles and metrics; before Start.
    void SetStationName(std::string name) { station_ = std::move(name); }

private:
    void Routes();

    ArchiveFiles files_;
    std::string token_;
    std::string station_;
    std::function<std::string()> recorderMetrics_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace kalvo
