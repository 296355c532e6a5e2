#include "archive/ArchiveServer.h"

#include "common/Decimal.h"
#include "common/FileDescriptor.h"
#include "common/Translation.h"

#include "common/DateTime.h"

#include "archive/ArchiveJson.h"
#include "archive/ArchivePages.h"
#include "archive/GoTo.h"
#include "archive/Clip.h"
#include "archive/Evidence.h"
#include "archive/Sha256.h"
#include "archive/FrameSeek.h"
#include "archive/LiveStream.h"
#include "archive/HttpRanges.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <random>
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

// "2026-12-13T14:05:00" as a moment, or to the millisecond: "...T14:05:00.250";
// an hour of one digit too ("...T9:05:00"). D61: an offset from UTC may follow
// ("+01:00", "Z") and tells autumn's two 02:00 hours apart; without one a wall
// time is its first instant.
std::optional<ClockReading> ParseMoment(const std::string& text)
{
    static const std::regex pattern(
        R"((\d{4}-\d\d-\d\d)T(\d\d?):(\d\d):(\d\d)(?:\.(\d{1,3}))?(Z|[-+ ](\d\d):?(\d\d))?)");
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

const char* const PlainText = "text/plain; charset=utf-8";
const char* const HtmlType = "text/html; charset=utf-8";

HttpAnswer Refusal(int status, const std::string& text)
{
    return TextAnswer(status, text + "\n", PlainText);
}

// A file opened for the whole answer, closed with it (D106).
class FileSource final : public ByteSource {
public:
    FileSource(FileDescriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    long long Read(std::uint64_t offset, char* into, std::size_t n) const override
    {
        if (offset >= size_)
            return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        const ssize_t got = ::pread(fd_.Get(), into, n, static_cast<off_t>(offset));
        // A file cut short while it is sent (it was deleted and truncated) ends the answer.
        return got > 0 ? got : -1;
    }

private:
    FileDescriptor fd_;
    std::uint64_t size_;
};

// A clip: its Info tag (D60), then the pieces one after another; offset counts across them.
class ClipSource final : public ByteSource {
public:
    explicit ClipSource(ClipPlan plan) : plan_(std::move(plan)) {}
    bool Open()
    {
        for (const ClipPiece& piece : plan_.Pieces) {
            // D53: never a link, nor a FIFO that would hang the open.
            RegularFile file = OpenRegularFile(piece.Path, O_RDONLY, FinalLink::Refuse);
            if (!file || static_cast<std::uint64_t>(file.Stat.st_size) < piece.End)
                return false;
            fds_.push_back(std::move(file.Fd));
        }
        return true;
    }
    std::uint64_t Size() const override { return plan_.Bytes; }
    long long Read(std::uint64_t offset, char* into, std::size_t n) const override
    {
        const std::string& head = plan_.Head;
        if (offset < head.size()) {
            n = std::min<std::size_t>(n, head.size() - offset);
            std::copy_n(head.data() + offset, n, into);
            return static_cast<long long>(n);
        }
        std::uint64_t skip = offset - head.size();
        for (std::size_t i = 0; i < plan_.Pieces.size(); ++i) {
            const ClipPiece& piece = plan_.Pieces[i];
            const std::uint64_t size = piece.End - piece.Begin;
            if (skip >= size) {
                skip -= size;
                continue;
            }
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - skip, n));
            const ssize_t got = ::pread(fds_[i].Get(), into, want, static_cast<off_t>(piece.Begin + skip));
            return got > 0 ? got : -1;
        }
        return 0;
    }
    const ClipPlan& Plan() const { return plan_; }

private:
    ClipPlan plan_;
    std::vector<FileDescriptor> fds_;
};

// D102: a day's health; today's recorded hours are set against the hours gone so far.
DayHealth HealthSoFar(const ArchiveFiles& files, TDateTime day, const ClockReading& now)
{
    DayHealth health = files.HealthOf(day);
    const double gone = static_cast<double>(now.UniversalMs() - FirstReadingOf(day).UniversalMs()) / 1000.0;
    if (gone > 0 && gone < health.DaySeconds)
        health.DaySeconds = gone;
    return health;
}

