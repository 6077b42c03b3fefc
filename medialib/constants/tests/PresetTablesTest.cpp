// The Zelt, Borlix, XAVC Long, XAVC S and web/device AVC preset tables:
// counts, golden rows and the lookups of the Parts.
#include <set>

#include <gtest/gtest.h>

#include "constants/AvcPresets.h"
#include "constants/RenderPresets.h"
#include "core/GuidNames.h"
#include "core/GuidText.h"
#include "core/Utf8Text.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"

namespace {

KuVideoStreamDesc Desc(int w, int h, double par, int num, int den, int scan, int pixel, int64_t bitRate)
{
    KuVideoStreamDesc d;
    d.width = w;
    d.height = h;
    d.pixelAspectRatio = par;
    d.frameRateNumerator = num;
    d.frameRateDenominator = den;
    d.interlaceType = scan;
    d.pixelType = pixel;
    d.bitRate = bitRate;
    return d;
}

std::string Name(const _KuString& text)
{
    return ToUtf8(text);
}

template <typename Rows>
void ExpectUniqueIds(const Rows& rows)
{
    std::set<std::string> ids;
    for (const auto& row : rows)
        ids.insert(ToUtf8(GuidToString(row.presetId)));
    EXPECT_EQ(ids.size(), rows.size());
}

} // namespace

TEST(PresetTables, CountsAndIdentities)
{
    EXPECT_EQ(ZeltRenderPresets().rows.size(), 53u);
    EXPECT_EQ(ZeltRenderPresets().map.size(), 53u);
    EXPECT_EQ(BorlixRenderPresets().size(), 46u);
    EXPECT_EQ(XavcLongRenderPresets().size(), 57u);
    EXPECT_EQ(XavcSRenderPresets().size(), 17u);
    EXPECT_EQ(AvcPresetTable().size(), 126u);
    ExpectUniqueIds(ZeltRenderPresets().rows);
    ExpectUniqueIds(BorlixRenderPresets());
    ExpectUniqueIds(XavcLongRenderPresets());
    ExpectUniqueIds(XavcSRenderPresets());
    // Telling rows and the catalogue's names of their ids.
    const struct
    {
        GUID id;
        const char* text;
    } golden[] = {
        {ZeltRenderPresets().rows[1].presetId, "4e711c1a-5e0d-4acd-9f64-f7d684218b90"},
        {ZeltRenderPresets().rows[52].presetId, "40256795-c8d8-40b1-b6c0-341abbc89e1b"},
        {BorlixRenderPresets()[0].presetId, "dc80b619-1903-4c4c-8736-d8a81c91ab88"},
        {BorlixRenderPresets()[12].presetId, "f124cd6f-ad27-4487-b240-9a64166f1c54"},
        {BorlixRenderPresets()[45].presetId, "e226687c-4704-4000-89dc-966ae198f442"},
        {XavcLongRenderPresets()[0].presetId, "202d1372-63e8-4b99-b645-477f367ec400"},
        {XavcLongRenderPresets()[1].presetId, "e9c10323-961d-40fb-973b-778f67a615b1"},
        {XavcLongRenderPresets()[56].presetId, "d48fb011-72e8-42e1-9031-5ddb989c97b5"},
        {XavcSRenderPresets()[0].presetId, "54df5a42-0f4f-435d-aa02-b25c93e025cb"},
        {XavcSRenderPresets()[16].presetId, "dd63367d-14fd-4929-9446-0c920271a0c5"},
    };
    for (const auto& g : golden)
        EXPECT_EQ(ToUtf8(GuidToString(g.id)), g.text);
    EXPECT_EQ(ToUtf8(GuidToName(XavcLongRenderPresets()[0].presetId)),
              "CLSID_XavcLongRenderClass_Preset_XAVC_Long_1280x720_50p_50_Mbps");
}

