#include <gtest/gtest.h>

#include "fileio/RenderSettings.h"
#include "params/ParamBuilder.h"

namespace K = RenderSettingsKey;

namespace {

_KuString ParentOf(const SettingsList& list, const char16_t* name)
{
    ParameterHandle h = list->FindParameter(name);
    if (!h)
        return u"<absent>";
    param_builder::int_param p(h, list);
    _KuString parent;
    p.get_string_attribute(kAttrParent, parent, 0);
    return parent;
}

VideoStreamFormat Format(int w, int h, double rate, int64_t bitRate)
{
    VideoStreamFormat f;
    f.imageAttributes = MakeImageAttributes(w, h, 8192);
    f.frameRate = rate;
    f.interlaceType = 1;
    f.pixelAspectRatio = 1.5;
    f.bitRate = bitRate;
    return f;
}

} // namespace

TEST(RenderSettings, VideoKeysRoundTripAndBitRateOnlyWhenPositive)
{
    for (int64_t bitRate : {int64_t(0), int64_t(50000000)}) {
        SettingsList list = CreateParameterList();
        ASSERT_EQ(WriteVideoInputSettings(list, Format(1920, 1080, 29.97, bitRate)), KU_S_OK);
        EXPECT_EQ(list->FindParameter(K::VideoBitrate) != nullptr, bitRate > 0);
        EXPECT_EQ(ParentOf(list, K::VideoFrameWidth), _KuString(K::VideoGroup));
        EXPECT_EQ(ParentOf(list, K::VideoPAR), _KuString(K::VideoGroup));
        VideoStreamFormat back;
        back.bitRate = 99;
        ASSERT_EQ(ReadVideoInputSettings(list, &back), KU_S_OK);
        ASSERT_TRUE(back.imageAttributes);
        EXPECT_EQ(back.imageAttributes->GetWidth(), 1920);
        EXPECT_EQ(back.imageAttributes->GetHeight(), 1080);
        EXPECT_EQ(back.imageAttributes->GetPixelType(), 8192u);
        EXPECT_DOUBLE_EQ(back.frameRate, 29.97);
        EXPECT_EQ(back.interlaceType, 1);
        EXPECT_DOUBLE_EQ(back.pixelAspectRatio, 1.5);
        EXPECT_EQ(back.bitRate, bitRate);
    }
}

TEST(RenderSettings, ReadingRefusesMissingKeysAndDefaultsTheAspect)
{
    for (const char16_t* required : {K::VideoFrameWidth, K::VideoFrameHeight, K::PixelType, K::FrameRate, K::InterlaceType}) {
        SettingsList list = CreateParameterList();
        WriteVideoInputSettings(list, Format(720, 576, 25, 0));
        list->RemoveParameter(list->FindParameter(required));
        VideoStreamFormat back;
        back.frameRate = 7;
        EXPECT_EQ(ReadVideoInputSettings(list, &back), KU_E_INVALIDARG);
        EXPECT_FALSE(back.imageAttributes);
        EXPECT_EQ(back.frameRate, 0.0);
    }
    SettingsList list = CreateParameterList();
    WriteVideoInputSettings(list, Format(720, 576, 25, 0));
    list->RemoveParameter(list->FindParameter(K::VideoPAR));
    VideoStreamFormat back;
    ASSERT_EQ(ReadVideoInputSettings(list, &back), KU_S_OK);
    EXPECT_EQ(back.pixelAspectRatio, 1.0);
}

