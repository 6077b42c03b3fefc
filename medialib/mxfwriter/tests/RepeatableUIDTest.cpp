#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "mxfwriter/RepeatableUIDGenerator.h"

namespace {

zarkit::UMID Umid(uint8_t last, bool extended = false)
{
    zarkit::UMID u;
    u.kind = extended ? zarkit::UMID::Extended : zarkit::UMID::Basic;
    for (size_t i = 0; i < u.bytes.size(); ++i)
        u.bytes[i] = uint8_t(i * 3 + 1);
    u.bytes[u.size() - 1] = last;
    return u;
}

std::vector<zarkit::Binary16> Draw(zarkit::MXFUIDGenerator& g, int n)
{
    std::vector<zarkit::Binary16> out;
    for (int i = 0; i < n; ++i)
        out.push_back(g.generate());
    return out;
}

} // namespace

TEST(HashLittle2, KnownValues)
{
    uint32_t c = 0, b = 0;
    HashLittle2(nullptr, 0, &c, &b);
    EXPECT_EQ(c, 0xdeadbeefu);
    EXPECT_EQ(b, 0xdeadbeefu);
    const char* text = "Four score and seven years ago";
    c = 0, b = 0;
    HashLittle2(reinterpret_cast<const uint8_t*>(text), std::strlen(text), &c, &b);
    EXPECT_EQ(c, 0x17770551u);
    EXPECT_EQ(b, 0xce7226e6u);
    c = 0, b = 1;
    HashLittle2(reinterpret_cast<const uint8_t*>(text), std::strlen(text), &c, &b);
    EXPECT_EQ(c, 0xe3607caeu);
    EXPECT_EQ(b, 0xbd371de4u);
    c = 1, b = 0;
    HashLittle2(reinterpret_cast<const uint8_t*>(text), std::strlen(text), &c, &b);
    EXPECT_EQ(c, 0xcd628161u);
    EXPECT_EQ(b, 0x6cbea4b3u);
}

TEST(RepeatableUIDGenerator, SameUmidSameSequenceAnyByteChangesIt)
{
    auto a = MakeRepeatableUIDGenerator(Umid(7));
    auto b = MakeRepeatableUIDGenerator(Umid(7));
    const auto first = Draw(*a, 50);
    EXPECT_EQ(first, Draw(*b, 50));
    EXPECT_EQ(std::set<zarkit::Binary16>(first.begin(), first.end()).size(), 50u);
    for (const auto& uid : first) {
        EXPECT_EQ(uid[6] >> 4, 4);
        EXPECT_EQ(uid[8] >> 6, 2);
    }
    EXPECT_NE(first, Draw(*MakeRepeatableUIDGenerator(Umid(8)), 50));
    // The extended kind hashes all 64 bytes: the last one counts too.
    EXPECT_NE(Draw(*MakeRepeatableUIDGenerator(Umid(1, true)), 5), Draw(*MakeRepeatableUIDGenerator(Umid(2, true)), 5));
}

TEST(RngVector, EnginesInTurnAndSeedsOfZero)
{
    util::minstd_rng_vector rng;
    EXPECT_EQ(rng.next(), 16807u);
    const uint32_t seeds[] = {2147483647u, 5u, 0u};
    rng.reseed(std::begin(seeds), std::end(seeds));
    EXPECT_EQ(rng.states(), (std::vector<uint32_t>{1, 5, 1}));
    EXPECT_EQ(rng.next(), 16807u);
    EXPECT_EQ(rng.next(), 5u * 16807u);
    EXPECT_EQ(rng.next(), 16807u);
    EXPECT_EQ(rng.next(), uint32_t(uint64_t(16807) * 16807 % 2147483647));
    rng.states().clear();
    EXPECT_THROW(rng.next(), std::out_of_range);
}

TEST(UniformSmallint, ByteIsBitsTenToSeventeen)
{
    struct Fixed
    {
        static constexpr uint32_t min() { return 1; }
        static constexpr uint32_t max() { return 2147483646; }
        uint32_t value;
        uint32_t operator()() { return value; }
    };
    util::uniform_smallint<uint8_t> bytes(0, 255);
    Fixed one{1}, next{1025}, top{2147483646};
    EXPECT_EQ(bytes(one), 0);
    EXPECT_EQ(bytes(next), 1);
    EXPECT_EQ(bytes(top), uint8_t((2147483645u >> 10) & 0xFF));
}