TEST(PresetTables, ZeltRowsAndLookups)
{
    const RenderPresetTable& zelt = ZeltRenderPresets();
    EXPECT_EQ(Name(zelt.rows[1].displayName), "Zelt YUV 10-bit Lite - 1280x720-59.94p");
    EXPECT_EQ(zelt.rows[1].video.bitRate, 225000000);
    EXPECT_EQ(zelt.rows[4].video.bitRate, 180000000);
    EXPECT_EQ(zelt.rows[5].video.bitRate, 180000000);
    EXPECT_EQ(Name(zelt.rows[35].displayName), "Zelt RGB 10-bit HQ - 1920x1080-59.94p");
    EXPECT_EQ(zelt.rows[35].video.bitRate, 1800000000);
    EXPECT_EQ(zelt.rows[8].video.interlaceType, 1);
    RenderPresetEntryEx row;
    PresetMatchKind kind;
    ASSERT_EQ(MatchRenderPreset(zelt, Desc(1920, 1080, 1.0, 24, 1, 0, 0x201, 720000000), 0, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "Zelt RGB 12-bit HQ - 1920x1080-24p");
    ASSERT_EQ(MatchRenderPreset(zelt, Desc(1920, 1080, 1.0, 24000, 1001, 0, 0x201, 720000000), 0, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "Zelt RGB 12-bit HQ - 1920x1080-23.976p");
    ASSERT_EQ(MatchRenderPreset(zelt, Desc(1920, 1080, 1.0, 25, 1, 1, 0, 1), 1, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "Zelt YUV 10-bit Lite - 1920x1080-50i");
    EXPECT_EQ(kind, PresetMatchKind::Loose);
    EXPECT_EQ(MatchRenderPreset(zelt, Desc(2048, 1080, 1.0, 50, 1, 0, 0x201, 1500000000), 1, row, kind),
              KUFIO_E_NO_MATCHING_PRESET);
}

TEST(PresetTables, BorlixRowsAndLevels)
{
    const auto& rows = BorlixRenderPresets();
    RenderPresetEntryEx row;
    PresetMatchKind kind;
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(720, 486, 10.0 / 11.0, 30000, 1001, 1, 0x2003, 40000000), 8, 16, 0,
                                      row, kind),
              0);
    EXPECT_EQ(Name(row.displayName), "MPEG Plenar 720x486-59.94i 40 Mbps 4x3");
    EXPECT_EQ(row.video.videoCodec, 24);
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(720, 486, 10.0 / 11.0, 30000, 1001, 1, 0x2003, 40000000), 4, 16, 0,
                                      row, kind),
              0);
    EXPECT_EQ(Name(row.displayName), "MPEG Plenar 720x486-59.94i 40 Mbps 4x3");
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(720, 480, 40.0 / 33.0, 30000, 1001, 2, 0x1000, 25000000), 4, 16, 0,
                                      row, kind),
              0);
    EXPECT_EQ(Name(row.displayName), "DV 720x480-59.94i 25 Mbps 16x9");
    EXPECT_EQ(row.video.pixelType, 0x1000);
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(1920, 1080, 1.0, 25, 1, 0, 0, 35000000), 4, 16, 0, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "MPEG HD 1920x1080-25p 35 Mbps");
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(1920, 1080, 1.0, 25, 1, 0, 0, 50000000), 4, 16, 0, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "MPEG HD422 1920x1080-25p 50 Mbps");
    EXPECT_EQ(row.audioChannels, 8);
    EXPECT_EQ(row.audioBitsPerSample, 24);
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(1440, 1080, 1.3333333, 25, 1, 1, 0, 1), 4, 16, 1, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "MPEG HD 1440x1080-50i 25 Mbps");
}

TEST(PresetTables, XavcLongAndXavcS)
{
    const auto& rows = XavcLongRenderPresets();
    int ownRows = 0;
    for (const auto& row : rows)
        ownRows += row.encoderId == 0;
    EXPECT_EQ(ownRows, 29);
    XavcRenderPresetEntry row;
    PresetMatchKind kind;
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(1920, 1080, 1.0, 50, 1, 0, 0x1002, 25000000), 8, 24, 0, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "XAVC Long 1920x1080-50p 25 Mbps");
    EXPECT_EQ(row.encoderId, 1);
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(3840, 2160, 1.0, 30000, 1001, 0, 0x2000, 100000000), 8, 24, 0, row,
                                      kind),
              0);
    EXPECT_EQ(Name(row.displayName), "XAVC Long 3840x2160-29.97p 100 Mbps");
    EXPECT_EQ(row.encoderId, 0);
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(3840, 2160, 1.0, 30000, 1001, 0, 0x2000, 188000000), 8, 24, 0, row,
                                      kind),
              0);
    EXPECT_EQ(row.encoderId, 1);
    // Pairs: the MainConcept row first.
    ASSERT_EQ(MatchRenderPresetLevels(rows, Desc(1280, 720, 1.0, 50, 1, 0, 0x1002, 50000000), 8, 24, 0, row, kind), 0);
    EXPECT_EQ(row.encoderId, 1);
    EXPECT_EQ(Name(row.displayName + XavcEncoderSuffix(row.encoderId)), "XAVC Long 1280x720-50p 50 Mbps (MainConcept)");

    const auto& s = XavcSRenderPresets();
    ASSERT_EQ(MatchRenderPresetLevels(s, Desc(3840, 2160, 1.0, 50, 1, 0, 0x2000, 150000000), 2, 16, 0, row, kind), 0);
    EXPECT_EQ(Name(row.displayName), "XAVC S 3840x2160-50p 150 Mbps");
    EXPECT_EQ(MatchRenderPresetLevels(s, Desc(3840, 2160, 1.0, 24, 1, 0, 0x2000, 150000000), 2, 16, 1, row, kind),
              KUFIO_E_NO_MATCHING_PRESET);
    ASSERT_EQ(MatchRenderPresetLevels(s, Desc(1920, 1080, 1.0, 25, 1, 0, 0x2000, 50000000), 8, 24, 0, row, kind), 0);
    EXPECT_EQ(row.audioChannels, 2);
    EXPECT_EQ(row.audioBitsPerSample, 16);
}

