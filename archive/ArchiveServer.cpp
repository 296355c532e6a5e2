#include "archive/ArchiveServer.h"

#include "common/DateTime.h"

#include "archive/ArchivePages.h"
#include "archive/Clip.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <httplib.h>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

// "2026-12-13" as a day; nothing for anything else.
std::optional<TDateTime> ParseDay(const std::string& text)
{
    static const std::regex pattern(R"((\d{4})-(\d\d)-(\d\d))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern))
        return std::nullopt;
    return DayOf(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
}

// "2026-12-13T14:05:00" as a moment, or to the millisecond: "...T14:05:00.250".
// D61: an offset from UTC may follow ("+01:00", "Z") and tells autumn's two
// 02:00 hours apart; without one a wall time is its first instant.
std::optional<ClockReading> ParseMoment(const std::string& text)
{
    static const std::regex pattern(
        R"((\d{4}-\d\d-\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{1,3}))?(Z|[-+ ](\d\d):?(\d\d))?)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern))
        return std::nullopt;
    const auto day = ParseDay(m[1]);
    const int h = std::stoi(m[2]), mi = std::stoi(m[3]), s = std::stoi(m[4]);
    if (!day || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    int ms = 0;
    if (m[5].matched) {
        std::string digits = m[5];
        digits.resize(3, '0'); // ".5" is 500 ms
        ms = std::stoi(digits);
    }
    const TDateTime local = FromMs(ToMs(*day) + ((h * 60 + mi) * 60 + s) * 1000 + ms);
    if (!m[6].matched)
        return FirstReadingOf(local);
    if (m[6] == "Z")
        return ClockReading{local, 0};
    const int oh = std::stoi(m[7]), om = std::stoi(m[8]);
    if (oh > 23 || om > 59)
        return std::nullopt;
    // A "+" that a query decoded as a space is still a "+".
    const int sign = m[6].str()[0] == '-' ? -1 : 1;
    return ClockReading{local, sign * (oh * 3600 + om * 60)};
}

void Refuse(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Serves bytes [begin, end) of an open file; the library answers range requests.
void ServeFile(httplib::Response& res, int fd, std::uint64_t size, const char* type)
{
    auto shared = std::make_shared<int>(fd);
    res.set_header("Accept-Ranges", "bytes");
    res.set_content_provider(
        size, type,
        [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<std::size_t>(length, 1 << 16));
            const ssize_t n = ::pread(*shared, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (n <= 0)
                return false;
            return sink.write(buffer.data(), static_cast<std::size_t>(n));
        },
        [shared](bool) { ::close(*shared); });
}

std::string Sha256Of(const ClipPlan& plan)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(plan.Head.data(), static_cast<qsizetype>(plan.Head.size()))); // D60: the tag too
    std::vector<char> buffer(1 << 16);
    for (const ClipPiece& piece : plan.Pieces) {
        const int fd = ::open(piece.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return {};
        for (std::uint64_t at = piece.Begin; at < piece.End;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), piece.End - at));
            const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
            if (n <= 0) {
                ::close(fd);
                return {};
            }
            hash.addData(QByteArrayView(buffer.data(), n));
            at += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
    }
    return hash.result().toHex().toStdString();
}

} // namespace

bool ParseListenAddress(const std::string& text, ListenAddress& out, std::string& error)
{
    static const std::regex pattern(R"((?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9.\-]*)):(\d{1,5}))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        error = "the address " + text + " is not ADDRESS:PORT";
        return false;
    }
    const int port = std::stoi(m[3]);
    if (port < 1 || port > 65535) {
        error = "the port of " + text + " is not 1 to 65535";
        return false;
    }
    out.Host = m[1].matched ? m[1].str() : (m[2].length() ? m[2].str() : std::string("127.0.0.1"));
    out.Port = port;
    return true;
}

bool IsLoopback(const std::string& host)
{
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool SameSecret(const std::string& a, const std::string& b)
{
    // Every byte of the longer text is looked at, whatever matched before.
    const std::size_t n = std::max(a.size(), b.size());
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

ArchiveServer::ArchiveServer(ArchiveFiles files, std::string token, std::function<std::string()> recorderMetrics)
    : files_(std::move(files)),
      token_(std::move(token)),
      recorderMetrics_(std::move(recorderMetrics)),
      server_(std::make_unique<httplib::Server>()) // D52
{
    Routes();
}

ArchiveServer::~ArchiveServer()
{
    Stop();
}

bool ArchiveServer::Refuses(const ListenAddress& address, std::string& error) const
{
    // D53: an open address only with a token.
    if (IsLoopback(address.Host) || !token_.empty())
        return false;
    error = "the archive is served on " + address.Host + " only with a token: set HttpToken, or listen on 127.0.0.1";
    return true;
}

bool ArchiveServer::Start(const ListenAddress& address, std::string& error)
{
    if (Refuses(address, error))
        return false;
    port_ = address.Port;
    if (address.Port == 0)
        port_ = server_->bind_to_any_port(address.Host.c_str()); // tests: any free port
    if (port_ <= 0 || (address.Port != 0 && !server_->bind_to_port(address.Host.c_str(), address.Port))) {
        error = "cannot listen on " + address.Host + ":" + std::to_string(address.Port);
        return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void ArchiveServer::Stop()
{
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void ArchiveServer::Routes()
{
    httplib::Server& s = *server_;
    // D53: read only, bounded, and with a token when one is set.
    s.set_payload_max_length(4096); // nothing here takes a body
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" && req.method != "HEAD") {
            Refuse(res, 405, "read only");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (token_.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string auth = req.get_header_value("Authorization");
        std::string given;
        if (auth.rfind("Bearer ", 0) == 0) {
            given = auth.substr(7);
        } else if (auth.rfind("Basic ", 0) == 0) {
            const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)));
            const auto colon = pair.indexOf(':');
            if (colon >= 0)
                given = pair.mid(colon + 1).toStdString();
        }
        if (!given.empty() && SameSecret(given, token_))
            return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("WWW-Authenticate", "Basic realm=\"KalvoRec\"");
        Refuse(res, 401, "a token is needed");
        return httplib::Server::HandlerResponse::Handled;
    });

    s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(DaysPage(files_.Days(), station_), "text/html; charset=utf-8");
    });
    s.Get(R"(/day/([0-9-]{10}))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto day = ParseDay(req.matches[1]);
        if (!day)
            return Refuse(res, 404, "no such day");
        res.set_content(DayPage(*day, files_.RecordingsOf(*day), files_.LogOf(*day), station_),
                        "text/html; charset=utf-8");
    });
    s.Get(R"(/audio/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        // D53: only a name of the recording pattern, looked up in the output folder.
        const std::string name = req.matches[1];
        if (!RecordingStart(name))
            return Refuse(res, 404, "no such recording");
        const std::string path = files_.OutputFolder() + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            return Refuse(res, 404, "no such recording");
        }
        ServeFile(res, fd, static_cast<std::uint64_t>(st.st_size), "audio/mpeg");
    });
    // The clip a request asks for; nothing, with the refusal answered, when it is no sane span.
    auto requested = [this](const httplib::Request& req, httplib::Response& res, ClockReading& from,
                            ClockReading& to) -> std::optional<ClipPlan> {
        const auto f = ParseMoment(req.get_param_value("from"));
        const auto t = ParseMoment(req.get_param_value("to"));
        if (!f || !t) {
            Refuse(res, 400, "from and to are needed as yyyy-mm-ddThh:mm:ss");
            return std::nullopt;
        }
        from = *f;
        to = *t;
        std::string error;
        ClipPlan plan = PlanClip(files_, from, to, error);
        if (plan.Pieces.empty()) {
            const std::int64_t length = to.UniversalMs() - from.UniversalMs();
            Refuse(res, length > ClipLimitMs ? 413 : (length > 0 ? 404 : 400), error);
            return std::nullopt;
        }
        return plan;
    };
    s.Get("/clip", [requested](const httplib::Request& req, httplib::Response& res) {
        ClockReading from, to;
        auto plan = requested(req, res, from, to);
        if (!plan)
            return;
        res.set_header("Content-Disposition", "attachment; filename=\"" + plan->FileName + "\"");
        // Each piece's file opened once for the whole answer, closed with it.
        struct OpenClip {
            ClipPlan Plan;
            std::vector<int> Fds;
            ~OpenClip()
            {
                for (int fd : Fds)
                    ::close(fd);
            }
        };
        auto clip = std::make_shared<OpenClip>();
        clip->Plan = std::move(*plan);
        for (const ClipPiece& piece : clip->Plan.Pieces) {
            const int fd = ::open(piece.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                return Refuse(res, 404, "a recording of the span is gone");
            clip->Fds.push_back(fd);
        }
        res.set_content_provider(
            clip->Plan.Bytes, "audio/mpeg", [clip](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The head, then the pieces one after another; offset counts across them.
                const std::string& head = clip->Plan.Head;
                if (offset < head.size())
                    return sink.write(head.data() + offset, std::min(length, head.size() - offset));
                std::uint64_t skip = offset - head.size();
                for (std::size_t i = 0; i < clip->Plan.Pieces.size(); ++i) {
                    const ClipPiece& piece = clip->Plan.Pieces[i];
                    const std::uint64_t size = piece.End - piece.Begin;
                    if (skip >= size) {
                        skip -= size;
                        continue;
                    }
                    std::vector<char> buffer(
                        static_cast<std::size_t>(std::min<std::uint64_t>({size - skip, length, 1 << 16})));
                    const ssize_t n = ::pread(clip->Fds[i], buffer.data(), buffer.size(),
                                              static_cast<off_t>(piece.Begin + skip));
                    return n > 0 && sink.write(buffer.data(), static_cast<std::size_t>(n));
                }
                return false;
            });
    });
    s.Get("/clip.txt", [this, requested](const httplib::Request& req, httplib::Response& res) {
        ClockReading from, to;
        const auto plan = requested(req, res, from, to);
        if (!plan)
            return;
        std::vector<LogEntry> lines;
        const std::int64_t begin = from.UniversalMs(), end = to.UniversalMs();
        for (std::int64_t day = ToMs(from.Local) / WholeMsPerDay * WholeMsPerDay; day <= ToMs(to.Local);
             day += WholeMsPerDay)
            for (auto& e : files_.LogOf(FromMs(day)))
                if (e.Time.UniversalMs() >= begin && e.Time.UniversalMs() <= end)
                    lines.push_back(std::move(e));
        res.set_header("Content-Disposition",
                       "attachment; filename=\"" + plan->FileName.substr(0, plan->FileName.size() - 4) + ".txt\"");
        res.set_content(ClipEvidence(*plan, lines, Sha256Of(*plan)), "text/plain; charset=utf-8");
    });
    s.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        std::string text = recorderMetrics_ ? recorderMetrics_() : ArchiveMetrics(files_, station_);
        res.set_content(text, "text/plain; version=0.0.4; charset=utf-8");
    });
}

} // namespace kalvo
