// The simulated server's reading of uploaded lists: malformed uploads are
// refused with a reason, well-formed ones decode field by field.

#include "SimUploadRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> emptyList(std::size_t trackBytes)
{
    return std::vector<uint8_t>(264 + trackBytes, 0);
}

void putBe16(std::vector<uint8_t>& d, std::size_t at, uint16_t v)
{
    d[at] = uint8_t(v >> 8);
    d[at + 1] = uint8_t(v);
}

} // namespace

TEST(SimUploadRecords, EditListLayoutsAndMalformedLists)
{
    SimEditList list;
    std::string error;
    // Variable layout without items: nine counts of 0.
    ASSERT_TRUE(DecodeEditList(emptyList(36), list, error)) << error;
    EXPECT_FALSE(list.fixedLayout);

    // Fixed layout with one video item.
    std::vector<uint8_t> fixed = emptyList(9 * 10004);
    putBe16(fixed, 264, 1);
    fixed[264 + 4 + 72 + 3] = 10;
    ASSERT_TRUE(DecodeEditList(fixed, list, error)) << error;
    EXPECT_TRUE(list.fixedLayout);
    ASSERT_EQ(list.tracks[0].size(), 1u);
    EXPECT_EQ(list.tracks[0][0].in, 10);

    struct Bad {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> tooManyServers = emptyList(36);
    tooManyServers[4] = 33;
    std::vector<uint8_t> countPastEnd = emptyList(36);
    putBe16(countPastEnd, 264, 2);
    std::vector<uint8_t> hugeCount = emptyList(36 + 301 * 100);
    putBe16(hugeCount, 264, 301);
    const Bad bad[] = {
        {"short", std::vector<uint8_t>(100, 0)},
        {"33 servers", tooManyServers},
        {"items past the end", countPastEnd},
        {"more than 300 items", hugeCount},
        {"trailing bytes", emptyList(37)},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(DecodeEditList(b.data, list, error)) << b.name;
        EXPECT_FALSE(error.empty()) << b.name;
    }
}

TEST(SimUploadRecords, CutOutStillAndCharacterRecords)
{
    std::string error;
    std::vector<SimCutOutRecord> cut;
    EXPECT_FALSE(DecodeCutOutRecords(std::vector<uint8_t>(13, 0), cut, error));
    ASSERT_TRUE(DecodeCutOutRecords({0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0, 0x43, 0x26, 0xAA, 0xAB}, cut, error));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].pan, 1.0f);
    EXPECT_EQ(cut[0].tilt, -1.0f);
    EXPECT_NEAR(cut[0].zoom, 166.6667f, 1e-3);

    std::vector<SimStillPoint> still;
    ASSERT_TRUE(DecodeStillPoints({0x80, 0, 0, 0x64, 0x40, 0, 0, 1, 0, 0, 0, 2}, still, error));
    ASSERT_EQ(still.size(), 3u);
    EXPECT_TRUE(still[0].stopReverse && !still[0].stopForward);
    EXPECT_EQ(still[0].frame, 100);
    EXPECT_TRUE(still[1].stopForward && !still[1].stopReverse);
    EXPECT_TRUE(still[2].stopForward && still[2].stopReverse);
    EXPECT_FALSE(DecodeStillPoints({0xC0, 0, 0, 1}, still, error));
    EXPECT_FALSE(DecodeStillPoints({0, 0, 1}, still, error));

    std::vector<uint8_t> record(308, 0x80);
    record[0] = 1;
    record[2] = 5;
    std::memcpy(record.data() + 4, "\x00\x00\x01\x02", 4);
    std::memcpy(record.data() + 24, "CAM A", 5);
    std::memcpy(record.data() + 48 + 44, "AB", 2);
    std::vector<SimCharSuper> chars;
    ASSERT_TRUE(DecodeCharSuperRecords(record, chars, error));
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_TRUE(chars[0].displayOn);
    EXPECT_EQ(chars[0].prerollSeconds, 5);
    EXPECT_EQ(chars[0].in, 258);
    EXPECT_EQ(chars[0].title, "CAM A");
    EXPECT_EQ(chars[0].lines[1].substr(0, 3), "AB ");
    EXPECT_EQ(chars[0].lines[1].size(), 40u);
    EXPECT_FALSE(DecodeCharSuperRecords(std::vector<uint8_t>(307, 0), chars, error));
}
