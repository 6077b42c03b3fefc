#include "constants/ImageSequencePresets.h"

#include <cmath>

#include "core/KuPresetGuids.h"

namespace {

constexpr int32_t kRgb16u = 0x402;
constexpr int32_t kRgb16f = 0x403;
constexpr int32_t kRgb32f = 0x404;

using DpxPresetMap = std::unordered_map<DpxPresetKey, const DpxRenderPresetEntry*, DpxPresetKeyHash, DpxPresetKeyEqual>;

const std::vector<DpxRenderPresetEntry> g_dpxRows = {
    {UnsetVideoDesc(kRgb16u), 10, u"DPX 10 bit", CLSID_DpxRenderClass_Preset_DPX_10_bit},
};

DpxPresetMap MakeDpxMap()
{
    DpxPresetMap map(8);
    map.max_load_factor(1.0f);
    for (const DpxRenderPresetEntry& row : g_dpxRows)
        map.emplace(DpxPresetKey{row.video, row.bitDepth}, &row);
    return map;
}

// The table, then its map.
const DpxPresetMap g_dpxMap = MakeDpxMap();
const RenderPresetTable g_exrPresets({
    {UnsetVideoDesc(kRgb16f), u"OpenEXR 16 bit", CLSID_OpenExrRenderClass_Preset_OpenEXR_16_bit},
    {UnsetVideoDesc(kRgb32f), u"OpenEXR 32 bit", CLSID_OpenExrRenderClass_Preset_OpenEXR_32_bit},
});

} // namespace

KuVideoStreamDesc UnsetVideoDesc(int32_t pixelType)
{
    KuVideoStreamDesc desc;
    desc.interlaceType = -1;
    desc.pixelType = pixelType;
    return desc;
}

std::size_t DpxPresetKeyHash::operator()(const DpxPresetKey& key) const
{
    return KuVideoStreamDescKeyHash()(key.video) * 31 + static_cast<std::size_t>(key.bitDepth);
}

bool DpxPresetKeyEqual::operator()(const DpxPresetKey& a, const DpxPresetKey& b) const
{
    return SamePresetKey(a.video, b.video) && a.bitDepth == b.bitDepth;
}

const std::vector<DpxRenderPresetEntry>& DpxRenderPresets()
{
    return g_dpxRows;
}

const RenderPresetTable& OpenExrRenderPresets()
{
    return g_exrPresets;
}

const DpxRenderPresetEntry* FindDpxPreset(int32_t bitDepth)
{
    const auto found = g_dpxMap.find(DpxPresetKey{UnsetVideoDesc(kRgb16u), bitDepth == 0 ? 10 : bitDepth});
    return found == g_dpxMap.end() ? nullptr : found->second;
}

const RenderPresetEntry* FindOpenExrPreset(int32_t pixelType)
{
    const int32_t key = pixelType == kRgb32f ? kRgb32f : kRgb16f;
    for (const RenderPresetEntry& row : g_exrPresets.rows) {
        if (row.video.pixelType == key)
            return &row;
    }
    return nullptr;
}