// A random nonce for a page's scripts, so the page runs only its own.
std::string Nonce()
{
    std::random_device random;
    QByteArray bytes(16, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes.toBase64().toStdString();
}

// D80: what every answer carries, so no other site frames or sniffs the archive.
void Secure(HttpAnswer& answer)
{
    answer.Set("X-Content-Type-Options", "nosniff");
    answer.Set("X-Frame-Options", "DENY");
    answer.Set("Referrer-Policy", "no-referrer");
    answer.Set("Cross-Origin-Resource-Policy", "same-origin");
    if (answer.Get("Cache-Control").empty())
        answer.Set("Cache-Control", "no-cache");
    if (answer.Get("Content-Security-Policy").empty())
        answer.Set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
}

HttpAnswer Page(std::string html)
{
    const std::string nonce = Nonce();
    for (std::size_t at = html.find("<script>"); at != std::string::npos; at = html.find("<script>", at + 1))
        html.replace(at, 8, "<script nonce=\"" + nonce + "\">");
    HttpAnswer answer = TextAnswer(200, std::move(html), HtmlType);
    answer.Set("Content-Security-Policy", "default-src 'none'; script-src 'nonce-" + nonce +
                                              "'; style-src 'unsafe-inline'; media-src 'self' blob:; img-src 'self'; "
                                              "connect-src 'self'; base-uri 'none'; form-action 'self'; "
                                              "frame-ancestors 'none'");
    return answer;
}

} // namespace