TEST(RenderSettings, AudioKeysUpdateAndMoveIntoTheirGroupAndStayUnsigned)
{
    SettingsList list = CreateParameterList();
    { // a stray key of the same name outside any group
        param_builder::int64_param stray(list, K::ChannelFlags);
        stray.set_value(1);
    }
    KuAudioStreamDesc d;
    d.formatId = kAudioFormatLinearPcm;
    d.formatFlags = 1;
    d.sampleRate = 48000;
    d.channelCount = 2;
    d.bitsPerSample = 32;
    d.bytesPerFrame = 8;
    d.framesPerPacket = 1;
    d.bytesPerPacket = 8;
    d.channelFlags = 0x80000003u;
    ASSERT_EQ(WriteAudioInputSettings(list, d), KU_S_OK);
    d.sampleRate = 44100;
    ASSERT_EQ(WriteAudioInputSettings(list, d), KU_S_OK);

    int64_t id = 0, flags = 0;
    double rate = 0;
    int32_t channels = 0;
    ASSERT_EQ(GetInt64Parameter(list, K::AudioFormatID, &id), KU_S_OK);
    EXPECT_EQ(id, 0x6C70636D);
    ASSERT_EQ(GetInt64Parameter(list, K::ChannelFlags, &flags), KU_S_OK);
    EXPECT_EQ(flags, int64_t(0x80000003u));
    GetDoubleParameter(list, K::SampleRate, &rate);
    EXPECT_EQ(rate, 44100.0);
    GetIntParameter(list, K::ChannelCount, &channels);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(ParentOf(list, K::ChannelFlags), _KuString(K::AudioGroup));
    EXPECT_EQ(ParentOf(list, K::BytesPerPacket), _KuString(K::AudioGroup));
}

TEST(RenderSettings, Int64InGroupKeepsAnExistingParametersPlace)
{
    SettingsList list = CreateParameterList();
    SetInt64ParameterInGroup(list, K::VideoGroup, K::VideoBitrate, 0xF0000000u);
    EXPECT_EQ(ParentOf(list, K::VideoBitrate), _KuString(K::VideoGroup));
    int64_t v = 0;
    GetInt64Parameter(list, K::VideoBitrate, &v);
    EXPECT_EQ(v, int64_t(0xF0000000u));

    { // already elsewhere: value set, parent kept
        param_builder::group_param other(list, u"Other");
        param_builder::int64_param p(list, u"Rate");
        other.add(p);
    }
    SetInt64ParameterInGroup(list, K::AudioGroup, u"Rate", 5);
    EXPECT_EQ(ParentOf(list, u"Rate"), _KuString(u"Other"));
    GetInt64Parameter(list, u"Rate", &v);
    EXPECT_EQ(v, 5);

    int32_t untouched = 42;
    EXPECT_EQ(GetIntParameter(list, u"Missing", &untouched), KU_E_INVALIDARG);
    EXPECT_EQ(untouched, 42);
}

TEST(RenderSettings, InputListsDifferOnlyInTheirTemplateGuid)
{
    KuAudioStreamDesc d;
    d.sampleRate = 48000;
    d.channelCount = 2;
    SettingsList a, b;
    ASSERT_EQ(MakeInputSettingsList(&a, Format(1280, 720, 50, 0), d), KU_S_OK);
    ASSERT_EQ(MakeInputSettingsList(&b, Format(1280, 720, 50, 0), d), KU_S_OK);
    ASSERT_EQ(a->GetParameterCount(), b->GetParameterCount());
    _KuString ga, gb;
    a->GetStringValue(a->FindParameter(K::TemplateGuid), ga);
    b->GetStringValue(b->FindParameter(K::TemplateGuid), gb);
    EXPECT_EQ(ga.size(), 36u);
    EXPECT_NE(ga, gb);
    for (uint32_t i = 0; i < a->GetParameterCount(); ++i) {
        param_builder::int_param pa(a->GetParameter(int32_t(i)), a);
        if (pa.name() == K::TemplateGuid)
            continue;
        ParameterHandle hb = b->FindParameter(pa.name());
        ASSERT_TRUE(hb) << "missing in b";
        int32_t ia = -1, ib = -1;
        int64_t la = -1, lb = -1;
        double da = -1, db = -1;
        a->GetIntValue(pa.handle(), ia), b->GetIntValue(hb, ib);
        a->GetInt64Value(pa.handle(), la), b->GetInt64Value(hb, lb);
        a->GetDoubleValue(pa.handle(), da), b->GetDoubleValue(hb, db);
        EXPECT_EQ(ia, ib);
        EXPECT_EQ(la, lb);
        EXPECT_EQ(da, db);
    }
}
