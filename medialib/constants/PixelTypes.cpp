#include "constants/PixelTypes.h"

#include <cstring>
#include <initializer_list>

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

namespace {

constexpr uint32_t Code(const char (&c)[5]) { return MakeFourCC(c[0], c[1], c[2], c[3]); }

bool OneOf(uint32_t code, std::initializer_list<uint32_t> codes)
{
    for (uint32_t c : codes)
        if (c == code)
            return true;
    return false;
}

int32_t Up16(int32_t v) { return (v + 15) / 16 * 16; }

} // namespace

int32_t GetFourCCFrameLayout(int32_t width, int32_t height, uint32_t fourCC, int32_t* stride, int32_t* firstRowOffset)
{
    // Wrapping arithmetic: unsigned inside, read back as signed.
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    uint32_t s = w, offset = 0, size = 0;
    if (OneOf(fourCC, {0x0A585044u, Code("Y210"), Code("Y410"), Code("V216"), Code("Y216"), Code("VUYA"),
                       Code("AYUV")}))
        s = 4 * w, size = 4 * w * h;
    else if (fourCC == 0x0C5A5958u)
        s = 6 * w, size = 6 * w * h;
    else if (OneOf(fourCC, {Code("P010"), Code("W010"), Code("W011"), Code("W012"), Code("P016"), Code("W016"),
                            Code("W009")}))
        s = 2 * w, size = 3 * w * h;
    else if (OneOf(fourCC, {Code("NV24"), Code("YV24"), Code("I444")}))
        size = 3 * w * h;
    else if (OneOf(fourCC, {Code("P210"), Code("W210"), Code("W211"), Code("W212"), Code("P216"), Code("W216"),
                            Code("W209")}))
        s = 2 * w, size = 4 * w * h;
    else if (fourCC == Code("v210"))
        s = (w * 128 / 6 / 8 + 127) / 128 * 128, size = s * h;
    else if (OneOf(fourCC, {Code("W410"), Code("W411"), Code("W412"), Code("W416"), Code("W409")}))
        s = 2 * w, size = 6 * w * h;
    else if (OneOf(fourCC, {Code("I420"), Code("YV12"), Code("IYUV")}))
        size = 3 * w * h * 4 / 8;
    else if (OneOf(fourCC, {Code("Y211"), Code("CLJR")}))
        size = w * h;
    else if (OneOf(fourCC, {Code("NV21"), Code("NV12"), Code("IMC2"), Code("IMC4")}))
        size = 3 * w * h / 2;
    else if (OneOf(fourCC, {Code("IMC1"), Code("IMC3")}))
        size = w * static_cast<uint32_t>(Up16(height) + height / 2 + Up16(height / 2));
    else if (OneOf(fourCC, {Code("I422"), Code("YV16")}))
        size = 2 * w * h;
    else if (OneOf(fourCC, {Code("YUY2"), Code("R555"), Code("R565"), Code(" Y16"), Code("YVYU"), Code("YUYV"),
                            Code("VYUY"), Code("UYVY"), Code("YuYv"), Code("UyVy")}))
        s = 2 * w, size = 2 * w * h;
    else if (OneOf(fourCC, {Code("BGR3"), Code("R24C")}))
        s = 0u - 3 * w, offset = 3 * w * (h - 1), size = 3 * w * h;
    else if (fourCC == Code("H264"))
        s = 32768, size = 32768;
    else if (OneOf(fourCC, {Code("BGR4"), Code("BGRA"), Code("ARGB"), Code("R32C"), Code("argb")}))
        s = 0u - 4 * w, offset = 4 * w * (h - 1), size = 4 * w * h;
    else if (fourCC == Code("Y416"))
        s = 8 * w, size = 8 * w * h;
    else if (OneOf(fourCC, {Code("YVU9"), Code("YUV9")}))
        size = 9 * w * h / 8;
    else if (OneOf(fourCC, {Code("B32F"), Code("Y32F")}))
        s = 16 * w, size = 16 * w * h;
    else if (fourCC == Code("Y41P"))
        s = (w + 7) / 8 * 12, size = h * s;
    if (stride)
        *stride = static_cast<int32_t>(s);
    if (firstRowOffset)
        *firstRowOffset = static_cast<int32_t>(offset);
    return static_cast<int32_t>(size);
}