bool ParseListenAddress(const std::string& text, ListenAddress& out, std::string& error)
{
    static const std::regex pattern(R"((?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9.\-]*)):(\d{1,5}))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        error = Fill(TrEn("ArchiveServer", "the address %1 is not ADDRESS:PORT"), {text});
        return false;
    }
    const int port = std::stoi(m[3]);
    if (port < 1 || port > 65535) {
        error = Fill(TrEn("ArchiveServer", "the port of %1 is not 1 to 65535"), {text});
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

ArchiveServer::ArchiveServer(ArchiveFiles files, std::string token, std::function<std::string()> recorderMetrics)
    : stations_{Station{{}, {}, std::move(files)}},
      token_(std::move(token)),
      recorderMetrics_(std::move(recorderMetrics)),
      guard_(std::make_unique<AccessGuard>(token_, std::vector<std::string>{})),
      daemon_([this](const HttpRequest& request) { return Answer(request); },
              [this](const std::string& line) {
                  if (log_)
                      log_(line);
              })
{
}

ArchiveServer::~ArchiveServer()
{
    Stop();
}

bool ArchiveServer::Refuses(const ListenAddress& address, std::string& error) const
{
    // D80: a token that is set must be worth having.
    if (!token_.empty() && !StrongToken(token_, error))
        return true;
    // D53: an open address only with a token.
    if (IsLoopback(address.Host) || !token_.empty())
        return false;
    error = Fill(TrEn("ArchiveServer", "the archive is served on %1 only with a token: set HttpToken, or listen on "
                                       "127.0.0.1"),
                 {address.Host});
    return true;
}

bool ArchiveServer::Start(const ListenAddress& address, std::string& error)
{
    if (Refuses(address, error))
        return false;
    return daemon_.Start(address.Host, address.Port, error); // D79
}

void ArchiveServer::Stop()
{
    daemon_.Stop();
}

HttpAnswer ArchiveServer::Answer(const HttpRequest& request)
{
    HttpAnswer answer;
    // D53: read only, and with a token when one is set.
    if (request.Method != "GET" && request.Method != "HEAD") {
        answer = Refusal(405, "read only");
        answer.Set("Allow", "GET, HEAD");
    } else {
        switch (guard_->Check(request, std::chrono::steady_clock::now())) {
        case AccessGuard::Verdict::Allowed: answer = Route(request); break;
        case AccessGuard::Verdict::WrongHost:
            answer = Refusal(421, "this archive does not answer to that host name (see HttpHostNames)");
            break;
        case AccessGuard::Verdict::NoToken:
            answer = Refusal(401, "a token is needed");
            answer.Set("WWW-Authenticate", "Basic realm=\"KalvoRec\"");
            break;
        case AccessGuard::Verdict::LockedOut:
            answer = Refusal(429, "too many wrong tokens from this address: try again in a minute");
            answer.Set("Retry-After", std::to_string(AccessGuard::LockOut.count()));
            break;
        }
    }
    ApplyRanges(request, answer);
    Secure(answer);
    return answer;
}

PageContext ArchiveServer::Where(const Station& station) const
{
    PageContext where{station.Name, {}, {}, evidenceKey_ ? evidenceKey_->PublicHex() : std::string()};
    if (stations_.size() > 1) {
        where.Base = "/s/" + station.Key;
        for (const Station& s : stations_)
            where.Stations.emplace_back(s.Name, "/s/" + s.Key);
    }
    return where;
}

HttpAnswer ArchiveServer::Route(const HttpRequest& request)
{
    const std::string& path = request.Path;
    if (path == "/favicon.ico") {
        HttpAnswer none;
        none.Status = 204;
        return none;
    }
    if (path == "/metrics") {
        // D62: the recorder's figures when it serves, the archive's own either way.
        std::string text = recorderMetrics_ ? recorderMetrics_() : std::string();
        std::vector<std::pair<std::string, const ArchiveFiles*>> all;
        for (const Station& s : stations_)
            all.emplace_back(s.Name, &s.Files);
        text += ArchiveMetrics(all, guard_->Refused());
        return TextAnswer(200, std::move(text), "text/plain; version=0.0.4; charset=utf-8");
    }
    if (stations_.size() == 1)
        return RouteStation(stations_.front(), path, request);
    // D103: several stations: a page of them, and each one's pages under /s/KEY/.
    if (path == "/") {
        std::vector<std::pair<PageContext, std::optional<DayHealth>>> list;
        for (const Station& s : stations_) {
            const auto days = s.Files.Days();
            list.emplace_back(Where(s), days.empty()
                                            ? std::nullopt
                                            : std::optional(HealthSoFar(s.Files, days.front(), clock_->Read())));
        }
        return Page(StationsPage(list));
    }
    if (path.rfind("/s/", 0) == 0) {
        const std::size_t slash = path.find('/', 3);
        const std::string key = path.substr(3, slash == std::string::npos ? std::string::npos : slash - 3);
        for (const Station& s : stations_)
            if (s.Key == key)
                return RouteStation(s, slash == std::string::npos ? "/" : path.substr(slash), request);
        return Refusal(404, "no such station");
    }
    return Refusal(404, "no such page");
}

// The routes of a station's pages and files, by the path after the station's prefix.
const ArchiveServer::StationRoute ArchiveServer::StationRoutes[] = {
    {"/", false, &ArchiveServer::DaysAnswer},
    {"/day/", true, &ArchiveServer::DayAnswer},
    {"/audio/", true, &ArchiveServer::AudioAnswer},
    {"/seek", false, &ArchiveServer::SeekAnswer},
    {"/live", false, &ArchiveServer::LiveAnswer},
    {"/clip", false, &ArchiveServer::ClipAnswer},
    {"/clip.txt", false, &ArchiveServer::EvidenceAnswer},
    {"/levels.json", false, &ArchiveServer::LevelsAnswer},
    {"/go", false, &ArchiveServer::GoAnswer},
};

HttpAnswer ArchiveServer::RouteStation(const Station& station, const std::string& path, const HttpRequest& request)
{
    for (const StationRoute& route : StationRoutes)
        if (route.Prefix ? path.rfind(route.Path, 0) == 0 : path == route.Path)
            return (this->*route.Answer)(StationRequest{station, path, request});
    return Refusal(404, "no such page");
}

HttpAnswer ArchiveServer::DaysAnswer(const StationRequest& r)
{
    // D102: each day with its health, from what is kept of its files and log.
    // D134: a month at a time, the newest month with days unless one is asked
    // for ("?month=2026-11"), with the months before and after that have days.
    const ClockReading now = clock_->Read();
    const std::vector<TDateTime> all = r.Target.Files.Days();
    const auto monthOf = [](TDateTime day) {
        const DateTimeParts p = DecodeDateTime(day);
        return p.Year * 12 + p.Month - 1;
    };
    int shown = all.empty() ? 0 : monthOf(all.front());
    if (const std::string asked = r.Request.Param("month"); !asked.empty()) {
        const auto day = asked.size() == 7 ? ParseDay(asked + "-01") : std::nullopt;
        if (!day)
            return Refusal(404, "no such month");
        shown = monthOf(*day);
    }
    DaysMonth month{shown / 12, shown % 12 + 1};
    std::vector<DayHealth> days;
    for (TDateTime day : all) { // newest first
        const int m = monthOf(day);
        if (m > shown)
            month.Newer = std::pair(m / 12, m % 12 + 1); // the nearest newer one is the last seen
        else if (m == shown)
            days.push_back(HealthSoFar(r.Target.Files, day, now));
        else if (!month.Older)
            month.Older = std::pair(m / 12, m % 12 + 1);
    }
    return Page(DaysPage(days, month, Where(r.Target)));
}

HttpAnswer ArchiveServer::DayAnswer(const StationRequest& r)
{
    const ArchiveFiles& files = r.Target.Files;
    const std::string& path = r.Path;
    const bool json = path.size() > 10 && path.compare(path.size() - 5, 5, ".json") == 0;
    const auto day = ParseDay(path.substr(5, json ? path.size() - 10 : std::string::npos));
    if (!day)
        return Refusal(404, "no such day");
    const DateTimeParts now = DecodeDateTime(clock_->Now());
    const bool today = ToMs(*day) == ToMs(EncodeDateTime(now.Year, now.Month, now.Day));
    // D135: a closed day's data is made once for as long as its files, log and levels stay.
    const std::optional<std::string> state = today ? std::nullopt : files.ClosedDayState(*day);
    const auto key = std::pair(r.Target.Key, ToMs(*day));
    std::string data = state ? dayData_.Find(key, *state).value_or(std::string()) : std::string();
    if (data.empty()) {
        const auto recordings = files.RecordingsOf(*day);
        const auto newest = files.Newest();
        const bool newestIsLast = newest && !recordings.empty() && newest->Name == recordings.back().Name;
        // D100: the day's data again for its page, as the day goes on.
        const std::string logState = files.LogState(*day);
        std::string logData = dayLogData_.Find(key, logState).value_or(std::string());
        if (logData.empty()) {
            logData = DayLogData(*day, files.LogOf(*day));
            dayLogData_.Keep(key, logState, logData);
        }
        data = DayData(*day, recordings, logData, files.LoudnessOf(*day), newestIsLast, today);
        if (state)
            dayData_.Keep(key, *state, data);
    }
    if (json)
        return TextAnswer(200, data, "application/json; charset=utf-8");
    return Page(DayPage(*day, data, Where(r.Target)));
}

HttpAnswer ArchiveServer::AudioAnswer(const StationRequest& r)
{
    // D53: only a name of the recording pattern, looked up in the output folder.
    const std::string name = r.Path.substr(7);
    if (!RecordingStart(name))
        return Refusal(404, "no such recording");
    // A FIFO planted under the name cannot hang the open.
    RegularFile opened = OpenRegularFile(r.Target.Files.OutputFolder() + name, O_RDONLY, FinalLink::Refuse);
    if (!opened)
        return Refusal(404, "no such recording");
    const struct stat st = opened.Stat;
    HttpAnswer answer;
    answer.Body = std::make_shared<FileSource>(std::move(opened.Fd), static_cast<std::uint64_t>(st.st_size));
    answer.Set("Content-Type", "audio/mpeg");
    answer.Ranged = true; // D82
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec));
    answer.ETag = tag;
    answer.LastModified = HttpDate(st.st_mtim.tv_sec);
    return answer;
}

