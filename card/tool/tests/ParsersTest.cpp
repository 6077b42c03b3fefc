// Value parsers and the video format table.
#include "shell/ValueParsers.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(CardToolParsers, VideoInfo)
{
    const struct { const char* text; int w, h, d; } cases[] = {
        {"3840x2160_12", 3840, 2160, 4}, {"1920x1080_10", 1920, 1080, 2}, {"1280x720", 1280, 1080, 0},
        {"abc", 1920, 1080, 0},          {"720x486_8", 720, 486, 0},     {"0x500x200_10", 0, 500, 2},
        {"1920x1080_10x", 1920, 1080, 2}, {"1920x1080_1234567890123456", 1920, 1080, 0}, {"", 1920, 1080, 0},
    };
    for (const auto& c : cases) {
        int w = -1, h = -1, d = -1;
        EXPECT_EQ(ParseVideoInfo(c.text, &w, &h, &d), 0);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(d, c.d) << c.text;
    }
}

TEST(CardToolParsers, PortFormat)
{
    int port = -1, format = kNoFormat, value = -1;
    EXPECT_EQ(ParsePortFormat("1,1920x1080@50i,3", &port, &format, &value), 0);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(format, 3);
    EXPECT_EQ(value, 3);

    format = kNoFormat;
    EXPECT_EQ(ParsePortFormat("2,0x21", &port, &format, &value), 0);
    EXPECT_EQ(format, 0x21);
    format = 4;
    EXPECT_EQ(ParsePortFormat("2,0x21", &port, &format, &value), 0);
    EXPECT_EQ(format, 4) << "a number counts only when no format was held";

    format = kNoFormat;
    EXPECT_EQ(ParsePortFormat("2,99", &port, &format, &value), -2);
    format = -1;
    EXPECT_EQ(ParsePortFormat("2,99", &port, &format, &value), 0);
    EXPECT_EQ(format, -1);

    EXPECT_EQ(ParsePortFormat("", &port, &format, &value), -1);
    EXPECT_EQ(ParsePortFormat(",5", &port, &format, &value), -1);
    port = -1;
    EXPECT_EQ(ParsePortFormat("0x3", &port, &format, &value), 0);
    EXPECT_EQ(port, 3);
}

TEST(CardToolParsers, AddressValues)
{
    uint32_t a = 0, v1 = 0, v2 = 0, v3 = 0;
    EXPECT_EQ(ParseAddrValues("0,1,2", &a, &v1, &v2, &v3), -1);
    EXPECT_EQ(ParseAddrValues("1000,5", &a, &v1, &v2, &v3), -1);
    EXPECT_EQ(ParseAddrValues("1000,,6", &a, &v1, &v2, &v3), -1);
    ASSERT_EQ(ParseAddrValues("1000,5,6", &a, &v1, &v2, &v3), 0);
    EXPECT_EQ(a, 0x1000u);
    EXPECT_EQ(v1, 5u);
    EXPECT_EQ(v2, 6u);
    EXPECT_EQ(v3, 6u);
    ASSERT_EQ(ParseAddrValues("ff,0x10,010,7", &a, &v1, &v2, &v3), 0);
    EXPECT_EQ(a, 0xFFu);
    EXPECT_EQ(v1, 16u);
    EXPECT_EQ(v2, 8u);
    EXPECT_EQ(v3, 7u);
}

TEST(CardToolParsers, Timecodes)
{
    const struct { const char* text; int32_t packed; } cases[] = {
        {"23:59:59:29*", 0x173B3B9D}, {"00:00:00:00", 0},   {"24:00:00:00", -4}, {"1:00:00:00", -1},
        {"10:00:00:30", -4},           {"10-00:00:00", -2}, {"10:00:00:0/", -4}, {"00:60:00:00", -4},
        {"12:34:56:07x", 0x0C223807}, {"12:34:56:07890", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimecodeText(c.text), c.packed) << c.text;
    EXPECT_EQ(BinToBcdTimecode(0x173B3B1D), 0x23595929u);
    EXPECT_EQ(BinToBcdTimecode(0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(BinToBcdTimecode(0x80000000 | 0x173B3B1D), 0x23595929u) << "flag bits are dropped";
}

TEST(CardToolParsers, PresetsBitsAndOptions)
{
    EXPECT_EQ(CodecFormatOf("XAVCI50"), 49);
    EXPECT_EQ(CodecFormatOf("30"), 0x30);
    EXPECT_EQ(CodecFormatOf("XAVCPRXYL1HQ"), 0x54);
    EXPECT_EQ(CodecFormatOf(nullptr), 0);
    EXPECT_EQ(CodecFormatOf("xavci50"), 0) << "names are exact; the text read as hexadecimal";
    EXPECT_EQ(CodecFormatOf("a5"), 0xA5);
    EXPECT_EQ(LowestSetBit(0), -1);
    EXPECT_EQ(LowestSetBit(0x80000000u), 31);
    EXPECT_EQ(LowestSetBit(0x18), 3);
    EXPECT_EQ(MatchOption("-mode", "-mode"), 1);
    EXPECT_EQ(MatchOption("-mode", "-mod"), 0);
    EXPECT_EQ(MatchOption("-mode", "-modes"), 0);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), 0);
    EXPECT_EQ(ReadAnyBase("ff"), 0) << "letters without 0x are no digits";
    EXPECT_EQ(ReadAnyBase("010"), 8);
    EXPECT_EQ(ReadAnyBase("0x1F"), 31);
}

TEST(CardToolParsers, FormatTableProperties)
{
    // Every row of the table agrees with the derived properties' rules.
    for (const VideoFormatEntry& e : kVideoFormatTable) {
        int w = 0, h = 0;
        std::sscanf(e.name, "%dx%d", &w, &h);
        EXPECT_EQ(FormatWidth(e.code), w) << e.name;
        EXPECT_EQ(FormatHeight(e.code), h) << e.name;
        EXPECT_EQ(VideoFormatCodeOf(e.name), e.code);
    }
    const struct { int code, rate, frame, fifty; } rows[] = {
        {0x0D, 30, 0, 1}, {0x0E, 30, 0, 0}, {0x05, 25, 1, 1}, {0x29, 50, 1, 0}, {0x22, 60, 1, 0},
        {0x5A, 25, 1, 0}, {0x64, 50, 1, 1}, {0x6C, 24, 1, 0}, {115, 30, 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FormatFrameRate(r.code), r.rate) << r.code;
        EXPECT_EQ(IsFrameFormat(r.code), r.frame) << r.code;
        EXPECT_EQ(Is50HzFamily(r.code), r.fifty) << r.code;
    }
    EXPECT_EQ(FormatWidth(115), 0);
    EXPECT_EQ(IsVideoFormatCode(115), false);
    const struct { int w, h, d, k; uint32_t bytes; } sizes[] = {
        {1920, 1080, 0, 0, 4147200}, {1920, 1080, 2, 0, 5529600}, {1920, 1080, 4, 0, 8294400},
        {1920, 1080, 0, 1, 6220800}, {1920, 1080, 2, 3, 11059200}, {1920, 1080, 4, 3, 0}, {1920, 1080, 1, 0, 0},
        {3840, 2160, 2, 0, 22118400},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(FrameBytes(s.w, s.h, s.d, s.k), s.bytes) << s.w << "/" << s.d << "/" << s.k;
}

TEST(CardToolParsers, FileSizeLeavesTheFileAtItsStart)
{
    tooltest::WriteFileText("size.bin", std::string(1234, 'x'));
    FILE* f = std::fopen("size.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 100, SEEK_SET);
    EXPECT_EQ(FileSize(f), 1234);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}
