#include "archive/AccessGuard.h"

#include "common/Translation.h"

#include <QByteArray>

#include <algorithm>
#include <arpa/inet.h>
#include <set>
#include <strings.h>
#include <unistd.h>

namespace kalvo {
namespace {

// Bounds the failure table: a client that rotates addresses forgets the oldest.
constexpr std::size_t MaxClients = 4096;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "name:port", "[v6]:port" or a bare name, as the host alone, lower case.
std::string HostOf(const std::string& field)
{
    if (!field.empty() && field.front() == '[') {
        const auto close = field.find(']');
        return close == std::string::npos ? std::string() : Lower(field.substr(1, close - 1));
    }
    return Lower(field.substr(0, field.find(':')));
}

} // namespace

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

bool StrongToken(const std::string& token, std::string& why)
{
    const std::set<char> distinct(token.begin(), token.end());
    if (token.size() >= 20 && distinct.size() >= 10)
        return true;
    why = TrEn("AccessGuard", "HttpToken is too easy to guess: give at least 20 characters, 10 of them different "
                              "(openssl rand -hex 16 makes one)");
    return false;
}

AccessGuard::AccessGuard(std::string token, std::vector<std::string> hostNames)
    : token_(std::move(token)), hostNames_(std::move(hostNames))
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) {
        hostNames_.push_back(name);
        // The short name too, and the full one's first label.
        const std::string full = name;
        hostNames_.push_back(full.substr(0, full.find('.')));
    }
    for (auto& h : hostNames_)
        h = Lower(h);
}

bool AccessGuard::HostAllowed(const std::string& field) const
{
    // HTTP/1.0 may leave Host out; a page in a browser never does.
    if (field.empty())
        return true;
    const std::string host = HostOf(field);
    if (host == "localhost")
        return true;
    // An address is no name that a foreign page could rebind.
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return true;
    return std::find(hostNames_.begin(), hostNames_.end(), host) != hostNames_.end();
}

bool AccessGuard::TokenGiven(const HttpRequest& request) const
{
    const std::string auth = request.Header("Authorization");
    const auto space = auth.find(' ');
    if (space == std::string::npos)
        return false;
    // RFC 9110 section 11.1: the scheme's name in any letter case.
    const std::string scheme = Lower(auth.substr(0, space));
    const std::string rest = auth.substr(
        auth.find_first_not_of(' ', space) == std::string::npos ? auth.size() : auth.find_first_not_of(' ', space));
    std::string given;
    if (scheme == "bearer") {
        given = rest;
    } else if (scheme == "basic") {
        const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(rest));
        const auto colon = pair.indexOf(':');
        if (colon >= 0)
            given = pair.mid(colon + 1).toStdString();
    }
    return !given.empty() && SameSecret(given, token_);
}

AccessGuard::Verdict AccessGuard::Check(const HttpRequest& request, std::chrono::steady_clock::time_point now)
{
    if (!HostAllowed(request.Header("Host"))) {
        std::lock_guard lock(mutex_);
        ++refused_;
        return Verdict::WrongHost;
    }
    if (token_.empty())
        return Verdict::Allowed;
    std::lock_guard lock(mutex_);
    auto it = failures_.find(request.Client);
    if (it != failures_.end() && now - it->second.Last > LockOut) {
        failures_.erase(it);
        it = failures_.end();
    }
    if (it != failures_.end() && it->second.Count >= Tries) {
        ++refused_;
        return Verdict::LockedOut;
    }
    if (TokenGiven(request))
        return Verdict::Allowed;
    ++refused_;
    // A browser's first request comes without the token, to be asked for it:
    // only a wrong one is a guess.
    if (request.Header("Authorization").empty())
        return Verdict::NoToken;
    if (failures_.size() >= MaxClients && it == failures_.end()) {
        auto oldest = std::min_element(failures_.begin(), failures_.end(),
                                       [](const auto& a, const auto& b) { return a.second.Last < b.second.Last; });
        failures_.erase(oldest);
    }
    Failures& f = failures_[request.Client];
    ++f.Count;
    f.Last = now;
    return Verdict::NoToken;
}

std::uint64_t AccessGuard::Refused() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

} // namespace kalvo
