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
