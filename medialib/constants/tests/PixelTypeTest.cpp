#include <gtest/gtest.h>

#include "constants/PixelTypes.h"

namespace {

TEST(PixelTypes, NamesBothWays)
{
    const struct
    {
        int32_t code;
        const char* name;
    } cases[] = {{0x0, "UNKNWN"}, {0x100, "RGBA8u"}, {0x406, "DNxHD444"}, {0x1002, "v210"},
                 {0x2007, "YVU10"},  {0x200, "GBR10"},  {0x10000, "WRAW"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PixelTypeName(c.code), c.name);
        EXPECT_EQ(PixelTypeFromName(c.name), c.code);
    }
    EXPECT_EQ(PixelTypeName(0x2008), "");
    EXPECT_EQ(PixelTypeName(-1), "");
    for (const char* unknown : {"yuyv", "YUYV ", "", "BGRA"})
        EXPECT_EQ(PixelTypeFromName(unknown), 0) << '"' << unknown << '"';
}

TEST(PixelTypes, FourCharacterCodesBothWays)
{
    EXPECT_EQ(MakeFourCC('I', '4', '2', '0'), 0x30323449u);
    const struct
    {
        int32_t code;
        uint32_t fourCC;
    } cases[] = {
        {0x2000, MakeFourCC('I', '4', '2', '0')}, {0x2002, MakeFourCC('Y', 'V', '1', '2')},
        {0x2003, MakeFourCC('Y', 'V', '1', '6')}, {0x2007, MakeFourCC('W', '2', '1', '0')},
        {0x1000, MakeFourCC('Y', 'U', 'Y', '2')}, {0x1001, MakeFourCC('U', 'Y', 'V', 'Y')},
        {0x1002, MakeFourCC('v', '2', '1', '0')}, {0x400, MakeFourCC('B', 'G', 'R', '3')},
        {0x100, MakeFourCC('B', 'G', 'R', 'A')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FourCCFromPixelType(c.code), c.fourCC) << std::hex << c.code;
        EXPECT_EQ(PixelTypeFromFourCC(c.fourCC), c.code) << std::hex << c.code;
    }
    EXPECT_EQ(FourCCFromPixelType(0x2001), 0u); // NV12 has none
    EXPECT_EQ(PixelTypeFromFourCC(MakeFourCC('Y', 'U', 'Y', 'V')), 0);
    EXPECT_EQ(PixelTypeFromFourCC(0), 0);
}

} // namespace

TEST(FourCCFrameLayout, StridesOffsetsAndSizes)
{
    struct Case
    {
        const char* code;
        int32_t width, height, stride, offset, size;
    } cases[] = {
        {"v210", 1920, 1080, 5120, 0, 5529600},
        {"v210", 1280, 720, 3456, 0, 3456 * 720},
        {"W210", 1920, 1080, 3840, 0, 8294400},
        {"BGRA", 1920, 1080, -7680, 8286720, 8294400},
        {"BGR3", 4, 2, -12, 12, 24},
        {"I420", 1920, 1080, 1920, 0, 3110400},
        {"YUY2", 10, 2, 20, 0, 40},
        {"NV12", 8, 4, 8, 0, 48},
        {"IMC1", 8, 20, 8, 0, 8 * (32 + 10 + 16)},
        {"Y41P", 9, 2, 24, 0, 48},
        {"H264", 9, 2, 32768, 0, 32768},
        {"Y416", 3, 2, 24, 0, 48},
        {"XXXX", 7, 2, 7, 0, 0},
    };
    for (const Case& c : cases)
    {
        int32_t stride = 0, offset = -1;
        const uint32_t code = MakeFourCC(c.code[0], c.code[1], c.code[2], c.code[3]);
        EXPECT_EQ(c.size, GetFourCCFrameLayout(c.width, c.height, code, &stride, &offset)) << c.code;
        EXPECT_EQ(c.stride, stride) << c.code;
        EXPECT_EQ(c.offset, offset) << c.code;
        // Null outputs are skipped.
        EXPECT_EQ(c.size, GetFourCCFrameLayout(c.width, c.height, code)) << c.code;
    }
    // The numbered codes.
    EXPECT_EQ(4 * 6 * 2, GetFourCCFrameLayout(6, 2, 0x0A585044u));
    EXPECT_EQ(6 * 6 * 2, GetFourCCFrameLayout(6, 2, 0x0C5A5958u));
    EXPECT_EQ(MakeFourCC('W', '2', '1', '0'), FourCCFromPixelType(8199));
    EXPECT_EQ(0u, FourCCFromPixelType(8193));
}
