#include "constants/PixelTypes.h"

#include <cstring>

namespace {

struct PixelTypeNameRow
{
    int32_t code;
    const char* name;
};

// Both sides unique.
constexpr PixelTypeNameRow kPixelTypeNames[] = {
    {0x0, "UNKNWN"},     {0x100, "RGBA8u"},   {0x101, "RGBA16u"},  {0x102, "RGBA16s"}, {0x103, "RGBA16f"},
    {0x104, "RGBA32f"},  {0x200, "GBR10"},    {0x201, "GBR12"},    {0x400, "RGB8u"},   {0x401, "BGR8u"},
    {0x402, "RGB16u"},   {0x403, "RGB16f"},   {0x404, "RGB32f"},   {0x405, "R10k"},    {0x406, "DNxHD444"},
    {0x407, "ARGB16u"},  {0x1000, "YUYV"},    {0x1001, "UYVY"},    {0x1002, "v210"},   {0x1003, "DNxHD10"},
    {0x1004, "YUVA16"},  {0x2000, "I420"},    {0x2001, "NV12"},    {0x2002, "YV12"},   {0x2003, "YV16"},
    {0x2004, "P010"},    {0x2005, "P016"},    {0x2006, "YUV10"},   {0x2007, "YVU10"},  {0x10000, "WRAW"},
};

struct PixelTypeFourCCRow
{
    int32_t code;
    uint32_t fourCC;
};

// Names and four-character codes differ for several layouts (RGBA8u travels
// as BGRA, YUYV as YUY2, YVU10 as W210).
constexpr PixelTypeFourCCRow kPixelTypeFourCCs[] = {
    {0x2000, MakeFourCC('I', '4', '2', '0')}, {0x2002, MakeFourCC('Y', 'V', '1', '2')},
    {0x2003, MakeFourCC('Y', 'V', '1', '6')}, {0x2007, MakeFourCC('W', '2', '1', '0')},
    {0x1000, MakeFourCC('Y', 'U', 'Y', '2')}, {0x1001, MakeFourCC('U', 'Y', 'V', 'Y')},
    {0x1002, MakeFourCC('v', '2', '1', '0')}, {0x400, MakeFourCC('B', 'G', 'R', '3')},
    {0x100, MakeFourCC('B', 'G', 'R', 'A')},
};

} // namespace

std::string PixelTypeName(int32_t pixelType)
{
    for (const PixelTypeNameRow& row : kPixelTypeNames) {
        if (row.code == pixelType)
            return row.name;
    }
    return std::string();
}

int32_t PixelTypeFromName(const std::string& name)
{
    for (const PixelTypeNameRow& row : kPixelTypeNames) {
        if (name == row.name)
            return row.code;
    }
    return 0;
}

uint32_t FourCCFromPixelType(int32_t pixelType)
{
    for (const PixelTypeFourCCRow& row : kPixelTypeFourCCs) {
        if (row.code == pixelType)
            return row.fourCC;
    }
    return 0;
}

int32_t PixelTypeFromFourCC(uint32_t fourCC)
{
    for (const PixelTypeFourCCRow& row : kPixelTypeFourCCs) {
        if (row.fourCC == fourCC)
            return row.code;
    }
    return 0;
}
