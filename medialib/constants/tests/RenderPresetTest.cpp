#include <set>
#include <string>

#include <gtest/gtest.h>

#include "constants/RenderPresets.h"
#include "core/GuidCatalog.h"
#include "core/GuidNames.h"
#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "core/Utf8Text.h"

namespace {

KuVideoStreamDesc desc(int w, int h, double par, int num, int den, int scan, int pixel, int64_t bitRate)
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

struct MatchCase
{
    const char* what;
    const RenderPresetTable& (*table)();
    KuVideoStreamDesc d;
    int loose;
    PresetMatchKind kind;
    const char* name;   // expected display name
    int32_t pixelType;  // expected row's pixel type
};

TEST(RenderPresets, MatchingRules)
{
    const MatchCase cases[] = {
        {"exact DNxHD", &DnxhdRenderPresets, desc(1440, 1080, 1.3333333, 25, 1, 1, 0x1000, 121241600), 0,
         PresetMatchKind::Exact, "DNxHD 145 MXF 1440x1080-50i", 0x1000},
        {"aspect within 0.01", &DnxhdRenderPresets, desc(1440, 1080, 4.0 / 3.0, 25, 1, 1, 0x1000, 121241600), 0,
         PresetMatchKind::Exact, "DNxHD 145 MXF 1440x1080-50i", 0x1000},
        {"loose takes the first row of the raster", &DnxhdRenderPresets,
         desc(1440, 1080, 1.3333333, 25, 1, 1, 0x1000, 1), 1, PresetMatchKind::Loose, "DNxHD 100 MXF 1440x1080-50i",
         0x1000},
        {"pixel type tells 220 from 220x", &DnxhdRenderPresets, desc(1920, 1080, 1.0, 50, 1, 0, 0x1002, 917504LL * 8 * 50),
         0, PresetMatchKind::Exact, "DNxHD 220x MXF 1920x1080-50p", 0x1002},
        {"v210 XAVC Intra row", &XavcIntraRenderPresets, desc(1920, 1080, 1.0, 25, 1, 0, 0x1002, 111820800), 0,
         PresetMatchKind::Exact, "XAVC Intra 1920x1080-25p", 0x1002},
        {"YVU10 XAVC Intra row", &XavcIntraRenderPresets, desc(1920, 1080, 1.0, 25, 1, 0, 0x2007, 111820800), 0,
         PresetMatchKind::Exact, "XAVC Intra 1920x1080-25p", 0x2007},
        {"I420 only loosely, the YVU10 row first", &XavcIntraRenderPresets,
         desc(1920, 1080, 1.0, 25, 1, 0, 0x2000, 111820800), 1, PresetMatchKind::Loose, "XAVC Intra 1920x1080-25p",
         0x2007},
        {"the only 720p50 row", &XavcIntraRenderPresets, desc(1280, 720, 1.0, 50, 1, 0, 0, 0), 1,
         PresetMatchKind::Loose, "XAVC Intra 1280x720-50p", 0x1002},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        RenderPresetEntryEx row;
        PresetMatchKind kind = PresetMatchKind::None;
        ASSERT_EQ(MatchRenderPreset(c.table(), c.d, c.loose, row, kind), 0);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(ToUtf8(row.displayName), c.name);
        EXPECT_EQ(row.video.pixelType, c.pixelType);
    }
}

TEST(RenderPresets, NoRowLeavesTheOutputAlone)
{
    const struct
    {
        const char* what;
        const RenderPresetTable& (*table)();
        KuVideoStreamDesc d;
        int loose;
    } cases[] = {
        {"bit rate off without the loose flag", &DnxhdRenderPresets, desc(1440, 1080, 1.3333333, 25, 1, 1, 0x1000, 1),
         0},
        {"loose flag other than 1", &DnxhdRenderPresets, desc(1440, 1080, 1.3333333, 25, 1, 1, 0x1000, 1), 2},
        {"no frame rate", &DnxhdRenderPresets, desc(1920, 1080, 1.0, 0, 0, 0, 0x1000, 0), 1},
        {"I420 exact", &XavcIntraRenderPresets, desc(1920, 1080, 1.0, 25, 1, 0, 0x2000, 111820800), 0},
        {"aspect 0.02 away", &DnxhdRenderPresets, desc(1440, 1080, 1.3533333, 25, 1, 1, 0x1000, 121241600), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderPresetEntryEx row;
        row.displayName = u"untouched";
        PresetMatchKind kind = PresetMatchKind::None;
        EXPECT_EQ(MatchRenderPreset(c.table(), c.d, c.loose, row, kind), KUFIO_E_NO_MATCHING_PRESET);
        EXPECT_EQ(row.displayName, u"untouched");
        EXPECT_EQ(kind, PresetMatchKind::None);
    }
}

TEST(RenderPresets, LevelsForTablesWithoutMap)
{
    // Two rows of one raster and bit rate that differ only in their audio.
    std::vector<XavcRenderPresetEntry> rows(3);
    rows[0].video = desc(1920, 1080, 1.0, 25, 1, 0, 0x1002, 50000000);
    rows[0].audioChannels = 4;
    rows[0].audioBitsPerSample = 16;
    rows[0].displayName = u"four channels";
    rows[1] = rows[0];
    rows[1].audioChannels = 8;
    rows[1].audioBitsPerSample = 24;
    rows[1].displayName = u"eight channels";
    rows[2] = rows[0];
    rows[2].video.bitRate = 25000000;
    rows[2].displayName = u"lower rate";

    XavcRenderPresetEntry row;
    PresetMatchKind kind = PresetMatchKind::None;
    const KuVideoStreamDesc d = desc(1920, 1080, 1.0, 25, 1, 0, 0x2000, 50000000);
    ASSERT_EQ(MatchRenderPresetLevels(rows, d, 8, 24, 0, row, kind), 0);
    EXPECT_EQ(row.displayName, u"eight channels"); // audio decides first
    ASSERT_EQ(MatchRenderPresetLevels(rows, d, 2, 16, 0, row, kind), 0);
    EXPECT_EQ(row.displayName, u"four channels"); // then the first of the bit rate
    const KuVideoStreamDesc otherRate = desc(1920, 1080, 1.0, 25, 1, 0, 0x2000, 1);
    EXPECT_EQ(MatchRenderPresetLevels(rows, otherRate, 8, 24, 0, row, kind), KUFIO_E_NO_MATCHING_PRESET);
    ASSERT_EQ(MatchRenderPresetLevels(rows, otherRate, 8, 24, 1, row, kind), 0);
    EXPECT_EQ(kind, PresetMatchKind::Loose);
    EXPECT_EQ(row.displayName, u"four channels");
}

TEST(RenderPresets, TablesInOrderWithTellingRows)
{
    const auto& dnx = DnxhdRenderPresets().rows;
    ASSERT_EQ(dnx.size(), 62u);
    EXPECT_EQ(ToUtf8(dnx.front().displayName), "DNxHD 100 MXF 960x720-23.976p");
    EXPECT_EQ(dnx.front().video.bitRate, 40853610);
    EXPECT_EQ(GuidToStringNarrow(dnx.front().presetId), "11438c79-f003-44a1-b90f-a6ae331caa90");
    EXPECT_EQ(ToUtf8(dnx.back().displayName), "DNxHD 220x MXF 1920x1080-60p");
    EXPECT_EQ(GuidToStringNarrow(dnx.back().presetId), "5fb0b891-d6ee-472e-8bec-385f8538e69b");
    EXPECT_EQ(dnx[57].video.bitRate, 439961958); // 220x 1920x1080-59.94p
    EXPECT_EQ(dnx[58].video.bitRate, 90439680);  // 36 1920x1080-60p

    const auto& xavc = XavcIntraRenderPresets().rows;
    ASSERT_EQ(xavc.size(), 55u);
    EXPECT_EQ(ToUtf8(xavc[0].displayName), "XAVC Intra 1280x720-50p");
    EXPECT_EQ(xavc[0].video.bitRate, 111616000);
    EXPECT_EQ(GuidToStringNarrow(xavc[0].presetId), "2cfc14a5-447b-4595-a5b9-38110151aac7");
    EXPECT_EQ(xavc[1].video.bitRate, 110837760);
    EXPECT_EQ(ToUtf8(xavc[2].displayName), "XAVC Intra 1440x1080-23.976p");
    EXPECT_EQ(xavc[2].video.bitRate, 42860544);
    EXPECT_EQ(GuidToStringNarrow(xavc[2].presetId), "505d6967-0007-4113-a497-991ae60bac2d");
    int interlaced = 0;
    for (const auto& r : xavc)
        interlaced += r.video.interlaceType == 1;
    EXPECT_EQ(interlaced, 6);
}

TEST(RenderPresets, PresetGuidsAreDistinctAndNamedByTheCatalogue)
{
    std::set<std::string> seen;
    for (const RenderPresetTable* table : {&DnxhdRenderPresets(), &XavcIntraRenderPresets()}) {
        for (const RenderPresetEntry& row : table->rows) {
            EXPECT_TRUE(seen.insert(GuidToStringNarrow(row.presetId)).second) << ToUtf8(row.displayName);
            // The catalogue names the preset after its class, size and rate.
            const std::string name = ToUtf8(GuidToName(row.presetId));
            EXPECT_TRUE(name.rfind("CLSID_DNxHDRenderClass_Preset_", 0) == 0 ||
                        name.rfind("CLSID_XavcRenderClass_Preset_XAVC_Intra_", 0) == 0)
                << ToUtf8(row.displayName) << " -> " << name;
        }
    }
    // Spot checks of the name pattern.
    EXPECT_EQ(ToUtf8(GuidToName(DnxhdRenderPresets().rows[51].presetId)),
              "CLSID_DNxHDRenderClass_Preset_145_1920x1080_59.94i");
    EXPECT_EQ(ToUtf8(GuidToName(XavcIntraRenderPresets().rows[1].presetId)),
              "CLSID_XavcRenderClass_Preset_XAVC_Intra_1280x720_59_94p_Kuvo");
    EXPECT_EQ(ToUtf8(GuidToName(XavcIntraRenderPresets().rows[54].presetId)),
              "CLSID_XavcRenderClass_Preset_XAVC_Intra_4096x2160_59_94p_Kuvo");
    EXPECT_EQ(ToUtf8(GuidToName(CLSID_MxfDNxHDRenderClass)), "CLSID_MxfDNxHDRenderClass");

    // Every catalogue GUID other than the three known repeats is distinct.
    std::set<std::string> catalogue;
    for (const GuidCatalogEntry& e : GuidCatalog)
        catalogue.insert(GuidToStringNarrow(e.guid));
    EXPECT_EQ(catalogue.size(), static_cast<std::size_t>(kGuidCatalogSize - 3));
}

} // namespace
