/*
 * Fetches an HLS playlist again and again on a thread of its own and remembers when each segment
 * address first turned up in it. Follow sets the address and starts the thread on first use; Run
 * calls Read about every 200 ms, and Read swaps in a new map, which Seen looks up for callers on
 * other threads. The mutex guards the address, the map and the first-reading flag, and is let go
 * during network reads so that callers do not wait for them.
 */
#include "capture/PlaylistWatch.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

#include <sstream>

namespace kalvo {
namespace {

// A playlist is a few kilobytes; more than this is not one.
constexpr int LongestPlaylist = 1 << 20;

std::string Origin(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    const auto path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

std::string Resolved(const std::string& base, std::string uri)
{
    if (uri.find("://") != std::string::npos)
        return uri;
    if (uri.rfind("//", 0) == 0)
        return base.substr(0, base.find(':') + 1) + uri;
    if (uri.rfind('/', 0) == 0)
        return Origin(base) + uri;
    // With a base path /live/hi/index.m3u8?t=a/b the query goes first, so its slash is not taken
    // for a folder's; /live/hi/ is left, and ../s1.ts becomes /live/s1.ts.
    std::string dir = base.substr(0, base.find('?'));
    dir.erase(dir.rfind('/') + 1);
    for (;;) {
        if (uri.rfind("./", 0) == 0) {
            uri.erase(0, 2);
        } else if (uri.rfind("../", 0) == 0) {
            // Above the server's root is the root, as for any address.
            uri.erase(0, 3);
            if (dir.size() > Origin(base).size() + 1)
                dir.erase(dir.rfind('/', dir.size() - 2) + 1);
        } else {
            break;
        }
    }
    return dir + uri;
}

} // namespace

PlaylistWatch::~PlaylistWatch()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that Run cannot test its wait condition just before this and then
        // sleep through the notification.
        stop_.store(true);
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PlaylistWatch::Follow(const std::string& url)
{
    {
        std::lock_guard lock(mutex_);
        if (url == url_)
            return;
        url_ = url;
        read_ = false;
    }
    if (!thread_.joinable())
        thread_ = std::thread(&PlaylistWatch::Run, this);
    wake_.notify_all();
}

std::optional<PlaylistWatch::Listed> PlaylistWatch::Seen(const std::string& url) const
{
    std::lock_guard lock(mutex_);
    const auto at = listed_.find(url);
    if (at == listed_.end())
        return std::nullopt;
    return at->second;
}

std::vector<std::string> PlaylistWatch::Segments(const std::string& playlistUrl, const std::string& text)
{
    std::vector<std::string> segments;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        segments.push_back(Resolved(playlistUrl, line.substr(first)));
    }
    return segments;
}

void PlaylistWatch::Run()
{
    std::unique_lock lock(mutex_);
    while (!stop_.load()) {
        const std::string url = url_;
        lock.unlock();
        const auto began = Clock::now();
        Read(url);
        lock.lock();
        // Counted from the start of the reading: one of 50 ms leaves a wait of 150 ms, and one
        // longer than Every is followed at once by the next.
        wake_.wait_until(lock, began + Every, [&] { return stop_.load() || url_ != url; });
    }
}

void PlaylistWatch::Read(const std::string& url)
{
    // Aborts a blocked open or read once stop_ is set, so that the destructor's join does not sit
    // out the timeout.
    const AVIOInterruptCB interrupt{[](void* self) { return static_cast<PlaylistWatch*>(self)->stop_.load() ? 1 : 0; },
                                    this};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls,crypto,httpproxy", 0);
    av_dict_set(&options, "rw_timeout", "5000000", 0);
    AVIOContext* in = nullptr;
    const int opened = avio_open2(&in, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
    av_dict_free(&options);
    if (opened < 0)
        return; // the next reading tries again; FFmpeg's own says what fails
    std::string text;
    char chunk[4096];
    for (int got; (got = avio_read(in, reinterpret_cast<unsigned char*>(chunk), sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > LongestPlaylist)
            break;
    }
    avio_closep(&in);
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    // The address may have changed while the lock was not held; such a late answer is dropped and
    // the map stays as it was.
    if (url != url_ || text.rfind("#EXTM3U", 0) != 0)
        return;
    // Only what is listed now is kept: a segment gone from the list is not opened.
    std::map<std::string, Listed> listed;
    for (const std::string& segment : Segments(url, text)) {
        const auto was = listed_.find(segment);
        // A segment known before keeps its first time; a new one gets this reading's, with Fresh
        // false if this is the first reading.
        listed[segment] = was != listed_.end() ? was->second : Listed{now, read_};
    }
    listed_ = std::move(listed);
    read_ = true;
}

} // namespace kalvo
