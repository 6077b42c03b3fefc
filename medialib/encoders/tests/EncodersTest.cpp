#include <gtest/gtest.h>

#include <cstring>

#include "encoders/KuvoXavcEncoder.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"

namespace {

// An encoder that overrides only what the interface requires.
class BareEncoder : public IEncodeVideo
{
public:
    int GetEncoderType() override { return 1; }
    int GetCodecType() override { return 7; }
    HRESULT GetTemplates(std::vector<EncoderSettings>&) override { return 0; }
    HRESULT CheckSettings(const EncoderSettings&) override { return 0; }
    HRESULT NormalizeSettings(const EncoderSettings&) override { return 0; }
    HRESULT GetVideoFormat(const EncoderSettings&, VideoStreamFormat&) override { return 0; }
    HRESULT FindTemplate(const std::vector<EncoderSettings>&, const VideoStreamFormat&, int&) override { return 0; }
    HRESULT GetEncodeOptions(EncodeOptions&) override { return 0; }
    HRESULT Open(const EncodeOptions*, const EncoderSettings&) override { return 0; }
    HRESULT GetOutputBufferSize(uint32_t& size, uint32_t& alignment) override
    {
        size = 4096;
        alignment = 64;
        return 0;
    }
    HRESULT SetOutputBuffer(uint8_t*, uint32_t) override { return 0; }
    HRESULT AddOutputBuffer(uint8_t*, uint32_t) override { return 0; }
    HRESULT EncodePicture(const uint8_t*, uint32_t) override { return 0; }
    bool HasEncodedFrame() override { return true; }
    HRESULT GetEncodedFrameData(uint8_t*& data, int& size, int& type) override
    {
        data = m_bytes;
        size = 3;
        type = 2;
        return 0;
    }
    bool HasEncodedGroup() override { return false; }
    HRESULT GetEncodedGroup(std::vector<EncodedFrame>&) override { return 0; }
    HRESULT Finish(bool) override { return 0; }
    HRESULT TakeOutputBuffers(std::vector<EncodedFrame>&) override { return 0; }
    HRESULT EncodePictureDirect(const uint8_t*, uint32_t, uint8_t**, int*, bool) override { return 0; }
    HRESULT SetOutputCallback(std::function<void(const uint8_t*, int)>) override { return 0; }
    HRESULT SetEventCallback(std::function<void(int)>) override { return 0; }

    uint8_t m_bytes[3] = {1, 2, 3};
};

std::string Narrow(const _KuString& t)
{
    return std::string(t.begin(), t.end());
}

std::string Label(IParameterList& list, const char16_t* key, int index)
{
    _KuString text;
    list.GetStringAttribute(list.FindParameter(key), kAttrChoiceLabel, text, static_cast<uint32_t>(index));
    return Narrow(text);
}

int Selected(IParameterList& list, const char16_t* key)
{
    int32_t v = -5;
    list.GetIntValue(list.FindParameter(key), v);
    return v;
}

VideoStreamFormat Format(int w, int h, double fps, bool interlaced, uint32_t pixelType, int64_t bitRate = 0)
{
    VideoStreamFormat f;
    f.imageAttributes = MakeImageAttributes(w, h, pixelType);
    f.frameRate = fps;
    f.interlaceType = interlaced ? 1 : 0;
    f.bitRate = bitRate;
    return f;
}

} // namespace