HttpAnswer ArchiveServer::SeekAnswer(const StationRequest& r)
{
    // D100: where a player starts to hear a moment inside a file whole.
    const auto recording = r.Target.Files.Named(r.Request.Param("file"));
    const auto seconds = ParseDecimalNumber(r.Request.Param("t"));
    if (!recording)
        return Refusal(404, "no such recording");
    if (!seconds || *seconds < 0 || *seconds > 86400)
        return Refusal(400, "t is needed as seconds into the file's audio");
    const auto start = FrameToStartFrom(r.Target.Files, *recording, *seconds);
    if (!start)
        return Refusal(404, "no such recording");
    return TextAnswer(200, SeekJson(start->Offset, start->Seconds), "application/json; charset=utf-8");
}

HttpAnswer ArchiveServer::LiveAnswer(const StationRequest& r)
{
    // D101: what is being recorded, for any player, as long as it listens.
    auto live = std::make_shared<LiveStream>(r.Target.Files);
    if (!live->Open())
        return Refusal(404, "nothing is being recorded here now");
    HttpAnswer answer;
    answer.Body = live;
    answer.Set("Content-Type", "audio/mpeg");
    answer.Set("Cache-Control", "no-store");
    return answer;
}

HttpAnswer ArchiveServer::ClipAnswer(const StationRequest& r)
{
    return Clip(r.Target, r.Request, false);
}

HttpAnswer ArchiveServer::EvidenceAnswer(const StationRequest& r)
{
    return Clip(r.Target, r.Request, true);
}

