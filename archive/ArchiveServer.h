#pragma once
// The archive in a browser: a read-only HTTP server over the output folder and
// the log folder. Pages in Russian, like the window: the days, a day's timeline
// with its log, playback from a moment, clips with their evidence, and
// /metrics. Loopback only unless a token is set; with a token every request
// needs it. Only names of the recording and log patterns are ever opened.

#include "archive/AccessGuard.h"
#include "archive/ArchiveFiles.h"
#include "archive/EvidenceSignature.h"
#include "archive/ArchivePages.h"
#include "archive/HttpDaemon.h"
#include "common/Clock.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kalvo {

struct ListenAddress {
    std::string Host = "127.0.0.1";
    int Port = 8080;
};

// "ADDRESS:PORT", "[v6]:PORT" or ":PORT"; false with a reason otherwise.
bool ParseListenAddress(const std::string& text, ListenAddress& out, std::string& error);
bool IsLoopback(const std::string& host);

class ArchiveServer {
public:
    // recorderMetrics, when given, adds the recording's own figures to /metrics
    // (called on a server thread: it must be thread-safe).
    ArchiveServer(ArchiveFiles files, std::string token, std::function<std::string()> recorderMetrics = nullptr);
    ~ArchiveServer();
    ArchiveServer(const ArchiveServer&) = delete;
    ArchiveServer& operator=(const ArchiveServer&) = delete;

    // Binds and serves on threads of its own; false with a reason when the
    // address is refused (not loopback without a token) or cannot be bound.
    // Port 0 takes any free port; Port() tells which.
    bool Start(const ListenAddress& address, std::string& error);
    // Whether the settings forbid serving on that address (an open one without
    // a token, or a token too easy to guess), with the reason; Start refuses the same.
    bool Refuses(const ListenAddress& address, std::string& error) const;
    void Stop();
    int Port() const { return daemon_.Port(); }
    bool HasToken() const { return !token_.empty(); }
    // D62: the station's name in page titles and metrics; before Start.
    void SetStationName(std::string name) { stations_.front().Name = std::move(name); }
    // D103: further stations' archives beside the first, each under /s/KEY/
    // (the first under its own key, given here too); before Start.
    void SetStationKey(std::string key) { stations_.front().Key = std::move(key); }
    void AddStation(std::string key, std::string name, ArchiveFiles files)
    {
        stations_.push_back(Station{std::move(key), std::move(name), std::move(files)});
    }
    // D80: host names requests may be addressed to besides addresses and this
    // machine's name; before Start.
    void SetHostNames(std::vector<std::string> names)
    {
        guard_ = std::make_unique<AccessGuard>(token_, std::move(names));
    }
    // The clock that tells the pages and /go what today is (the system's by
    // default); it outlives the server; before Start.
    void SetClock(const Clock& clock) { clock_ = &clock; }
    // One line per request, from the server's threads; before Start.
    void SetAccessLog(HttpDaemon::AccessLog log) { log_ = std::move(log); }
    // D123: the key that signs each clip's evidence, its public half on the
    // pages; without one the evidence goes unsigned. Before Start.
    void SetEvidenceKey(std::shared_ptr<const EvidenceKey> key) { evidenceKey_ = std::move(key); }

    // The answer to one request, as the daemon sends it; any thread.
    HttpAnswer Answer(const HttpRequest& request);

private:
    struct Station {
        std::string Key;
        std::string Name;
        ArchiveFiles Files;
    };
    // A request to one station (Target); Path without the station's prefix.
    struct StationRequest {
        const Station& Target;
        const std::string& Path;
        const HttpRequest& Request;
    };
    struct StationRoute {
        const char* Path;
        bool Prefix; // the path begins with it; else it is the whole path
        HttpAnswer (ArchiveServer::*Answer)(const StationRequest&);
    };
    static const StationRoute StationRoutes[];

    HttpAnswer Route(const HttpRequest& request);
    HttpAnswer RouteStation(const Station& station, const std::string& path, const HttpRequest& request);
    HttpAnswer DaysAnswer(const StationRequest& r);
    HttpAnswer DayAnswer(const StationRequest& r);
    HttpAnswer AudioAnswer(const StationRequest& r);
    HttpAnswer SeekAnswer(const StationRequest& r);
    HttpAnswer LiveAnswer(const StationRequest& r);
    HttpAnswer ClipAnswer(const StationRequest& r);
    HttpAnswer EvidenceAnswer(const StationRequest& r);
    HttpAnswer LevelsAnswer(const StationRequest& r);
    HttpAnswer GoAnswer(const StationRequest& r);
    HttpAnswer Clip(const Station& station, const HttpRequest& request, bool evidence);
    PageContext Where(const Station& station) const;

    SystemClock systemClock_;
    const Clock* clock_ = &systemClock_; // what "today" is for the pages and /go

    std::vector<Station> stations_;
    // D135: texts made from a day, by station and day, each with the state of what
    // it was made from; a few days at a time are what people look at.
    class KeptTexts {
    public:
        using Key = std::pair<std::string, std::int64_t>;
        std::optional<std::string> Find(const Key& key, const std::string& state)
        {
            std::lock_guard lock(lock_);
            const auto kept = texts_.find(key);
            return kept != texts_.end() && kept->second.first == state ? std::optional(kept->second.second)
                                                                       : std::nullopt;
        }
        void Keep(const Key& key, const std::string& state, const std::string& text)
        {
            std::lock_guard lock(lock_);
            if (texts_.size() >= 16)
                texts_.clear();
            texts_[key] = {state, text};
        }

    private:
        std::mutex lock_;
        std::map<Key, std::pair<std::string, std::string>> texts_;
    };
    KeptTexts dayData_;    // a closed day's data, by its files', log's and levels' state
    KeptTexts dayLogData_; // a day's log part (today's above all), by its log's state
    std::string token_;
    std::shared_ptr<const EvidenceKey> evidenceKey_;
    std::function<std::string()> recorderMetrics_;
    std::unique_ptr<AccessGuard> guard_;
    HttpDaemon::AccessLog log_;
    HttpDaemon daemon_;
};

} // namespace kalvo
