#pragma once
// Who may ask the archive (D80): the token, checked in constant time, with
// wrong guesses slowed to a trickle per client; the host names a request may
// be addressed to, so a page on another site cannot reach the archive through
// a name it rebinds to this machine.

#include "archive/HttpMessage.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kalvo {

// Equal texts, in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);
// Whether a token is hard enough to guess: at least 20 characters, at least
// 10 of them different. With a reason when it is not.
bool StrongToken(const std::string& token, std::string& why);

class AccessGuard {
public:
    enum class Verdict { Allowed, WrongHost, NoToken, LockedOut };

    // hostNames: names besides IP addresses, localhost and this machine's own
    // name that requests may carry in Host (HttpHostNames).
    AccessGuard(std::string token, std::vector<std::string> hostNames);

    // Thread-safe. A wrong or missing token counts against the client.
    Verdict Check(const HttpRequest& request, std::chrono::steady_clock::time_point now);
    std::uint64_t Refused() const;

    // Wrong tokens a client may send before it is locked out, and for how long.
    static constexpr int Tries = 5;
    static constexpr std::chrono::seconds LockOut{60};

private:
    bool HostAllowed(const std::string& host) const;
    bool TokenGiven(const HttpRequest& request) const;

    struct Failures {
        int Count = 0;
        std::chrono::steady_clock::time_point Last;
    };
    std::string token_;
    std::vector<std::string> hostNames_;
    mutable std::mutex mutex_;
    std::map<std::string, Failures> failures_;
    std::uint64_t refused_ = 0;
};

} // namespace kalvo
