// The Range and If-Range fields as any client may send them: what is served
// always lies within the representation, in order and apart.
#include "archive/HttpRanges.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint64_t length = (std::uint64_t{data[0]} << 8 | data[1]) * 37;
    const std::string field(reinterpret_cast<const char*>(data + 2), size - 2);
    const kalvo::RangeRequest r = kalvo::ParseRange(field, length);
    std::uint64_t after = 0;
    for (std::size_t i = 0; i < r.Ranges.size(); ++i) {
        const auto& range = r.Ranges[i];
        if (range.First > range.Last || range.Last >= length || (i > 0 && range.First <= after))
            std::abort();
        after = range.Last;
    }
    if (r.Ranges.size() > kalvo::MaxRanges)
        std::abort();
    (void)kalvo::IfRangeHolds(field, "\"a-b\"", "Sun, 13 Dec 2026 11:00:00 GMT");
    return 0;
}
