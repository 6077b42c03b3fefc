#include "model/FormatNames.h"

#include <gtest/gtest.h>

#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"

namespace {

class DisplayFile : public CMediaFile
{
public:
    DisplayFile(const char16_t* path, const std::string& videoCodec, bool cbg)
    {
        m_path = path;
        m_cbg = cbg;
        if (!videoCodec.empty())
            SetNRTMetadata("<NonRealTimeMeta><VideoFrame videoCodec=\"" + videoCodec + "\" captureFps=\"59.94p\"/></NonRealTimeMeta>");
    }
};

uint32_t FourCC(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

struct Case
{
    uint32_t codec;
    const char* fourCC;
    const char16_t* path;
    const char* videoCodec;
    uint64_t maxBitRate;
    uint32_t gop; // 0: no frame map
    bool cbg;
    uint32_t width, height;
    const char* format;
    const char* codecName;
    const char* bitRate;
};

TEST(MediaFormatDisplayNames, NamesByCodecAndRecordingMode)
{
    const Case cases[] = {
        {160, "avc1", u"/clips/A001.MXF", "AVCCBG_3840_2160_H422I", 600000000, 1, true, 3840, 2160, "XAVC Intra QFHD", "AVC Intra CBG Class 300", "300"},
        {160, "avc1", u"/clips/A001.MXF", "AVCCBG_3840_2160_H422I", 600000000, 1, false, 3840, 2160, "XAVC Intra QFHD", "AVC Intra VBR", ""},
        {160, "avc1", u"/clips/A001.MXF", "", 440000000, 1, true, 1920, 1080, "XAVC Intra HD", "AVC Intra CBG", "440"},
        {160, "avc1", u"/clips/A001.MXF", "AVC_4096_2160_HIGH422@L51", 150000000, 15, false, 4096, 2160, "XAVC Long 4K", "AVC Long", ""},
        {160, "avc1", u"/clips/A001.MXF", "", 150000000, 15, false, 3840, 2160, "XAVC Long QFHD", "AVC Long", "150"},
        {160, "avc1", u"/clips/A001.MXF", "", 50000000, 12, false, 720, 576, "XAVC Long", "AVC Long", "50"},
        {16, "zrkt", u"/clips/a.mxf", "Plenar40", 0, 1, false, 720, 608, "Borlix MPEG Plenar", "MPEG-2 Intra", "30"},
        {24, "zrkt", u"/clips/a.mxf", "", 0, 1, false, 720, 608, "Borlix MPEG Plenar", "MPEG-2 Intra", "40"},
        {32, "zrkt", u"/clips/a.mxf", "Plenar40", 0, 1, false, 720, 608, "Borlix MPEG Plenar", "MPEG-2 Intra", "40"},
        {32, "zrkt", u"/clips/a.mxf", "", 0, 1, false, 720, 608, "Borlix MPEG Plenar", "MPEG-2 Intra", "50"},
        {40, "dvsd", u"C:\\clips\\A.Avi", "DV25DATA_411", 0, 1, false, 720, 480, "Borlix EX DV-AVI", "DV 4:1:1", "25"},
        {40, "dvsd", u"/clips/a.mxf", "DV25DATA_420", 0, 1, false, 720, 576, "Borlix DV", "DV 4:1:1", "25"},
        {40, "dvsd", u"/clips/a.mxf", "", 0, 1, false, 720, 576, "DV", "DV 4:1:1", "25"},
        {96, "zrkt", u"/clips/a.mp4", "MPEG2HD35_1440_1080_MP@HL", 0, 15, false, 1440, 1080, "Borlix EX MP4", "MPEG-2 Long GOP", "35"},
        {96, "zrkt", u"/clips/a.mxf", "", 0, 15, false, 1920, 1080, "Borlix HD/HD422", "MPEG-2 Long GOP", ""},
        {112, "zrkt", u"/clips/a.mxf", "", 1500000, 15, false, 352, 240, "Borlix Quenmar Proxy", "MPEG-4 Part 2", "1.5"},
        {112, "mp4v", u"/clips/a.mp4", "", 2500000, 15, false, 352, 240, "MPEG-4", "MPEG-4 Part 2", "2"},
        {144, "xavc", u"/clips/a.mp4", "AVC_Proxy_1280_720", 9000000, 15, false, 1280, 720, "XAVC Proxy", "AVC Long", "9"},
        {144, "avc1", u"/clips/a.mp4", "AVC_Proxy_1280_720", 9000000, 15, false, 1280, 720, "AVC Proxy", "AVC Long", "9"},
        {8, "zrkt", u"/clips/a.mxf", "", 0, 1, false, 1920, 1080, "Uncompressed", "Uncompressed", ""},
        {8, "v210", u"/clips/a.mov", "", 0, 1, false, 1920, 1080, "Uncompressed", "v210", ""},
        {176, "AVdn", u"/clips/a.mxf", "", 120000000, 1, false, 1920, 1080, "Avid DNxHD", "DNxHD", ""},
        {208, "zrkt", u"/clips/a.mxf", "", 0, 1, false, 4096, 2160, "Kuvo RAW", "Kuvo M70 RAW", ""},
        {240, "hvc1", u"/clips/a.mp4", "", 80000000, 15, false, 3840, 2160, "HEVC", "HEVC", "80"},
        {232, "zrkt", u"/clips/a.mxf", "", 0, 1, false, 4096, 2160, "<Unknown IPE Format>", "<Unknown IPE Codec>", "<Unknown IPE Bitrate>"},
    };
    for (const Case& c : cases) {
        DisplayFile file(c.path, c.videoCodec, c.cbg);
        CXMFMetaChannel* channel = file.AddChannel();
        auto* format = new CLumriVideoFormat;
        format->SetCodec(c.codec);
        format->SetFourCC(FourCC(c.fourCC));
        format->SetMaxBitRate(c.maxBitRate);
        format->SetDestinationSizeX(c.width);
        format->SetDestinationSizeY(c.height);
        format->SetSubsampling(CLumriVideoFormat::k411);
        ASSERT_EQ(0u, file.SetChannelVideoFormat(format, channel));
        if (c.gop) {
            auto* map = new CLumriVariableFrameSizeMap(8);
            for (uint32_t i = 0; i < 2 * c.gop; ++i)
                map->AddFrame(i * 1000, 1000, i % c.gop == 0 ? CLumriFrameIndex::kI : CLumriFrameIndex::kP, 0, 0);
            ASSERT_EQ(c.gop, map->GetMaxGOPLength());
            ASSERT_EQ(0u, file.SetChannelFrameMap(map, channel));
        }
        std::string formatName = "-", codecName = "-", bitRate = "-", colour = "-";
        testing::internal::CaptureStdout();
        file.MediaFormatDisplayNames(formatName, codecName, bitRate, colour);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.format, formatName) << c.codec << " " << c.videoCodec;
        EXPECT_EQ(c.codecName, codecName) << c.codec << " " << c.videoCodec;
        EXPECT_EQ(c.bitRate, bitRate) << c.codec << " " << c.videoCodec;
        EXPECT_EQ("", colour) << "no colour space";
    }
}

TEST(MediaFormatDisplayNames, ColourTextAndFilesWithoutVideo)
{
    DisplayFile file(u"/a.mxf", "", false);
    std::string formatName = "-", codecName = "-", bitRate = "-", colour = "-";
    file.MediaFormatDisplayNames(formatName, codecName, bitRate, colour);
    EXPECT_EQ("----", formatName + codecName + bitRate + colour);

    file.AddChannel(); // untyped, then audio and video
    CXMFMetaChannel* video = file.AddChannel();
    auto* format = new CLumriVideoFormat;
    format->SetCodec(CLumriVideoFormat::kCodecDnxhd);
    format->SetColorspace(CLumriVideoFormat::kYCbCr);
    format->SetSubsampling(CLumriVideoFormat::k422);
    format->SetBitDepth(10);
    ASSERT_EQ(0u, file.SetChannelVideoFormat(format, video));
    file.MediaFormatDisplayNames(formatName, codecName, bitRate, colour);
    EXPECT_EQ("Avid DNxHD", formatName);
    EXPECT_EQ("YCbCr 4:2:2 10", colour);
}

TEST(FormatNames, BitRateClassesAndPathKinds)
{
    EXPECT_EQ("18.3", Mpeg2HdBitRateText("MPEG2HD18.3CBR_1280_720_MP@H-14"));
    EXPECT_EQ("8.75", Mpeg2HdBitRateText("MPEG2HD8.75_1440_540_MP@HL"));
    testing::internal::CaptureStdout();
    EXPECT_EQ("", Mpeg2HdBitRateText("MPEG2HD50_1920_1080_422P@HL_"));
    EXPECT_EQ("Unknown MPEG2 XML video codec = MPEG2HD50_1920_1080_422P@HL_\n", testing::internal::GetCapturedStdout());

    EXPECT_EQ("100", XavcBitRateText("AVCCBG_2048_1080_H422I@L51"));
    EXPECT_EQ("480", XavcBitRateText("AVC480_1920_1080_H422IP@L42"));
    EXPECT_EQ("", XavcBitRateText("AVC_2048_1080_HIGH422@L42"));
    testing::internal::CaptureStdout();
    EXPECT_EQ("", XavcBitRateText("AVC"));
    EXPECT_EQ("Unknown XAVC XML video codec = AVC\n", testing::internal::GetCapturedStdout());

    EXPECT_TRUE(IsAviPath(u"C:\\Clips\\A001.avi"));
    EXPECT_TRUE(IsMxfPath(u"/clips/A001.Mxf"));
    EXPECT_TRUE(IsQuickTimePath(u"/clips/A001.MP4"));
    EXPECT_TRUE(IsQuickTimePath(u"a.mov"));
    EXPECT_FALSE(IsMxfPath(u"/clips.mxf/A001"));
    EXPECT_FALSE(IsMxfPath(u"/clips/A001.mxf1"));
    EXPECT_FALSE(IsAviPath(u"avi"));
}

} // namespace
