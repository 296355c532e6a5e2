#include "archive/HttpDaemon.h"

#include "common/Translation.h"

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace kalvo {
namespace {

using Clock = std::chrono::steady_clock;

std::string AddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (address && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address && address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

MHD_Result Collect(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<std::vector<std::pair<std::string, std::string>>*>(cls)->emplace_back(key ? key : "",
                                                                                      value ? value : "");
    return MHD_YES;
}

// Percent-decoding, except of %00: a name that holds a NUL is no name of ours,
// and must not be cut at it.
size_t Unescape(void*, MHD_Connection*, char* s)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    char* out = s;
    for (const char* in = s; *in;) {
        if (in[0] == '%' && hex(in[1]) >= 0 && hex(in[2]) >= 0 && (in[1] != '0' || in[2] != '0')) {
            *out++ = static_cast<char>(hex(in[1]) * 16 + hex(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<size_t>(out - s);
}

void Notify(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code)
{
    auto* daemon = static_cast<HttpDaemon*>(cls);
    (void)socketContext;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        daemon->Opened(c, info ? info->connect_fd : -1);
    } else {
        daemon->Closed(c);
    }
}

void Completed(void* cls, MHD_Connection* c, void**, MHD_RequestTerminationCode)
{
    static_cast<HttpDaemon*>(cls)->AnswerSent(c);
}

MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*, const char*,
                  size_t* uploadSize, void** requestContext)
{
    auto* daemon = static_cast<HttpDaemon*>(cls);
    if (*requestContext == nullptr) {
        *requestContext = daemon;
        daemon->HeadArrived(c);
        // D138: nothing here takes a body. A request without one is answered at the
        // library's next call, which keeps its connection for the next request;
        // one with a body is answered now, unread, and its connection closed.
        if (!MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
            !MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING))
            return MHD_YES;
    }
    *uploadSize = 0;
    return daemon->Answer(c, url, method) ? MHD_YES : MHD_NO;
}

// D127: the number of connections the process's descriptors allow, the limit
// raised as far as the system lets it; some are kept for files and logs.
unsigned ConnectionsWithinDescriptors(unsigned wanted)
{
    constexpr rlim_t Kept = 128;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    const rlim_t needed = wanted + Kept;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return wanted;
    return static_cast<unsigned>(std::max<rlim_t>(limit.rlim_cur, 2 * Kept) - Kept);
}

// A query's value that may be a secret (a token, a key, a password) never
// reaches the access log, whoever put it in the address.
bool SecretName(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"token", "key", "pass", "secret", "auth", "sig"})
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

// What a client sent, as a log line can hold it: no line breaks, no quotes.
std::string Printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Body {
    std::shared_ptr<ByteSource> Source;
    HttpDaemon* Daemon = nullptr;
    MHD_Connection* Connection = nullptr;
};

ssize_t ReadBody(void* cls, uint64_t offset, char* into, size_t n)
{
    auto* body = static_cast<Body*>(cls);
    const long long got = body->Source->Read(offset, into, n);
    // D101: a stream waiting for more is parked, not polled: no thread spins on it.
    if (got == ByteSource::NothingYet)
        return body->Daemon->Park(body->Connection) ? 0 : MHD_CONTENT_READER_END_OF_STREAM;
    if (got < 0)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (got == 0)
        return MHD_CONTENT_READER_END_OF_STREAM;
    return static_cast<ssize_t>(got);
}

void FreeBody(void* cls)
{
    delete static_cast<Body*>(cls);
}

} // namespace

HttpDaemon::HttpDaemon(Handler handler, AccessLog log, HttpLimits limits)
    : handler_(std::move(handler)), log_(std::move(log)), limits_(limits)
{
}

HttpDaemon::~HttpDaemon()
{
    Stop();
}

bool HttpDaemon::Start(const std::string& host, int port, std::string& error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host == "localhost" ? "127.0.0.1" : host.c_str(), service.c_str(), &hints, &found) != 0 ||
        !found) {
        error = Fill(TrEn("HttpDaemon", "cannot listen on %1: no such address"), {host});
        return false;
    }
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    const bool v6 = found->ai_family == AF_INET6;
    ::freeaddrinfo(found);

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME;
    if (v6)
        flags |= MHD_USE_IPv6;
    daemon_ = MHD_start_daemon(flags, static_cast<uint16_t>(port), nullptr, nullptr, &Access, this,
                               MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE,
                               limits_.Threads, MHD_OPTION_CONNECTION_LIMIT,
                               ConnectionsWithinDescriptors(limits_.Connections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                               limits_.PerClient, MHD_OPTION_CONNECTION_TIMEOUT, limits_.IdleSeconds,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.HeadBytes, MHD_OPTION_STRICT_FOR_CLIENT, 1,
                               MHD_OPTION_UNESCAPE_CALLBACK, &Unescape, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &Notify,
                               this, MHD_OPTION_NOTIFY_COMPLETED, &Completed, this, MHD_OPTION_END);
    if (!daemon_) {
        error = Fill(TrEn("HttpDaemon", "cannot listen on %1:%2: %3"),
                     {host, std::to_string(port), std::strerror(errno)});
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : port;
    stopping_ = false;
    watch_ = std::thread([this] { Watch(); });
    return true;
}

void HttpDaemon::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watch_.joinable())
        watch_.join();
    // The library stops only with every connection resumed; a parked stream then
    // ends. One still being suspended is resumed once it is.
    for (int i = 0; ResumeParked() && i < 2000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (daemon_) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

void HttpDaemon::Opened(MHD_Connection* c, int fd)
{
    std::lock_guard lock(mutex_);
    connections_[c] = Connection{fd, Clock::now(), true, false};
}

std::size_t HttpDaemon::Connections()
{
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void HttpDaemon::Closed(MHD_Connection* c)
{
    // Before the library closes the socket: the watch never shuts a socket
    // that has become another connection's.
    std::lock_guard lock(mutex_);
    connections_.erase(c);
    parked_.erase(c);
}

bool HttpDaemon::Park(MHD_Connection* c)
{
    // The library is called with no lock of ours held: its threads call Closed
    // with theirs. D126: the connection may be resumed only once it is
    // suspended, which the library leaves undefined otherwise.
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        parked_[c] = false;
    }
    MHD_suspend_connection(c);
    std::lock_guard lock(mutex_);
    parked_[c] = true;
    return true;
}

bool HttpDaemon::ResumeParked()
{
    // A parked connection stays as it is until it is resumed: none closes meanwhile.
    std::vector<MHD_Connection*> suspended;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->second) {
                suspended.push_back(it->first);
                it = parked_.erase(it);
            } else {
                more = true; // still being suspended: the next look resumes it
                ++it;
            }
        }
    }
    for (MHD_Connection* c : suspended)
        MHD_resume_connection(c);
    return more;
}

