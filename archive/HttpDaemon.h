#pragma once
// The archive's HTTP daemon (D79, in place of D52's cpp-httplib): libmicrohttpd
// on threads of its own, with every resource a client can hold bounded, so that
// no client, slow, idle or hostile, can starve the others or hold up a stop.

#include "archive/HttpMessage.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct MHD_Daemon;
struct MHD_Connection;

namespace kalvo {

struct HttpLimits {
    // D127: at once, from all clients; so many that a few addresses at their
    // own bound leave room (the descriptor limit is raised to match).
    unsigned Connections = 1024;
    unsigned PerClient = 16;           // at once, from one address
    unsigned HeadSeconds = 15;         // for a request's head, from its first byte or the answer before
    unsigned IdleSeconds = 30;         // without a byte either way
    std::size_t HeadBytes = 32 * 1024; // a connection's memory for a request's head, so its lines too
    unsigned Threads = 4;
};

class HttpDaemon {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;
    // One line per request (never a header's value), from the daemon's threads.
    using AccessLog = std::function<void(const std::string&)>;

    HttpDaemon(Handler handler, AccessLog log, HttpLimits limits = {});
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // Port 0 takes any free port; Port() tells which.
    bool Start(const std::string& host, int port, std::string& error);
    // Within a second, whatever the clients are doing.
    void Stop();
    int Port() const { return port_; }
    // The connections it holds now (taken up, not yet closed).
    std::size_t Connections();

    // The library's callbacks; not for use.
    struct Connection {
        int Fd = -1;
        std::chrono::steady_clock::time_point Since;
        bool AwaitingHead = true;
        bool Cut = false;
    };
    void Opened(MHD_Connection* c, int fd);
    void Closed(MHD_Connection* c);
    void HeadArrived(MHD_Connection* c);
    void AnswerSent(MHD_Connection* c);
    int Answer(MHD_Connection* c, const char* url, const char* method);
    // A stream with nothing to send yet: its connection waits, off the
    // threads, until the watch wakes it; false while stopping.
    bool Park(MHD_Connection* c);

private:
    void Watch();
    // Resumes the parked connections that are suspended; true while one is still being suspended.
    bool ResumeParked();

    Handler handler_;
    AccessLog log_;
    HttpLimits limits_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::mutex mutex_;
    std::map<MHD_Connection*, Connection> connections_;
    // D126: parked connections, each true once the library has suspended it.
    std::map<MHD_Connection*, bool> parked_;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread watch_;
};

} // namespace kalvo
