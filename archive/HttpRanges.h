#pragma once
// D82: range requests as RFC 9110 (sections 13.1.5 and 14) has them, for any
// representation of a known length: the Range field parsed and checked, its
// ranges bounded and merged, and If-Range weighed against the validators.

#include <cstdint>
#include <string>
#include <vector>

namespace kalvo {

struct ByteRange {
    std::uint64_t First = 0; // both inclusive, within the representation
    std::uint64_t Last = 0;
    std::uint64_t Length() const { return Last - First + 1; }
    bool operator==(const ByteRange&) const = default;
};

struct RangeRequest {
    enum class Kind {
        Whole,         // no Range, another unit, a bad one or too many: 200 with all of it
        Partial,       // 206 with Ranges, sorted, merged, each within the size
        Unsatisfiable, // 416 with "Content-Range: bytes */SIZE"
    };
    Kind Answer = Kind::Whole;
    std::vector<ByteRange> Ranges;
};

// More than this many ranges in one request, however small, is no player's
// request but an attack: such a Range is ignored (the RFC allows that).
inline constexpr std::size_t MaxRanges = 16;
// Ranges closer than this are served as one: a part's own header costs about
// as much (RFC 9110 section 14.2's advice on coalescing).
inline constexpr std::uint64_t RangeMergeGap = 80;

// The Range field's value (empty when there is none) for a representation of
// size bytes.
RangeRequest ParseRange(const std::string& field, std::uint64_t size);

// Whether a Range may be honoured given If-Range's value (empty when none):
// it must equal the strong entity tag, or the Last-Modified date exactly.
bool IfRangeHolds(const std::string& ifRange, const std::string& etag, const std::string& lastModified);

// "bytes 0-499/1234".
std::string ContentRange(const ByteRange& range, std::uint64_t size);

// An IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::int64_t unixSeconds);

} // namespace kalvo