void HttpDaemon::HeadArrived(MHD_Connection* c)
{
    std::lock_guard lock(mutex_);
    if (auto it = connections_.find(c); it != connections_.end())
        it->second.AwaitingHead = false;
}

void HttpDaemon::AnswerSent(MHD_Connection* c)
{
    std::lock_guard lock(mutex_);
    if (auto it = connections_.find(c); it != connections_.end()) {
        it->second.AwaitingHead = true;
        it->second.Since = Clock::now();
    }
}

void HttpDaemon::Watch()
{
    // A client that sends its request's head a byte at a time keeps the idle
    // time from running out; the head's own time bound ends it.
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Parked streams look again for more a tenth of a second later.
        wake_.wait_for(lock, std::chrono::milliseconds(parked_.empty() ? 250 : 100));
        if (!parked_.empty() && !stopping_) {
            lock.unlock();
            ResumeParked();
            lock.lock();
        }
        const auto now = Clock::now();
        for (auto& [c, connection] : connections_)
            if (connection.AwaitingHead && !connection.Cut && connection.Fd >= 0 &&
                now - connection.Since > std::chrono::seconds(limits_.HeadSeconds)) {
                ::shutdown(connection.Fd, SHUT_RDWR);
                connection.Cut = true;
            }
    }
}

int HttpDaemon::Answer(MHD_Connection* c, const char* url, const char* method)
{
    HttpRequest request;
    request.Method = method ? method : "";
    request.Path = url ? url : "";
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &Collect, &request.Query);
    MHD_get_connection_values(c, MHD_HEADER_KIND, &Collect, &request.Headers);
    const MHD_ConnectionInfo* peer = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    request.Client = AddressText(peer ? peer->client_addr : nullptr);

    HttpAnswer answer;
    try {
        answer = handler_(request);
    } catch (const std::exception& e) {
        answer = TextAnswer(500, std::string("the archive failed: ") + e.what() + "\n", "text/plain; charset=utf-8");
    }
    if (!answer.Body)
        answer.Body = TextSource({});
    const std::uint64_t size = answer.Body->Size();
    MHD_Response* response = nullptr;
    if (const std::string* text = answer.Body->InMemory()) {
        // D79: a page goes out in one write with its header.
        response = MHD_create_response_from_buffer(text->size(), const_cast<char*>(text->data()),
                                                   MHD_RESPMEM_MUST_COPY);
    } else {
        auto* body = new Body{answer.Body, this, c};
        response = MHD_create_response_from_callback(size == ByteSource::UnknownSize ? MHD_SIZE_UNKNOWN : size,
                                                     64 * 1024, &ReadBody, body, &FreeBody);
        if (!response)
            delete body;
    }
    if (!response)
        return 0;
    for (const auto& [name, value] : answer.Headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(answer.Status), response);
    MHD_destroy_response(response);
    if (log_) {
        // The path and the query only, never a header: a token travels in one.
        // D127: a token put into the query by mistake is not written either.
        std::string target = request.Path;
        for (std::size_t i = 0; i < request.Query.size(); ++i) {
            const auto& [name, value] = request.Query[i];
            target += (i ? "&" : "?") + name + "=" + (SecretName(name) ? std::string("(hidden)") : value);
        }
        log_(request.Client + " \"" + Printable(request.Method + " " + target) + "\" " + std::to_string(answer.Status) +
             " " + std::to_string(request.Method == "HEAD" ? 0 : size));
    }
    return queued == MHD_YES;
}

} // namespace kalvo