HttpAnswer ArchiveServer::LevelsAnswer(const StationRequest& r)
{
    // D96: a span's seconds and its whole; a day and a bit at most, some 15 MB.
    const auto f = ParseMoment(r.Request.Param("from"));
    const auto t = ParseMoment(r.Request.Param("to"));
    if (!f || !t)
        return Refusal(400, "from and to are needed as yyyy-mm-ddThh:mm:ss");
    const std::int64_t from = f->UniversalMs(), to = t->UniversalMs();
    if (to <= from)
        return Refusal(400, "to must be later than from");
    if (to - from > 25LL * 3600 * 1000)
        return Refusal(413, "a span of levels is at most 25 hours");
    // D131: buckets of res seconds for an overview; D136: with res=1, each second
    // in the same columns, for a span looked into; without res, each second in full.
    const std::string resText = r.Request.Param("res");
    int res = 0;
    if (!resText.empty()) {
        const auto parsed = ParseDecimalNumber(resText);
        if (!parsed || *parsed != std::floor(*parsed) || *parsed < 1 || *parsed > 3600)
            return Refusal(400, "res is a whole number of seconds from 1 to 3600");
        res = static_cast<int>(*parsed);
    }
    const auto seconds = r.Target.Files.LevelsBetween(from, to);
    return TextAnswer(200, res == 0 ? LevelsJson(seconds) : LevelBucketsJson(seconds, from, res),
                      "application/json; charset=utf-8");
}

HttpAnswer ArchiveServer::GoAnswer(const StationRequest& r)
{
    // D98: a moment typed in any page's form; "today" and "yesterday" by this server's clock.
    const PageContext where = Where(r.Target);
    const std::string at = r.Request.Param("at");
    const auto target = ParseGoTo(at, clock_->Now());
    if (!target) {
        HttpAnswer refused = Page(
            ErrorPage(Fill(Tr("ArchiveServer",
                              "Не понятно, куда перейти: «%1». Например: 12.12.2026 9:05, вчера 14:00, сегодня."),
                           {at}),
                      std::nullopt, where));
        refused.Status = 400;
        return refused;
    }
    HttpAnswer there = TextAnswer(303, where.Base + GoToPath(*target) + "\n", PlainText);
    there.Set("Location", where.Base + GoToPath(*target));
    return there;
}

HttpAnswer ArchiveServer::Clip(const Station& station, const HttpRequest& request, bool evidence)
{
    const ArchiveFiles& files = station.Files;
    const bool page = request.Header("Accept").find("text/html") != std::string::npos;
    const auto f = ParseMoment(request.Param("from"));
    const auto t = ParseMoment(request.Param("to"));
    auto refuse = [&](int status, const std::string& english, const std::string& russian) {
        // D86: a browser gets the reason as a page in the archive's language.
        return page ? [&] {
            HttpAnswer a =
                Page(ErrorPage(russian, f ? ParseDay(request.Param("from").substr(0, 10)) : std::nullopt, Where(station)));
            a.Status = status;
            return a;
        }()
                    : Refusal(status, english);
    };
    if (!f || !t)
        return refuse(400, "from and to are needed as yyyy-mm-ddThh:mm:ss",
                      Tr("ArchiveServer", "Начало и конец фрагмента нужны в виде чч:мм:сс."));
    std::string error;
    ClipPlan plan = PlanClip(files, *f, *t, error);
    if (plan.Pieces.empty()) {
        const std::int64_t length = t->UniversalMs() - f->UniversalMs();
        if (length > ClipLimitMs)
            return refuse(413, error, Tr("ArchiveServer", "Фрагмент длиннее трёх часов."));
        if (length <= 0)
            return refuse(400, error, Tr("ArchiveServer", "Конец фрагмента должен быть позже начала."));
        return refuse(404, error, Tr("ArchiveServer", "В этом промежутке записей нет."));
    }
    auto source = std::make_shared<ClipSource>(std::move(plan));
    if (!source->Open())
        return refuse(404, "a recording of the span is gone", Tr("ArchiveServer", "Запись этого промежутка удалена."));
    const ClipPlan& p = source->Plan();
    if (!evidence) {
        HttpAnswer answer;
        answer.Body = source;
        answer.Ranged = true;
        answer.Set("Content-Type", "audio/mpeg");
        answer.Set("Content-Disposition", "attachment; filename=\"" + p.FileName + "\"");
        return answer;
    }
    std::string text = ClipEvidence(p, *f, *t, EvidenceLines(files, *f, *t),
                                    Sha256Of(*source).value_or(std::string{})) +
                       EvidenceSources(p) + EvidenceClock(files, *f, ReadClockState());
    if (evidenceKey_)
        text = evidenceKey_->Signed(text);
    HttpAnswer answer = TextAnswer(200, text, PlainText);
    answer.Set("Content-Disposition",
               "attachment; filename=\"" + p.FileName.substr(0, p.FileName.size() - 4) + ".txt\"");
    return answer;
}

} // namespace kalvo