TEST(EncodeVideoInterface, DefaultBodies)
{
    BareEncoder e;
    IEncodeVideo& i = e;
    uint32_t size = 0, alignment = 0, count = 0;
    EXPECT_EQ(i.GetOutputBufferRequirements(size, alignment, count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(alignment, 64u);

    EncodedFrame frame;
    frame.extraData = 77;
    frame.extraSize = 9;
    EXPECT_EQ(i.GetEncodedFrame(frame), 0);
    EXPECT_EQ(frame.data, e.m_bytes);
    EXPECT_EQ(frame.size, 3u);
    EXPECT_EQ(frame.pictureType, 2u);
    EXPECT_EQ(frame.extraData, 0u);
    EXPECT_EQ(frame.extraSize, 0u);

    EXPECT_STREQ(i.GetPresetPrefix(), "");
    std::string text;
    EncoderSettings settings;
    int index = 0;
    EXPECT_EQ(i.GetPresetGrammar(settings, text), KU_E_NOTIMPL);
    EXPECT_EQ(i.GetPresetName(settings, text), KU_E_NOTIMPL);
    EXPECT_EQ(i.FindPresetByName("x", settings, index), KU_E_NOTIMPL);
}

TEST(EncodeVideoInterface, FrameRateLabels)
{
    struct Case
    {
        double fps;
        bool interlaced;
        const char* label;
    } cases[] = {
        {24000.0 / 1001, false, "23.98p"}, {24, false, "24p"},        {25, false, "25p"},
        {30000.0 / 1001, false, "29.97p"}, {50, false, "50p"},        {60000.0 / 1001, false, "59.94p"},
        {25, true, "50i"},                 {30000.0 / 1001, true, "59.94i"}, {100, false, "100p"},
        {120000.0 / 1001, false, "119.88p"}, {5, false, " 5p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameRateLabel(c.fps, c.interlaced), c.label) << c.fps;
        double back = 0;
        bool interlaced = false;
        ASSERT_TRUE(ParseFrameRateLabel(c.label, back, interlaced));
        EXPECT_EQ(interlaced, c.interlaced);
        EXPECT_NEAR(back, c.fps, 0.01);
    }
    double fps = 0;
    bool interlaced = false;
    EXPECT_FALSE(ParseFrameRateLabel("25x", fps, interlaced));
    EXPECT_FALSE(ParseFrameRateLabel("p", fps, interlaced));
    EXPECT_FALSE(ParseFrameRateLabel("abp", fps, interlaced));
}

TEST(XavcLibraryTemplates, CountsPerClassAndAppend)
{
    struct Case
    {
        std::shared_ptr<IEncodeVideo> encoder;
        std::size_t count;
    } cases[] = {
        {MakeKuvoIntraXavcEncoder(), 31}, {MakeKuvoLongGopXavcEncoder(), 29}, {MakeKuvoXavcSEncoder(), 17}};
    for (auto& c : cases) {
        std::vector<EncoderSettings> templates;
        EXPECT_EQ(c.encoder->GetTemplates(templates), 0);
        EXPECT_EQ(templates.size(), c.count);
        c.encoder->GetTemplates(templates);
        EXPECT_EQ(templates.size(), 2 * c.count);
        EXPECT_EQ(c.encoder->GetEncoderType(), 0);
        EXPECT_EQ(c.encoder->GetCodecType(), 3);
        EXPECT_STREQ(c.encoder->GetPresetPrefix(), "");
        EXPECT_EQ(c.encoder->EncodePictureDirect(nullptr, 0, nullptr, nullptr, true), KU_E_NOTIMPL);
        EXPECT_EQ(c.encoder->SetOutputCallback([](const uint8_t*, int) {}), KU_E_NOTIMPL);
    }
}

TEST(XavcLibraryTemplates, IntraFirstTemplateContent)
{
    auto e = MakeKuvoIntraXavcEncoder();
    std::vector<EncoderSettings> templates;
    e->GetTemplates(templates);
    IParameterList& t = *templates[0];
    _KuString category, rate;
    t.GetStringValue(t.FindParameter(u"EncoderCategory"), category);
    t.GetStringValue(t.FindParameter(u"EncoderFrameRate"), rate);
    EXPECT_EQ(Narrow(category), "XAVC Intra 4K");
    EXPECT_EQ(Narrow(rate), "23.98p");
    int32_t w = 0, h = 0;
    double par = 0;
    t.GetIntValue(t.FindParameter(u"VideoFrameWidth"), w);
    t.GetIntValue(t.FindParameter(u"VideoFrameHeight"), h);
    t.GetDoubleValue(t.FindParameter(u"VideoPAR"), par);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 2160);
    EXPECT_DOUBLE_EQ(par, 1.0);
    EXPECT_EQ(Label(t, u"EncoderDataRate", 0), "300 VBR");
    EXPECT_EQ(Label(t, u"EncoderDataRate", 1), "300 CBG");
    EXPECT_EQ(Label(t, u"EncoderDataRate", 2), "");
    EXPECT_EQ(Selected(t, u"EncoderDataRate"), 0);
    EXPECT_EQ(Label(t, u"EncoderPixelType", 0), "4098");
    EXPECT_EQ(Label(t, u"EncoderPixelType", 1), "8199");
    EXPECT_EQ(Label(t, u"EncoderPixelType", 2), "4097");
    EXPECT_EQ(Selected(t, u"EncoderPixelType"), 0);
    EXPECT_EQ(GetXavcDataRateCode(templates[0]), 1902);
    t.SetIntValue(t.FindParameter(u"EncoderDataRate"), 1);
    EXPECT_EQ(GetXavcDataRateCode(templates[0]), 1602);

    // Format ids follow each row's frame rate.
    EXPECT_EQ(GetXavcDataRateCode(templates[6]), 1802);
    EXPECT_EQ(GetXavcDataRateCode(templates[22]), 1100);
    EXPECT_EQ(GetXavcDataRateCode(templates[30]), 1207);
    EXPECT_EQ(GetXavcDataRateCode(CreateParameterList()), -1);
}

TEST(XavcLibraryTemplates, VideoFormatOfInterlacedHd)
{
    auto e = MakeKuvoIntraXavcEncoder();
    std::vector<EncoderSettings> templates;
    e->GetTemplates(templates);
    VideoStreamFormat f;
    ASSERT_EQ(e->GetVideoFormat(templates[22], f), 0);
    EXPECT_EQ(f.imageAttributes->GetWidth(), 1920);
    EXPECT_EQ(f.imageAttributes->GetHeight(), 1080);
    EXPECT_EQ(f.imageAttributes->GetPixelType(), 4098u);
    EXPECT_EQ(f.interlaceType, 1);
    EXPECT_DOUBLE_EQ(f.frameRate, 25.0);
    EXPECT_EQ(f.bitRate, 100000000);
    EXPECT_EQ(e->CheckSettings(templates[22]), 0);

    // Rates out of range, unreadable, and missing keys.
    for (const char16_t* bad : {u"0p", u"1001p", u"xp", u"p"}) {
        std::vector<EncoderSettings> fresh;
        e->GetTemplates(fresh);
        IParameterList& t = *fresh[22];
        t.SetStringValue(t.FindParameter(u"EncoderFrameRate"), bad);
        EXPECT_EQ(e->CheckSettings(fresh[22]), KU_E_INVALIDARG);
        VideoStreamFormat g;
        g.frameRate = 7;
        EXPECT_EQ(e->GetVideoFormat(fresh[22], g), KU_E_INVALIDARG);
        EXPECT_EQ(g.frameRate, 0.0);
    }
    EXPECT_EQ(e->GetVideoFormat(CreateParameterList(), f), KU_E_INVALIDARG);
    EXPECT_EQ(e->NormalizeSettings(CreateParameterList()), KU_E_INVALIDARG);
}

TEST(XavcLibraryTemplates, FindTemplateByFormat)
{
    auto intra = MakeKuvoIntraXavcEncoder();
    std::vector<EncoderSettings> templates;
    intra->GetTemplates(templates);
    int index = 99;
    ASSERT_EQ(intra->FindTemplate(templates, Format(3840, 2160, 25, false, 4097), index), 0);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(Selected(*templates[7], u"EncoderPixelType"), 2);

    // The first fitting template offers no I420: refused at once, index kept.
    index = 99;
    EXPECT_EQ(intra->FindTemplate(templates, Format(3840, 2160, 25, false, 8192), index), KU_E_INVALIDARG);
    EXPECT_EQ(index, 99);

    // The Intra class does not compare bit rates.
    ASSERT_EQ(intra->FindTemplate(templates, Format(1920, 1080, 25, false, 4098, 1), index), 0);
    EXPECT_EQ(index, 18);
    ASSERT_EQ(intra->FindTemplate(templates, Format(4096, 2160, 24, false, 4098), index), 0);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(intra->FindTemplate(templates, Format(4096, 2160, 24000.0 / 1001, false, 4098), index), 0);
    EXPECT_EQ(index, 0);
    // 24p is only offered by 4K and 2K.
    EXPECT_EQ(intra->FindTemplate(templates, Format(1920, 1080, 24, false, 4098), index), KU_E_INVALIDARG);
    EXPECT_EQ(index, -1);

    auto longGop = MakeKuvoLongGopXavcEncoder();
    std::vector<EncoderSettings> lg;
    longGop->GetTemplates(lg);
    ASSERT_EQ(longGop->FindTemplate(lg, Format(1920, 1080, 30000.0 / 1001, true, 4098, 35000000), index), 0);
    EXPECT_EQ(index, 8);
    EXPECT_EQ(longGop->FindTemplate(lg, Format(1920, 1080, 30000.0 / 1001, true, 4098, 40000000), index),
              KU_E_INVALIDARG);
    EXPECT_EQ(index, -1);
}

TEST(XavcLibraryEncoder, ClosedEncoderAndPictureTypes)
{
    auto e = MakeKuvoIntraXavcEncoder();
    uint8_t buffer[64];
    EXPECT_EQ(e->AddOutputBuffer(buffer, sizeof buffer), KU_E_ENCODER_NOT_OPEN);
    std::vector<EncodedFrame> left;
    EXPECT_EQ(e->TakeOutputBuffers(left), 0);
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(e->HasEncodedFrame());
    EXPECT_FALSE(e->HasEncodedGroup());
    EncodeOptions options;
    EXPECT_EQ(e->GetEncodeOptions(options), 0);
    EXPECT_EQ(options.optionWord, 1u);

    struct Case
    {
        uint8_t byte10;
        uint32_t type;
    } cases[] = {{0, 0}, {2, 1}, {3, 2}, {1, 0}, {0xFE, 1}};
    for (const auto& c : cases) {
        uint8_t record[16] = {};
        record[10] = c.byte10;
        EXPECT_EQ(PictureTypeFromParameters(record), c.type) << int(c.byte10);
    }
}

TEST(XavcLibraryEncoder, MaxBitRatePerDataRateCode)
{
    Kuvo_Intra_XAVC_Encoder intra;
    Kuvo_LongGOP_XAVC_Encoder longGop;
    Kuvo_XAVCS_Encoder s;
    struct Case
    {
        KuvoXAVCEncoderImpl* encoder;
        int32_t code;
        uint64_t bitsPerSecond;
    } cases[] = {
        {&intra, 1102, 0},          {&intra, 3300, 0},           {&longGop, 3300, 35000000},
        {&longGop, 3307, 35000000}, {&longGop, 3303, 0},         {&longGop, 3403, 0},
        {&longGop, 3203, 0},        {&longGop, 2805, 100000000}, {&longGop, 2907, 156000000},
        {&longGop, 3002, 60000000}, {&longGop, 3106, 50000000},  {&longGop, 3200, 25000000},
        {&s, 4603, 0},              {&s, 4003, 0},               {&s, 4002, 50000000},
        {&s, 4107, 156000000},      {&s, 4306, 100000000},       {&s, 4602, 100000000},
        {&s, 4405, 125000000},      {&s, 4506, 60000000},        {&s, 1102, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoder->GetMaxBitRate(c.code), c.bitsPerSecond) << c.code;
}

TEST(XavcLibraryEncoder, FrameGroupAppendNeedsOneSpareByte)
{
    uint8_t buffer[16] = {};
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    XavcFrameGroup g;
    EXPECT_EQ(g.Append(bytes, 1), nullptr); // no buffer
    g.cursor = g.base = buffer;
    g.capacity = sizeof buffer;
    EXPECT_EQ(g.Append(bytes, 16), nullptr); // would end exactly at the end
    EXPECT_EQ(g.cursor, buffer);
    uint8_t* first = g.Append(bytes, 10);
    ASSERT_EQ(first, buffer);
    EXPECT_EQ(std::memcmp(buffer, bytes, 10), 0);
    EXPECT_EQ(g.Append(bytes, 6), nullptr);
    // A later, smaller block still fits.
    EXPECT_EQ(g.Append(bytes + 10, 5), buffer + 10);
    EXPECT_EQ(buffer[14], 15);
    EXPECT_EQ(g.cursor, buffer + 15);
}

TEST(XavcPresetCatalogue, RowsOfTheCatalogue)
{
    auto e = MakeKuvoIntraXavcEncoder();
    std::vector<EncoderSettings> presets;
    AddXavcPreset(*e, presets, "XAVC Intra 1440", "  50i ", {{"50 CBG", 1000}});
    AddXavcPreset(*e, presets, "XAVC Long QFHD", "25p", {{"60 VBR", 3004}});
    AddXavcPreset(*e, presets, "XAVC Long HD", "anything", {});
    ASSERT_EQ(presets.size(), 3u);

    IParameterList& p1440 = *presets[0];
    int32_t w = 0, h = 0;
    double par = 0;
    p1440.GetIntValue(p1440.FindParameter(u"VideoFrameWidth"), w);
    p1440.GetIntValue(p1440.FindParameter(u"VideoFrameHeight"), h);
    p1440.GetDoubleValue(p1440.FindParameter(u"VideoPAR"), par);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 1080);
    EXPECT_DOUBLE_EQ(par, 4.0 / 3.0);
    EXPECT_EQ(Label(p1440, u"EncoderPixelType", 0), "8192");
    EXPECT_EQ(Label(p1440, u"EncoderPixelType", 1), "");
    _KuString rate;
    p1440.GetStringValue(p1440.FindParameter(u"EncoderFrameRate"), rate);
    EXPECT_EQ(Narrow(rate), "50i");

    EXPECT_EQ(Label(*presets[1], u"EncoderPixelType", 0), "8192");
    EXPECT_EQ(Label(*presets[1], u"EncoderPixelType", 1), "");
    EXPECT_EQ(GetXavcDataRateCode(presets[1]), 3004);

    IParameterList& hd = *presets[2];
    EXPECT_EQ(Label(hd, u"EncoderPixelType", 0), "4098");
    EXPECT_EQ(Label(hd, u"EncoderPixelType", 1), "8199");
    EXPECT_EQ(Label(hd, u"EncoderPixelType", 2), "4097");
    ASSERT_NE(hd.FindParameter(u"EncoderDataRate"), nullptr);
    EXPECT_EQ(Label(hd, u"EncoderDataRate", 0), "");
    EXPECT_EQ(Selected(hd, u"EncoderDataRate"), 0);
    rate.clear();
    hd.GetStringValue(hd.FindParameter(u"EncoderFrameRate"), rate);
    EXPECT_EQ(Narrow(rate), "anything");

    for (const char* unknown : {"XAVC intra HD", "XAVC  Intra HD", "XAVC Intra 8K", ""})
        AddXavcPreset(*e, presets, unknown, "25p", {{"100 CBG", 1104}});
    EXPECT_EQ(presets.size(), 3u);
}
