/*
 * Checks a byte queue that appends at the back and reads from the front of one block. The tests
 * follow what a write does when the room behind the pending bytes runs out: the bytes move to the
 * front if the block can hold them all, otherwise the block grows. They also check that order
 * survives both, and what an emptied or cleared stream keeps.
 */
#include "recording/MemStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace kalvo {
namespace {

TEST(MemStream, GrowsInWholeGranulesStrictlyAboveTheNeed)
{
    const struct {
        // Capacity is the next multiple of 100000 above the need, so exactly 100000 bytes already
        // take 200000 while 99999 fit in 100000.
        std::uint32_t first;
        std::uint32_t capacity;
    } cases[] = {{176400, 200000}, {100000, 200000}, {99999, 100000}, {1, 100000}};
    for (const auto& c : cases) {
        TMemStream s;
        std::vector<std::uint8_t> bytes(c.first, 1);
        s.Write(bytes.data(), c.first);
        EXPECT_EQ(s.CapacityBytes(), c.capacity) << c.first;
        EXPECT_EQ(s.Size(), c.first);
    }
}

TEST(MemStream, ReadsFirstInFirstOutAndKeepsBytesWhenItGrows)
{
    TMemStream s;
    std::vector<std::uint8_t> a(150000), b(100001);
    std::iota(a.begin(), a.end(), 0);
    // The values wrap at 256. Starting at 100 breaks the run where b follows a, so bytes lost or
    // swapped at the join would show.
    std::iota(b.begin(), b.end(), 100);
    s.Write(a.data(), a.size());
    std::vector<std::uint8_t> out(50000);
    EXPECT_EQ(s.Read(out.data(), out.size()), 50000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), a.begin()));
    s.Write(b.data(), b.size()); // 200001 pending: must grow, keeping order
    EXPECT_EQ(s.CapacityBytes(), 300000u);
    // Larger than what is pending, so the read must stop at 200001 by itself.
    std::vector<std::uint8_t> rest(300000);
    ASSERT_EQ(s.Read(rest.data(), rest.size()), 200001u);
    EXPECT_TRUE(std::equal(a.begin() + 50000, a.end(), rest.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), rest.begin() + 100000));
}

TEST(MemStream, MovesOverlappingPendingBytesToTheFrontSafely)
{
    TMemStream s;
    std::vector<std::uint8_t> a(90000);
    std::iota(a.begin(), a.end(), 0);
    s.Write(a.data(), a.size());
    std::vector<std::uint8_t> skip(10000);
    s.Read(skip.data(), skip.size()); // 80000 pending from offset 10000: overlaps its target
    const std::uint8_t* before = s.Data();
    const std::uint8_t more[3] = {1, 2, 3};
    // The pending bytes end at 90000, so three more fit before 100000.
    s.Write(more, 3);
    EXPECT_EQ(s.Data(), before) << "room behind the pending bytes: nothing moves";
    // 80003 pending and 15000 more make 95003, which the block can hold, but written at offset
    // 90003 they would run past its end.
    const std::vector<std::uint8_t> fill(15000, 9);
    s.Write(fill.data(), fill.size()); // no room behind: compacted, not grown
    EXPECT_TRUE(s.HeadAtBlockStart());
    EXPECT_EQ(s.CapacityBytes(), 100000u);
    EXPECT_TRUE(std::equal(a.begin() + 10000, a.end(), s.Data()));
    EXPECT_EQ(s.Data()[80000], 1);
    EXPECT_EQ(s.Data()[80003], 9);
}

TEST(MemStream, EmptyingRewindsAndClearKeepsTheBlock)
{
    TMemStream s;
    std::uint8_t byte = 5, out[4];
    EXPECT_EQ(s.Read(out, 4), 0u); // no block yet
    // A null source or a zero length adds nothing, whatever the other argument says.
    s.Write(nullptr, 10);
    s.Write(&byte, 0);
    EXPECT_EQ(s.Size(), 0u);
    s.Write(&byte, 1);
    s.Write(&byte, 1);
    EXPECT_EQ(s.Read(out, 1), 1u);
    // One of two bytes is read, so the head stands one byte in; only taking the last byte puts it
    // back at the start.
    EXPECT_FALSE(s.HeadAtBlockStart());
    EXPECT_EQ(s.Read(out, 4), 1u);
    EXPECT_TRUE(s.HeadAtBlockStart());
    s.Write(&byte, 1);
    s.Clear();
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.CapacityBytes(), 100000u);
}

} // namespace
} // namespace kalvo
