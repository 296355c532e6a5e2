// Whole requests as a client may make them, through every route of the
// archive, with their answers read to the end: over a small archive of one
// recording and its day's log. The input is a request's head as text:
// "METHOD PATH?QUERY" and then "Name: value" lines.
#include "archive/ArchiveServer.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// One server with a token and one without, so that the guard's lockout does
// not keep the routes from the fuzzer.
kalvo::ArchiveServer& Server(bool guarded)
{
    static const std::string folder = [] {
        const std::string scratch = kalvo::fuzz::Scratch();
        std::filesystem::copy(KALVO_FUZZ_ARCHIVE, scratch, std::filesystem::copy_options::recursive);
        return scratch;
    }();
    auto make = [](const char* token) {
        return new kalvo::ArchiveServer(
            kalvo::ArchiveFiles(folder + "out/", folder + "logs/", "kalvorec", kalvo::LogKeys::Defaults()), token);
    };
    static kalvo::ArchiveServer* withToken = make("k7Q2vX9pLm4wRt8zYb3N");
    static kalvo::ArchiveServer* open = make("");
    return guarded ? *withToken : *open;
}

std::string Decoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    kalvo::HttpRequest request;
    std::string line;
    std::getline(in, line);
    const auto space = line.find(' ');
    request.Method = line.substr(0, space);
    const std::string target = space == std::string::npos ? "/" : line.substr(space + 1);
    const auto question = target.find('?');
    request.Path = Decoded(target.substr(0, question));
    if (question != std::string::npos) {
        std::istringstream query(target.substr(question + 1));
        for (std::string pair; std::getline(query, pair, '&');) {
            const auto eq = pair.find('=');
            request.Query.emplace_back(Decoded(pair.substr(0, eq)),
                                       eq == std::string::npos ? std::string() : Decoded(pair.substr(eq + 1)));
        }
    }
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.Headers.emplace_back(line.substr(0, colon), line.substr(std::min(line.size(), colon + 2)));
    }
    request.Client = "10.0.0." + std::to_string(size % 250);
    const kalvo::HttpAnswer answer = Server(size % 2 == 0).Answer(request);
    if (answer.Body) {
        std::vector<char> buffer(1 << 16);
        for (std::uint64_t at = 0; at < answer.Body->Size();) {
            const long long n = answer.Body->Read(at, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            at += static_cast<std::uint64_t>(n);
        }
    }
    return 0;
}
