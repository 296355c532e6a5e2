// Range requests against RFC 9110's own examples (sections 14.1.2, 14.2,
// 14.4 and 13.1.5), on a representation of 10,000 bytes.
#include "archive/HttpRanges.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

using Kind = RangeRequest::Kind;

TEST(HttpRanges, TheRfcExamplesAndWhatMustBeRefusedOrIgnored)
{
    struct Case {
        const char* field;
        std::uint64_t size;
        Kind answer;
        std::vector<ByteRange> ranges;
    };
    const Case cases[] = {
        // Section 14.1.2's examples.
        {"bytes=0-499", 10000, Kind::Partial, {{0, 499}}},
        {"bytes=500-999", 10000, Kind::Partial, {{500, 999}}},
        {"bytes=-500", 10000, Kind::Partial, {{9500, 9999}}},
        {"bytes=9500-", 10000, Kind::Partial, {{9500, 9999}}},
        {"bytes=0-0,-1", 10000, Kind::Partial, {{0, 0}, {9999, 9999}}},
        // Both of the second 500 bytes; overlapping and adjacent ranges are served as one (section 14.2).
        {"bytes=500-600,601-999", 10000, Kind::Partial, {{500, 999}}},
        {"bytes=500-700,601-999", 10000, Kind::Partial, {{500, 999}}},
        {"bytes=0-,0-", 10000, Kind::Partial, {{0, 9999}}},
        // A last position past the end is the end; a suffix longer than the whole is the whole.
        {"bytes=9000-20000", 10000, Kind::Partial, {{9000, 9999}}},
        {"bytes=-20000", 10000, Kind::Partial, {{0, 9999}}},
        // Ranges come back in order, close ones joined.
        {"bytes=9000-9099,0-99", 10000, Kind::Partial, {{0, 99}, {9000, 9099}}},
        {"bytes=0-99,150-199", 10000, Kind::Partial, {{0, 199}}},
        // The unit and the list's empty elements as the RFC allows them.
        {"Bytes=0-0", 10000, Kind::Partial, {{0, 0}}},
        {"bytes=0-0, ,9999-", 10000, Kind::Partial, {{0, 0}, {9999, 9999}}},
        // Section 14.1.1: no satisfiable range is 416.
        {"bytes=10000-", 10000, Kind::Unsatisfiable, {}},
        {"bytes=10000-10010,20000-", 10000, Kind::Unsatisfiable, {}},
        {"bytes=-0", 10000, Kind::Unsatisfiable, {}},
        {"bytes=0-0", 0, Kind::Unsatisfiable, {}},
        {"bytes=-5", 0, Kind::Unsatisfiable, {}},
        // One satisfiable range among unsatisfiable ones is served.
        {"bytes=20000-,0-9", 10000, Kind::Partial, {{0, 9}}},
        // Invalid or of another unit: the field is ignored and all of it is sent.
        {"", 10000, Kind::Whole, {}},
        {"items=0-5", 10000, Kind::Whole, {}},
        {"bytes=5-2", 10000, Kind::Whole, {}},
        {"bytes=abc", 10000, Kind::Whole, {}},
        {"bytes=", 10000, Kind::Whole, {}},
        {"bytes=1-2-3", 10000, Kind::Whole, {}},
        {"bytes=0x10-20", 10000, Kind::Whole, {}},
        {"bytes=-", 10000, Kind::Whole, {}},
        {"bytes=99999999999999999999-", 10000, Kind::Whole, {}},
        // More ranges than any player asks for: an attack, ignored.
        {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16,18-18,20-20,22-22,24-24,26-26,28-28,30-30,32-32",
         10000,
         Kind::Whole,
         {}},
    };
    for (const auto& c : cases) {
        const RangeRequest r = ParseRange(c.field, c.size);
        EXPECT_EQ(r.Answer, c.answer) << c.field;
        EXPECT_EQ(r.Ranges, c.ranges) << c.field;
    }
    // Sixteen ranges are still served.
    std::string sixteen = "bytes=";
    for (int i = 0; i < 16; ++i)
        sixteen += (i ? "," : "") + std::to_string(i * 500) + "-" + std::to_string(i * 500);
    EXPECT_EQ(ParseRange(sixteen, 10000).Ranges.size(), 16u);
}

TEST(HttpRanges, IfRangeHoldsOnlyForTheSameStrongTagOrTheSameDate)
{
    const std::string tag = "\"2710-5f1c\"", date = "Sun, 13 Dec 2026 11:00:00 GMT";
    struct Case {
        const char* ifRange;
        bool holds;
    };
    const Case cases[] = {
        {"", true},
        {"\"2710-5f1c\"", true},
        {"\"2710-5f1d\"", false},
        {"W/\"2710-5f1c\"", false}, // section 13.1.5: a weak tag never matches
        {"Sun, 13 Dec 2026 11:00:00 GMT", true},
        {"Sun, 13 Dec 2026 10:59:59 GMT", false},
        {"yesterday", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IfRangeHolds(c.ifRange, tag, date), c.holds) << c.ifRange;
    EXPECT_EQ(ContentRange({42, 1233}, 1234), "bytes 42-1233/1234"); // section 14.4's example
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT"); // section 5.6.7's example
}

} // namespace
} // namespace kalvo
