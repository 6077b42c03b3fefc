#include <gtest/gtest.h>

#include <vector>

#include "CLumriVideoFormat.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(VideoFormat, DefaultTexts)
{
    const CLumriVideoFormat f;
    EXPECT_EQ(f.GetBottomUpBitmapString(), "NO");
    for (const std::string& t : {f.GetCodecString(), f.GetScanString(), f.GetColorspaceString(),
                                 f.GetSubsamplingString(), f.GetAlphatypeString(),
                                 f.GetTransferCharacteristicsString()})
        EXPECT_EQ(t, "Unknown");
    EXPECT_EQ(f.GetRateString(), "1/1");
    EXPECT_EQ(f.GetFPSString(), "1.0000");
    EXPECT_EQ(f.GetVersion(), 24u);
    EXPECT_EQ(f.GetStructureSize(), 136u);
    const std::string text = f.toString();
    EXPECT_EQ(text.substr(0, 35), "Version         :              24\r\n");
    EXPECT_NE(text.find("Duration (sec)  :            0.00\r\n"), std::string::npos);
}

TEST(VideoFormat, FlagGroupsAndCodecTexts)
{
    CLumriVideoFormat f;
    f.SetCodec(CLumriVideoFormat::kCodecXavc | 0x7);   // bits outside the group are dropped
    EXPECT_EQ(f.GetCodec(), 160u);
    EXPECT_EQ(f.GetScan(), 0u);
    EXPECT_EQ(f.GetBottomUpBitmap(), 0x100000u);
    f.SetScan(3);
    f.SetSubsampling(0x8000);
    EXPECT_EQ(f.GetFlags(), 0x100000u | 160u | 3u | 0x8000u);
    EXPECT_EQ(f.GetSubsamplingStringExt(), "4:2:2");

    const struct
    {
        uint32_t codec;
        const char* text;
    } codecs[] = {{96, "MPEG2_LGOP"}, {176, "DNxHD"}, {232, "KUVORAW"}, {104, "Unknown"},
                  {248, "Unknown"},   {240, "HEVC"}};
    for (const auto& c : codecs) {
        f.SetCodec(c.codec);
        EXPECT_EQ(f.GetCodecString(), c.text) << c.codec;
    }
    f.SetCodec(8);
    f.SetFourCC(0x76323130);   // "v210"
    EXPECT_EQ(f.GetCodecString(), "Uncompressed - v210");

    const struct
    {
        uint32_t codec;
        bool avc, raw, camera, sd;
    } families[] = {{144, true, false, false, false}, {168, true, false, true, false},
                    {224, false, true, true, false},  {232, false, false, false, false},
                    {40, false, false, false, true},  {176, false, false, true, false}};
    for (const auto& c : families) {
        f.SetCodec(c.codec);
        EXPECT_EQ(f.IsCodecAVC(), c.avc) << c.codec;
        EXPECT_EQ(f.IsCodecRAW(), c.raw) << c.codec;
        EXPECT_EQ(f.IsCodecHasCameraMeta(), c.camera) << c.codec;
        EXPECT_EQ(f.IsCodecSD(), c.sd) << c.codec;
    }
}

TEST(VideoFormat, RatesDurationAndBytes)
{
    CLumriVideoFormat f;
    f.SetFPSNumerator(0);
    EXPECT_EQ(f.GetFPSNumerator(), 1u);
    f.SetFPSNumerator(25);
    f.SetFrameCount(50);
    EXPECT_FLOAT_EQ(f.GetDuration(), 2.0f);
    // A start offset past the frame count wraps before the division.
    f.SetStartOffset(51);
    EXPECT_FLOAT_EQ(f.GetDuration(), 4294967295.0f / 25);

    const Bytes big(10000, 0xAB);
    f.SetCodecData(big.data(), big.size());
    EXPECT_EQ(f.GetCodecDataLength(), 8192u);
    Bytes out(100, 0);
    const uint32_t room = 100;
    EXPECT_EQ(f.GetCodecData(out.data(), &room), 8192u);
    EXPECT_EQ(out, Bytes(100, 0xAB));
    EXPECT_EQ(f.GetCodecData(nullptr, &room), 8192u);
}

