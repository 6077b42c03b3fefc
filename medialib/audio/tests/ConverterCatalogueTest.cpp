#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/convert/ConverterCatalogue.h"

namespace {
std::string Narrow(const char16_t* t)
{
    std::string s;
    for (; *t; ++t)
        s.push_back(char(*t));
    return s;
}
} // namespace

TEST(ConverterCatalogue, RowsNameTheirConverters)
{
    const SampleConverterRow* rows = SampleConverterCatalogue();
    struct Case
    {
        int row;
        const char* source;
        const char* destination;
        const char* to;
        const char* from;
        const char* cls;
    } cases[] = {
        {1, "PCM_8_UNSIGNED", "FLOAT", "FloatFrom8Bit", "8BitFromFloat", "CLASS_GENERIC"},
        {5, "PCM_24", "FLOAT", "FloatFrom24BitPacked", "24BitPackedFromFloat", "CLASS_GENERIC"},
        {7, "PCM_24_UNPACKED", "FLOAT", "FloatFrom24Bit", "24BitFromFloat", "CLASS_GENERIC"},
        {18, "PCM_16_BIGENDIAN", "FLOAT_BIGENDIAN", "FloatBigEndianFrom16BitBigEndian",
         "16BitBigEndianFromFloatBigEndian", "CLASS_GENERIC"},
        {28, "PCM_24_UNPACKED", "DOUBLE_BIGENDIAN", "DoubleBigEndianFrom24Bit", "24BitFromDoubleBigEndian",
         "CLASS_GENERIC"},
        {31, "FLOAT_BIGENDIAN", "FLOAT_BIGENDIAN", "FloatBigEndianFromFloatBigEndian",
         "FloatBigEndianFromFloatBigEndian", "CLASS_GENERIC"},
        {33, "PCM_16", "FLOAT", "FloatFrom16Bit_SSE2", "16BitFromFloat_SSE", "CLASS_P4"},
        {35, "PCM_16", "DOUBLE", "DoubleFrom16Bit", "16BitFromDouble", "CLASS_P4"},
    };
    for (const auto& c : cases) {
        const SampleConverterRow& r = rows[c.row - 1];
        EXPECT_EQ(Narrow(r.sourceTypeName), c.source) << c.row;
        EXPECT_EQ(Narrow(r.destinationTypeName), c.destination) << c.row;
        EXPECT_EQ(Narrow(r.toName), c.to) << c.row;
        EXPECT_EQ(Narrow(r.fromName), c.from) << c.row;
        EXPECT_EQ(Narrow(r.className), c.cls) << c.row;
    }
    for (int i = 0; i < kSampleConverterRows; ++i) {
        EXPECT_NE(rows[i].toConverter, nullptr) << i + 1;
        EXPECT_NE(rows[i].fromConverter, nullptr) << i + 1;
        EXPECT_EQ(rows[i].toConverter, GetSampleConverter(rows[i].destinationType, rows[i].sourceType)) << i + 1;
    }
}

TEST(ConverterCatalogue, RampsAndOffsets)
{
    uint8_t b[4];
    EXPECT_EQ(FillSampleRamp(kPcm8Signed, kFloat, 0, b, 4), 4);
    EXPECT_EQ(int8_t(b[0]), -128);
    EXPECT_EQ(int8_t(b[3]), -125);
    EXPECT_EQ(FillSampleRamp(kPcm8Unsigned, kFloat, 0, b, 2), 2);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(FillSampleRamp(kFloat, kFloat, 0, b, 1), 0);
    uint8_t wide[9];
    ASSERT_EQ(FillSampleRamp(kPcm24, kFloat, 16777214, wide, 3), 3);
    // Held at the top once it reaches it.
    EXPECT_EQ(std::memcmp(wide, "\xfe\xff\x7f\xff\xff\x7f\xff\xff\x7f", 9), 0);

    // Half a step: odd samples go up one, even ones stay, saturated at the top.
    int16_t s[4] = {-3, 2, 5, 32767};
    float f[4] = {0, 0, 0, 0};
    OffsetTestSamples(s, kPcm16, f, kFloat, 4, 0.5);
    EXPECT_EQ(s[0], -2);
    EXPECT_EQ(s[1], 2);
    EXPECT_EQ(s[2], 6);
    EXPECT_EQ(s[3], 32767);
    EXPECT_FLOAT_EQ(f[0], 1.0f / 65536);
    int16_t t[2] = {2, 3};
    float g[2] = {0, 0};
    OffsetTestSamples(t, kPcm16, g, kFloat, 2, -1.7);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
}

TEST(ConverterCatalogue, SelfTestRoundTripsAndHonoursItsFlags)
{
    EXPECT_EQ(TestSampleConverters({16, 4}), 0);
    // Without flag 4 no row is tested; the second class never is.
    EXPECT_EQ(TestSampleConverters({64, 2}), 0);
    EXPECT_EQ(TestSampleConverters({0, 4}), 0);
}
