// The MVC access-unit splitter: NAL units cut at start codes, grouped into
// access units shared by both views, and put into one decoding order.
#include <gtest/gtest.h>

#include <vector>

#include "decoders/MvcAccessUnitSplitter.h"
#include "fileio/KuResultCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Units, each with a three-byte start code unless given whole.
Bytes Units(std::initializer_list<Bytes> units)
{
    Bytes out;
    for (const Bytes& u : units)
    {
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

std::vector<int> Types(const MvcAccessUnit& unit)
{
    std::vector<int> types;
    for (size_t i = 0; i < unit.Size(); ++i)
        types.push_back(unit.At(i).type);
    return types;
}

TEST(MvcSplitter, TwoViewsMakeOneAccessUnitInDecodingOrder)
{
    MvcAccessUnitSplitter splitter;
    ASSERT_EQ(0, splitter.Initialize());
    // Base view: a four-byte start code first, and one inside.
    Bytes base = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x67, 0x64, 0x00, 0, 0, 0, 1, 0x65, 0x88, 0x84};
    Bytes dependent = Units({{0x18, 0x01}, {0x0F, 0x02}, {0x14, 0x03}});
    ASSERT_EQ(0, splitter.Add(base.data(), base.data() + base.size(), 0));
    bool match = true;
    EXPECT_EQ(0, splitter.ViewsMatch(&match));
    EXPECT_FALSE(match);
    ASSERT_EQ(0, splitter.Add(dependent.data(), dependent.data() + dependent.size(), 1));
    EXPECT_EQ(0, splitter.ViewsMatch(&match));
    EXPECT_TRUE(match);
    ASSERT_EQ(0, splitter.SortSlots());
    MvcAccessUnit* const* current = nullptr;
    MvcAccessUnit* const* free = nullptr;
    ASSERT_EQ(0, splitter.GetCurrent(&current));
    ASSERT_EQ(0, splitter.GetFreeSlot(&free));
    ASSERT_EQ(1, free - current);
    const MvcAccessUnit& unit = **current;
    EXPECT_EQ((std::vector<int>{9, 7, 24, 15, 5, 20}), Types(unit));
    // The four-byte start code at the payload's start stays whole; the
    // extra zero of a later one ends the unit before it.
    EXPECT_EQ((Bytes{0, 0, 0, 1, 0x09, 0xF0}), Bytes(unit.At(0).bytes.begin(), unit.At(0).bytes.end()));
    EXPECT_EQ((Bytes{0, 0, 1, 0x67, 0x64, 0x00, 0}), Bytes(unit.At(1).bytes.begin(), unit.At(1).bytes.end()));
    EXPECT_EQ((Bytes{0, 0, 1, 0x65, 0x88, 0x84}), Bytes(unit.At(4).bytes.begin(), unit.At(4).bytes.end()));
    EXPECT_EQ(1, unit.At(2).viewIndex);
    EXPECT_EQ(0, unit.At(1).viewIndex);
    EXPECT_EQ(0xFFFF, unit.At(0).seiPayloadType);

    // After Reset the next pair starts over.
    EXPECT_EQ(0, splitter.Reset());
    EXPECT_EQ(0, splitter.ViewsMatch(&match));
    EXPECT_FALSE(match);
    EXPECT_EQ(KU_E_FAIL, splitter.GetCurrent(&current));
}

TEST(MvcSplitter, UnitsBeforeTheFirstDelimiterAreDroppedAndAThirdIsRefused)
{
    MvcAccessUnitSplitter splitter;
    ASSERT_EQ(0, splitter.Initialize());
    Bytes base = Units({{0x67, 1}, {0x09, 0}, {0x65, 2}, {0x09, 0}, {0x41, 3}});
    ASSERT_EQ(0, splitter.Add(base.data(), base.data() + base.size(), 0));
    Bytes first = Units({{0x18}, {0x14, 1}});
    ASSERT_EQ(0, splitter.Add(first.data(), first.data() + first.size(), 1));
    bool match = true;
    splitter.ViewsMatch(&match);
    EXPECT_FALSE(match) << "two base access units against one";
    Bytes third = Units({{0x09, 0}});
    EXPECT_EQ(KU_E_FAIL, splitter.Add(third.data(), third.data() + third.size(), 0));
    Bytes second = Units({{0x18}, {0x14, 2}});
    ASSERT_EQ(0, splitter.Add(second.data(), second.data() + second.size(), 1));
    splitter.ViewsMatch(&match);
    EXPECT_TRUE(match);
    ASSERT_EQ(0, splitter.SortSlots());
    MvcAccessUnit* const* current = nullptr;
    MvcAccessUnit* const* free = nullptr;
    ASSERT_EQ(0, splitter.GetCurrent(&current));
    ASSERT_EQ(0, splitter.GetFreeSlot(&free));
    ASSERT_EQ(2, free - current);
    EXPECT_EQ((std::vector<int>{9, 24, 5, 20}), Types(*current[0]));
    EXPECT_EQ((std::vector<int>{9, 24, 1, 20}), Types(*current[1]));
}

TEST(MvcSplitter, BadStartCodesAreRefused)
{
    MvcAccessUnitSplitter splitter;
    const Bytes aud = Units({{0x09, 0}});
    EXPECT_EQ(KU_E_FAIL, splitter.Add(aud.data(), aud.data() + aud.size(), 0)) << "not initialised";
    EXPECT_EQ(0, splitter.Reset());
    ASSERT_EQ(0, splitter.Initialize());
    const Bytes cases[] = {{0x47, 0x11, 0, 0, 1, 0x09}, {0, 0, 0, 0}, {0, 0, 1}, {0, 2, 0, 1, 0x09}};
    for (const Bytes& c : cases)
        EXPECT_EQ(KU_E_FAIL, splitter.Add(c.data(), c.data() + c.size(), 0));
    EXPECT_EQ(KU_E_FAIL, splitter.Add(aud.data(), aud.data(), 0));
}

TEST(MvcSplitter, SortKeysForSeiFillerAndEndUnits)
{
    KuBlockArena arena;
    ASSERT_EQ(0, arena.Init());
    {
        MvcAccessUnit unit(&arena);
        // SEI payload types: FF FF 05 is 515; 0 is a buffering period, the
        // first 37 after it goes before other SEI, later ones after.
        Bytes payload = Units({{0x0B},
                               {0x0C, 1},
                               {0x06, 0x25, 0},
                               {0x06, 0xFF, 0xFF, 0x05},
                               {0x06, 0x00, 1},
                               {0x06, 0x25, 2},
                               {0x06, 0x25, 3},
                               {0x0A},
                               {0x0E, 1},
                               {0x68, 0},
                               {0x0C, 2},
                               {0x41, 1}});
        ASSERT_EQ(0, unit.AddFromBuffer(payload.data(), payload.data() + payload.size(), 0));
        EXPECT_EQ(515, unit.At(3).seiPayloadType);
        ASSERT_EQ(0, unit.SortNalUnits());
        std::vector<std::pair<int, uint32_t>> order;
        for (size_t i = 0; i < unit.Size(); ++i)
            order.push_back({unit.At(i).type, unit.At(i).orderKey});
        const std::vector<std::pair<int, uint32_t>> expected = {
            {8, 2}, {6, 6}, {6, 7}, {6, 8}, {6, 9}, {6, 9}, {14, 10}, {1, 12}, {12, 13}, {12, 13}, {10, 997}, {11, 998}};
        EXPECT_EQ(expected, order);
        uint32_t count = 0;
        unit.CountType(&count, 6);
        EXPECT_EQ(5u, count);
    }
    const struct
    {
        Bytes lastHeader;
        uint32_t fillerKey;
    } fillers[] = {{{0x65}, 13}, {{0x14}, 15}, {{0x67}, 996}};
    for (const auto& f : fillers)
    {
        MvcAccessUnit unit(&arena);
        Bytes payload = Units({{0x0C, 1}, {0x09}, f.lastHeader});
        ASSERT_EQ(0, unit.AddFromBuffer(payload.data(), payload.data() + payload.size(), 0));
        ASSERT_EQ(0, unit.SortNalUnits());
        for (size_t i = 0; i < unit.Size(); ++i)
        {
            if (unit.At(i).type == 12)
            {
                EXPECT_EQ(f.fillerKey, unit.At(i).orderKey);
            }
        }
    }
}

} // namespace
