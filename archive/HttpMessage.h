#pragma once
// A request and its answer as the archive's routes see them, free of the HTTP
// library: the routes and their checks can be tested and fuzzed without a
// socket, and the library is a detail of the daemon.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalvo {

struct HttpRequest {
    std::string Method;
    std::string Path;                                       // percent-decoded, without the query
    std::vector<std::pair<std::string, std::string>> Query; // decoded
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Client; // the peer's address

    // A header's value by its name in any letter case; empty when missing.
    std::string Header(const std::string& name) const;
    std::string Param(const std::string& name) const;
};

// What an answer's body is read from: its size is known before it is sent,
// or it is a stream that goes on (UnknownSize, D101) and may have nothing yet.
class ByteSource {
public:
    static constexpr std::uint64_t UnknownSize = ~std::uint64_t{0};
    static constexpr long long NothingYet = -2;
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Up to n bytes from offset; fewer only at the end, -1 on a read error;
    // NothingYet from a stream that has no more bytes for now.
    virtual long long Read(std::uint64_t offset, char* into, std::size_t n) const = 0;
    // The whole body when it is in memory, so it goes out with the header.
    virtual const std::string* InMemory() const { return nullptr; }
};

std::shared_ptr<ByteSource> TextSource(std::string text);

struct HttpAnswer {
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::shared_ptr<ByteSource> Body;
    // A representation that answers range requests, with its validators.
    bool Ranged = false;
    std::string ETag;         // strong, quoted; empty when none
    std::string LastModified; // an HTTP date; empty when none

    void Set(const std::string& name, const std::string& value);
    std::string Get(const std::string& name) const;
};

HttpAnswer TextAnswer(int status, std::string text, const std::string& type);

// A ranged answer cut to what the request's Range and If-Range ask for: the
// whole, one part (206), several as multipart/byteranges (206) or 416.
void ApplyRanges(const HttpRequest& request, HttpAnswer& answer);

} // namespace kalvo