TEST(VideoFormat, CopiesAndComparisons)
{
    CLumriVideoFormat a;
    a.SetCodec(CLumriVideoFormat::kCodecXavc);
    a.SetScan(3);
    a.SetSourceX(7);
    a.SetSourceY(8);
    a.SetMaxBitRate(100);
    const uint8_t config[] = {1, 2, 3};
    a.SetCodecData(config, sizeof config);

    const CLumriVideoFormat copied(a);
    EXPECT_EQ(copied.GetSourceX(), 0u);
    EXPECT_EQ(copied.GetSourceY(), 0u);
    EXPECT_TRUE(copied.IsEqual(&a));
    CLumriVideoFormat assigned;
    assigned.SetSourceX(3);
    assigned = a;
    EXPECT_EQ(assigned.GetSourceX(), 3u);
    EXPECT_EQ(assigned.GetCodecDataLength(), 3u);

    CLumriVideoFormat b(a);
    b.SetMaxBitRate(200);
    EXPECT_TRUE(a.IsEqualCodec(&b));
    EXPECT_FALSE(a.IsEqual(&b));
    CLumriVideoFormat c(a);
    c.SetFourCC(0x7a726b74);
    c.SetFrameCount(99);
    EXPECT_TRUE(a.IsEqual(&c));
    c.SetCodecData(config, 2);
    EXPECT_FALSE(a.IsEqual(&c));
    EXPECT_FALSE(a.IsEqual(nullptr));
    EXPECT_FALSE(a.IsEqualCodec(nullptr));
}

TEST(VideoFormat, CsvRowsHaveTheSameCells)
{
    CLumriVideoFormat f;
    f.SetFrameCount(25);
    f.SetFPSNumerator(25);
    const auto cells = [](const std::string& row) {
        size_t n = 0;
        for (size_t p = row.find(", "); p != std::string::npos; p = row.find(", ", p + 2))
            ++n;
        return n;
    };
    EXPECT_EQ(cells(CLumriVideoFormat::toCsvTitleString()), 22u);
    EXPECT_EQ(cells(CLumriVideoFormat::toCsvEmptyString()), 22u);
    const std::string row = f.toCsvString();
    EXPECT_EQ(cells(row), 22u);
    EXPECT_EQ(row.substr(0, 24), ", 25, 1.00, 25.0000, 0x0");
    EXPECT_EQ(row.substr(row.size() - 12), ",  ,  ,  ,  ");
}

TEST(VideoFormat, DnxhdFrames)
{
    Bytes frame(64, 0);
    frame[2] = 0x02, frame[3] = 0x80, frame[4] = 0x01;
    const auto withId = [&](uint32_t id) {
        Bytes b = frame;
        b[40] = id >> 24, b[41] = id >> 16, b[42] = id >> 8, b[43] = id;
        return b;
    };
    CLumriVideoFormat f;
    f.SetFPSNumerator(2997);
    f.SetFPSDenominator(100);
    Bytes b = withId(1238);
    ASSERT_TRUE(f.SetDataFromDNxHDFrame(b.data(), b.size()));
    EXPECT_EQ(f.GetRateString(), "30000/1001");
    EXPECT_EQ(f.GetBitDepth(), 8u);
    EXPECT_EQ(f.GetScan(), 3u);
    EXPECT_EQ(f.GetMaxBitRate(), 917504ull * 30000 * 8 / 1001);

    b = withId(1259);
    CLumriVideoFormat narrow;
    narrow.SetFPSNumerator(50);
    ASSERT_TRUE(narrow.SetDataFromDNxHDFrame(b.data(), b.size()));
    EXPECT_EQ(narrow.GetContentSizeX(), 1440u);
    EXPECT_EQ(narrow.GetPixelAspectString(), "4x3");
    EXPECT_EQ(narrow.GetAvgBitRate(), 417792ull * 50 * 8);

    // Unknown compression: false, but the picture basics are already set.
    b = withId(1236);
    CLumriVideoFormat unknown;
    EXPECT_FALSE(unknown.SetDataFromDNxHDFrame(b.data(), b.size()));
    EXPECT_EQ(unknown.GetColorspaceString(), "YCbCr");
    EXPECT_EQ(unknown.GetSubsamplingString(), "422");
    EXPECT_EQ(unknown.GetPixelAspectString(), "1x1");

    Bytes foreign(64, 0x55);
    EXPECT_FALSE(unknown.SetDataFromDNxHDFrame(foreign.data(), foreign.size()));
    EXPECT_FALSE(unknown.SetDataFromDNxHDFrame(b.data(), 43));
    EXPECT_FALSE(unknown.SetDataFromDNxHDFrame(nullptr, 0));
}

