#include <gtest/gtest.h>

#include <vector>

#include "render/AvcConfigBoxes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An avcC box with 4-byte NAL lengths, one 4-byte SPS and one 2-byte PPS.
Bytes AvcC()
{
    Bytes b = {0, 0, 0, 0, 'a', 'v', 'c', 'C', 1, 0x64, 0x00, 0x28, 0xFF, 0xE1,
               0, 4, 0x67, 0x64, 0x00, 0x28, 1, 0, 2, 0x68, 0xEE};
    b[3] = static_cast<uint8_t>(b.size());
    return b;
}

TEST(AvcConfigBoxes, NalLengthSize)
{
    Bytes description = {0, 0, 0, 0, 'a', 'v', 'c', '1'};
    const Bytes box = AvcC();
    description.insert(description.end(), box.begin(), box.end());
    EXPECT_EQ(FindNalLengthSize(description.data(), description.size()), 4u);

    Bytes two = description;
    two[8 + 12] = 0xFD;
    EXPECT_EQ(FindNalLengthSize(two.data(), two.size()), 2u);

    Bytes hevc(40, 0);
    hevc[4] = 'h', hevc[5] = 'v', hevc[6] = 'c', hevc[7] = 'C';
    hevc[8 + 21] = 0x03;
    EXPECT_EQ(FindNalLengthSize(hevc.data(), hevc.size()), 4u);

    // No tag, or a tag whose box is cut before the field.
    EXPECT_EQ(FindNalLengthSize(description.data(), 8), 0u);
    EXPECT_EQ(FindNalLengthSize(description.data(), 8 + 8 + 4), 0u);
    EXPECT_EQ(FindNalLengthSize(nullptr, 100), 0u);
}

TEST(AvcConfigBoxes, ParameterSets)
{
    const Bytes box = AvcC();
    std::vector<ParameterSetBytes> sps, pps;
    ASSERT_TRUE(FindAvcCParameterSets(box.data(), box.size(), sps, pps));
    ASSERT_EQ(sps.size(), 1u);
    ASSERT_EQ(pps.size(), 1u);
    EXPECT_EQ(sps[0].first, box.data() + 16);
    EXPECT_EQ(sps[0].second, 4u);
    EXPECT_EQ(pps[0].first, box.data() + 23);
    EXPECT_EQ(pps[0].second, 2u);

    // Entries running past the box are refused, not read.
    for (size_t cut : {box.size() - 1, size_t(20), size_t(18)}) {
        std::vector<ParameterSetBytes> s, p;
        EXPECT_FALSE(FindAvcCParameterSets(box.data(), static_cast<uint32_t>(cut), s, p)) << cut;
    }
    Bytes other = box;
    other[7] = 'X';
    std::vector<ParameterSetBytes> s, p;
    EXPECT_FALSE(FindAvcCParameterSets(other.data(), other.size(), s, p));
}

} // namespace
