#pragma once
// SHA-256 through libcrypto (several times the speed of Qt's on an hour's
// clip), in lower-case hex: of a clip's bytes, and of a file's.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kalvo {

class ByteSource;

// Lower-case hex of bytes.
std::string HexOf(const unsigned char* bytes, std::size_t size);
// The digest of what next() reads, in turn, into a buffer of n bytes: a count,
// 0 at the end, negative on an error; none when it did not read to the end.
std::optional<std::string> Sha256Of(const std::function<long long(char* into, std::size_t n)>& next);
std::optional<std::string> Sha256Of(const ByteSource& source);
std::optional<std::string> Sha256OfFile(const std::string& path);

} // namespace kalvo