TEST(AvcPresets, RowsAsTheTableHoldsThem)
{
    const auto& rows = AvcPresetTable();
    std::set<std::string> names;
    for (const auto& row : rows) {
        names.insert(Name(row.name));
        EXPECT_EQ(row.settings.pixelType, 0x2000);
        EXPECT_EQ(row.settings.levelId, 0);
        EXPECT_TRUE(row.settings.variableBitRate);
    }
    EXPECT_EQ(names.size(), 126u);
    const AvcEncoderSettings& nano = rows[7].settings;
    EXPECT_EQ(Name(rows[7].name), "iPod Nano");
    EXPECT_EQ(nano.width, 720);
    EXPECT_EQ(nano.height, 576);
    EXPECT_EQ(nano.pixelAspectRatio, 1.0);
    EXPECT_EQ(nano.frameRate, 30000.0 / 1001.0);
    EXPECT_EQ(nano.profileId, 2);
    EXPECT_EQ(nano.bitRate, 2000000);
    EXPECT_EQ(nano.maxBitRate, 4000000);
    EXPECT_EQ(nano.bufferSize, 350000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool unusual = i == 4 || i == 5 || i == 34 || i == 35 || i == 40 || i == 41 || i == 83 || i == 85;
        if (!unusual) {
            EXPECT_EQ(rows[i].settings.bitRate * 2, rows[i].settings.maxBitRate) << i;
        }
    }
    EXPECT_EQ(rows[83].settings.bitRate, 13000000);
    EXPECT_EQ(rows[54].settings.interlaceType, 1);
    EXPECT_DOUBLE_EQ(rows[54].settings.pixelAspectRatio, 12.0 / 11.0);
    EXPECT_EQ(rows[42].settings.referenceFrames, 1);
    EXPECT_EQ(rows[42].settings.quality, 0.9);

    const AvcPresetEntry made = AvcRow(u"x", 2, {10, 10, 1.0}, {25, 1, 0}, 1000000, 500000, 0, 12, -1.0, 0);
    EXPECT_EQ(made.settings.bufferSize, 125000);
    EXPECT_EQ(made.settings.quality, 1.0);
    EXPECT_EQ(made.settings.referenceFrames, 2);
    EXPECT_EQ(AvcRow(u"y", 2, {10, 10, 1.0}, {25, 0, 0}, 1, 1, 1, 1, 1, 1).settings.frameRate, 0.0);
}

TEST(AvcPresets, HiddenRowsOnlyWithTheSetting)
{
    EXPECT_EQ(OfferedAvcPresets(false).size(), 42u);
    EXPECT_EQ(OfferedAvcPresets(true).size(), 126u);
    EXPECT_FALSE(UseHiddenRenderPresets(nullptr));
    auto settings = CreateParameterList();
    EXPECT_FALSE(UseHiddenRenderPresets(settings.get()));
    param_builder::int_param flag(settings, u"UseHiddenRenderPresets");
    flag.set_value(0);
    EXPECT_FALSE(UseHiddenRenderPresets(settings.get()));
    flag.set_value(1);
    EXPECT_TRUE(UseHiddenRenderPresets(settings.get()));

    std::vector<std::shared_ptr<IParameterList>> lists;
    ASSERT_EQ(ListAvcPresets(lists), 0);
    ASSERT_EQ(lists.size(), 126u);
    auto& list = *lists[9];
    _KuString name, pixel;
    list.GetStringValue(list.FindParameter(u"FIOTemplateName"), name);
    EXPECT_EQ(Name(name), "Apple TV 1080p");
    int32_t refs = 0, width = 0;
    list.GetIntValue(list.FindParameter(u"MP4NumReferenceFrames"), refs);
    list.GetIntValue(list.FindParameter(u"VideoFrameWidth"), width);
    EXPECT_EQ(refs, 4);
    EXPECT_EQ(width, 1920);
    int64_t buffer = 0;
    list.GetInt64Value(list.FindParameter(u"MP4VideoBufferSize"), buffer);
    EXPECT_EQ(buffer, 500000);
    list.GetStringValue(list.FindParameter(u"EncoderPixelType"), pixel);
    EXPECT_EQ(Name(pixel), "8192");
}
