/*
 * Hashes bytes pulled in blocks from a callback, so a long clip or file is never held in memory
 * whole. The overloads for a ByteSource and a file only supply that callback; the loop, the
 * cleanup and the hex text are shared.
 */
#include "archive/Sha256.h"

#include "archive/HttpMessage.h"
#include "common/FileDescriptor.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvo {

std::string HexOf(const unsigned char* bytes, std::size_t size)
{
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xAF becomes "af".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::optional<std::string> Sha256Of(const std::function<long long(char* into, std::size_t n)>& next)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return std::nullopt;
    }
    std::vector<char> buffer(1 << 18);
    long long n = 0;
    while ((n = next(buffer.data(), buffer.size())) > 0)
        EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finished even after a read error, so the context is freed in one place; n still holds the
    // last result and decides whether the digest counts.
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    if (n < 0)
        return std::nullopt;
    return HexOf(digest, length);
}

std::optional<std::string> Sha256Of(const ByteSource& source)
{
    std::uint64_t at = 0;
    return Sha256Of([&](char* into, std::size_t n) -> long long {
        if (at >= source.Size())
            return 0;
        const long long got = source.Read(at, into, n);
        // Size() promised more, so even a 0 here is an error: no digest is given for a shortened
        // body.
        if (got <= 0)
            return -1; // short of its size
        at += static_cast<std::uint64_t>(got);
        return got;
    });
}

std::optional<std::string> Sha256OfFile(const std::string& path)
{
    const RegularFile file = OpenRegularFile(path, O_RDONLY, FinalLink::Follow);
    if (!file)
        return std::nullopt;
    return Sha256Of([&](char* into, std::size_t n) -> long long {
        for (;;) {
            const ssize_t got = ::read(file.Fd.Get(), into, n);
            // A read interrupted by a signal is tried again; any other failure returns -1 and ends
            // the hashing.
            if (got >= 0 || errno != EINTR)
                return got;
        }
    });
}

} // namespace kalvo