Bytes Mpeg2Frame(uint8_t aspectCode, bool topFieldFirst, bool progressiveFrame)
{
    // 720x608 4:2:2, 50 Mbit/s (bit_rate_value 125000).
    Bytes b = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x60, static_cast<uint8_t>((aspectCode << 4) | 3),
               0x7A, 0x12, 0x3F, 0xFC};
    const Bytes ext = {0, 0, 1, 0xB5, 0x14, 0x85, 0x00, 0x01, 0x00, 0x00};
    const Bytes pic = {0, 0, 1, 0x00, 0x00, 0x08, 0xFF, 0xF8};
    const Bytes pce = {0,    0, 1, 0xB5, 0x8F, 0xFF, 0xF3,
                       static_cast<uint8_t>(topFieldFirst ? 0x80 : 0x00),
                       static_cast<uint8_t>(progressiveFrame ? 0x80 : 0x00)};
    for (const Bytes* part : {&ext, &pic, &pce})
        b.insert(b.end(), part->begin(), part->end());
    return b;
}

TEST(VideoFormat, Mpeg2Frames)
{
    const struct
    {
        uint8_t aspect;
        bool top, progressive;
        bool result;
        uint32_t scan;
        const char* screenAspect;
    } cases[] = {{3, true, false, true, 1, "16x9"},  {2, false, false, true, 2, "4x3"},
                 {3, true, true, true, 3, "16x9"},   {6, true, false, false, 1, "0x0"}};
    for (const auto& c : cases) {
        CLumriVideoFormat f;
        f.SetCodec(CLumriVideoFormat::kCodecMpeg2Lgop);
        f.SetScan(3);
        const Bytes b = Mpeg2Frame(c.aspect, c.top, c.progressive);
        EXPECT_EQ(f.SetDataFromMPEGFrame(b.data(), b.size()), c.result) << int(c.aspect);
        // The bit rate is stored before the aspect code is judged.
        EXPECT_EQ(f.GetMaxBitRate(), 50000000u);
        EXPECT_EQ(f.GetScan(), c.scan);
        EXPECT_EQ(f.GetScreenAspectString(), c.screenAspect);
        EXPECT_EQ(f.GetSubsamplingString(), "422");
        EXPECT_EQ(f.GetProfileAndLevel(), 0x48);
        if (c.result) {
            EXPECT_EQ(f.GetContentSizeY(), 608u);
        }
    }
    CLumriVideoFormat f;
    const Bytes b = Mpeg2Frame(3, true, false);
    EXPECT_FALSE(f.SetDataFromMPEGFrame(b.data(), b.size() - 1));
}

TEST(VideoFormat, CodecConfigBoxesStayInsideTheDescription)
{
    // A sample description with one entry holding one avcC box of 12 bytes.
    Bytes d = {0, 0, 0, 0, 's', 't', 's', 'd', 0, 0, 0, 0, 0, 0, 0, 1,
               0, 0, 0, 0, 'a', 'v', 'c', '1', 9, 9, 9, 9,
               0, 0, 0, 12, 'a', 'v', 'c', 'C', 1, 0x64, 0, 0x28};
    d[3] = static_cast<uint8_t>(d.size());
    std::vector<CodecConfigBox> boxes;
    uint32_t largest = 0;
    ASSERT_TRUE(CLumriVideoFormat::FindCodecConfigBoxes(d.data(), d.size(), boxes, largest, true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, d.data() + 28);
    EXPECT_EQ(largest, 12u);
    EXPECT_FALSE(CLumriVideoFormat::FindCodecConfigBoxes(d.data(), d.size(), boxes, largest, false));
    EXPECT_TRUE(boxes.empty());

    // A declared size past the bytes handed in, or a box running past the
    // end: the scan stops inside the buffer.
    Bytes lying = d;
    lying[2] = 0x10;
    EXPECT_TRUE(CLumriVideoFormat::FindCodecConfigBoxes(lying.data(), lying.size(), boxes, largest, true));
    Bytes overrun = d;
    overrun[31] = 200;
    EXPECT_FALSE(CLumriVideoFormat::FindCodecConfigBoxes(overrun.data(), overrun.size(), boxes, largest, true));
}

} // namespace
