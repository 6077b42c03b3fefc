// Bank manager: placement in the circular region, wrap, locked banks in the
// way, the searches, the recent list.
#include "CBankMng.h"

#include <gtest/gtest.h>

#include <cstring>

using qtx60::CBankMng;

namespace {

struct Region : CBankMng
{
    Region(uint32_t start = 0x1000000, uint32_t end = 0x1400000)
    {
        regionStart = start;
        regionEnd = end;
        Reset();
    }
    std::vector<std::pair<uint32_t, uint32_t>> layout() const  // id, start
    {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const auto& b : banks)
            v.emplace_back(b.id, BankStart(b));
        return v;
    }
};

using Layout = std::vector<std::pair<uint32_t, uint32_t>>;

} // namespace

TEST(CardBankMng, AppendsInOrderAndWrapsToTheRegionStart)
{
    Region r;
    EXPECT_EQ(r.Allocate(1, 0x100000), 0x1000000);
    EXPECT_EQ(r.Allocate(2, 0x100000), 0x1100000);
    EXPECT_EQ(r.Allocate(3, 0x100000), 0x1200000);
    EXPECT_EQ(r.Allocate(4, 0x80000), 0x1300000);
    // 0x80000 left at the end: the next 0x100000 wraps and replaces bank 1.
    EXPECT_EQ(r.Allocate(5, 0x100000), 0x1000000);
    EXPECT_EQ(r.layout(), (Layout{{2, 0x1100000}, {3, 0x1200000}, {4, 0x1300000}, {5, 0x1000000}}));
}

TEST(CardBankMng, LockedBanksSendTheAllocationToTheSearch)
{
    Region r;
    for (uint32_t id = 1; id <= 4; ++id)
        ASSERT_GE(r.Allocate(id, 0x100000), 0);
    // The wrap candidate (bank 1) is locked: the forward search reuses the
    // first free run, bank 2.
    ASSERT_EQ(r.Lock(1), 0u);
    EXPECT_EQ(r.Allocate(5, 0x100000), 0x1100000);
    EXPECT_EQ(r.layout(), (Layout{{1, 0x1000000}, {5, 0x1100000}, {3, 0x1200000}, {4, 0x1300000}}));
    // A run of two banks makes room for a larger piece.
    ASSERT_EQ(r.Lock(5), 0u);
    EXPECT_EQ(r.Allocate(6, 0x180000), 0x1200000);
    EXPECT_EQ(r.layout(), (Layout{{1, 0x1000000}, {5, 0x1100000}, {6, 0x1200000}}));
    // Every run meets a locked bank.
    ASSERT_EQ(r.Lock(6), 0u);
    EXPECT_EQ(r.Allocate(7, 0x200000), -1);
}

TEST(CardBankMng, OlderIdsArePlacedBeforeTheFront)
{
    Region r;
    ASSERT_EQ(r.Allocate(10, 0x100000), 0x1000000);
    ASSERT_EQ(r.Allocate(11, 0x100000), 0x1100000);
    // No room before the front bank: the piece goes to the region's end.
    EXPECT_EQ(r.Allocate(9, 0x100000), 0x1300000);
    // Room right below the front bank.
    EXPECT_EQ(r.Allocate(8, 0x80000), 0x1280000);
    EXPECT_EQ(r.layout(), (Layout{{8, 0x1280000}, {9, 0x1300000}, {10, 0x1000000}, {11, 0x1100000}}));
}

TEST(CardBankMng, BackwardSearchReusesTheNewestFreeRun)
{
    Region r;
    for (uint32_t id = 10; id <= 13; ++id)
        ASSERT_GE(r.Allocate(id, 0x100000), 0);
    // An older id wraps to the region's end, where bank 13 is locked.
    ASSERT_EQ(r.Lock(13), 0u);
    EXPECT_EQ(r.Allocate(9, 0x80000), 0x1280000);
    EXPECT_EQ(r.layout(), (Layout{{10, 0x1000000}, {11, 0x1100000}, {9, 0x1280000}, {13, 0x1300000}}));
    // A run of banks 11 and 9 reaching down to the front: the front bank is
    // covered by the new bank and leaves the list with the run.
    EXPECT_EQ(r.Allocate(5, 0x280000), 0x1080000);
    EXPECT_EQ(r.layout(), (Layout{{5, 0x1080000}, {13, 0x1300000}}));
}

TEST(CardBankMng, ABankLargerThanTheRegionIsRefused)
{
    Region r;
    EXPECT_EQ(r.Allocate(1, 0x400001), -1);
    EXPECT_TRUE(r.banks.empty());
    ASSERT_EQ(r.Allocate(1, 0x100000), 0x1000000);
    EXPECT_EQ(r.Allocate(2, 0x500000), -1);
    EXPECT_EQ(r.Allocate(3, 0x400000), 0x1000000);  // exactly the region
}

TEST(CardBankMng, DescriptorsStatesAndTheRecentList)
{
    Region r;
    for (uint32_t id = 1; id <= 6; ++id)
        ASSERT_GE(r.Allocate(id, 0x10000), 0);
    uint8_t d[180] = {};
    uint8_t out[180] = {};
    EXPECT_EQ(r.GetDescriptor(2, out), 1u) << "placed, not yet described";
    d[0] = 0xAB;
    uint32_t start = 0x1010000, size = 0x10000;
    std::memcpy(d + 24, &start, 4);
    std::memcpy(d + 28, &size, 4);
    EXPECT_EQ(r.Describe(2, d), 0u);
    EXPECT_EQ(r.Describe(99, d), 1u);
    EXPECT_EQ(r.GetDescriptor(2, out), 0u);
    EXPECT_EQ(out[0], 0xAB);

    for (uint32_t id = 1; id <= 6; ++id)
        ASSERT_EQ(r.Lock(id), 0u);
    EXPECT_EQ(r.Lock(42), 1u);
    std::vector<int64_t> recent;
    for (size_t i = 0; i < 6; ++i)
        recent.push_back(r.RecentId(i));
    EXPECT_EQ(recent, (std::vector<int64_t>{6, 5, 4, 3, 2, -1}));

    EXPECT_EQ(r.Consume(0x10000, 0x1010000), 0u);
    EXPECT_EQ(r.readPosition, 0x1020000u);
    EXPECT_EQ(r.banks[1].state, qtx60::kBankReleased);
    EXPECT_EQ(r.banks[0].state, qtx60::kBankLocked);
    r.ReleaseAll();
    for (const auto& b : r.banks)
        EXPECT_EQ(b.state, qtx60::kBankReleased);
    EXPECT_EQ(r.RecentId(0), -1);
}
