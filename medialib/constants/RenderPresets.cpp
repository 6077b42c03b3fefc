#include "constants/RenderPresets.h"

#include <cmath>

#include "core/KuPresetGuids.h"
#include "core/util/Assert.h"

namespace {

constexpr double kAspectTolerance = 0.01;

void fnv1a(std::size_t& hash, int64_t value)
{
    for (int i = 0; i < 8; ++i) {
        hash ^= static_cast<std::size_t>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
        hash *= 1099511628211ULL;
    }
}

std::vector<RenderPresetEntry> dnxhdRows()
{
    return {
#include "constants/DnxhdPresetRows.inc"
    };
}

std::vector<RenderPresetEntry> xavcIntraRows()
{
    return {
#include "constants/XavcIntraPresetRows.inc"
    };
}

std::vector<RenderPresetEntry> zeltRows()
{
    return {
#include "constants/ZeltPresetRows.inc"
    };
}

RenderPresetEntryEx Borlix(const KuVideoStreamDesc& video, int32_t channels, int32_t bits, const char16_t* name,
                           const GUID& id)
{
    RenderPresetEntryEx row;
    row.video = video;
    row.audioChannels = channels;
    row.audioBitsPerSample = bits;
    row.displayName = name;
    row.presetId = id;
    return row;
}

XavcRenderPresetEntry Xavc(const KuVideoStreamDesc& video, int32_t channels, int32_t bits, int32_t encoderId,
                           const char16_t* name, const GUID& id)
{
    XavcRenderPresetEntry row;
    row.video = video;
    row.audioChannels = channels;
    row.audioBitsPerSample = bits;
    row.encoderId = encoderId;
    row.displayName = name;
    row.presetId = id;
    return row;
}

// Built during the library's static initialisation, table first, then map.
const RenderPresetTable g_dnxhdPresets(dnxhdRows());
const RenderPresetTable g_xavcIntraPresets(xavcIntraRows());
const RenderPresetTable g_zeltPresets(zeltRows());
const std::vector<RenderPresetEntryEx> g_borlixPresets = {
#include "constants/BorlixPresetRows.inc"
};
const std::vector<XavcRenderPresetEntry> g_xavcLongPresets = {
#include "constants/XavcLongPresetRows.inc"
};
const std::vector<XavcRenderPresetEntry> g_xavcSPresets = {
#include "constants/XavcSPresetRows.inc"
};

} // namespace

bool SameRaster(const KuVideoStreamDesc& a, const KuVideoStreamDesc& b)
{
    return a.width == b.width && a.height == b.height && a.frameRateNumerator == b.frameRateNumerator &&
           a.frameRateDenominator == b.frameRateDenominator && a.interlaceType == b.interlaceType &&
           std::fabs(a.pixelAspectRatio - b.pixelAspectRatio) < kAspectTolerance;
}

bool SamePresetKey(const KuVideoStreamDesc& a, const KuVideoStreamDesc& b)
{
    return SameRaster(a, b) && a.pixelType == b.pixelType && a.bitRate == b.bitRate;
}

std::size_t KuVideoStreamDescKeyHash::operator()(const KuVideoStreamDesc& d) const
{
    // The aspect ratio stays out: keys within 0.01 of each other are equal.
    std::size_t hash = 14695981039346656037ULL;
    for (int64_t v : {int64_t(d.width), int64_t(d.height), int64_t(d.frameRateNumerator),
                      int64_t(d.frameRateDenominator), int64_t(d.interlaceType), int64_t(d.pixelType), d.bitRate})
        fnv1a(hash, v);
    return hash;
}

RenderPresetTable::RenderPresetTable(std::vector<RenderPresetEntry> tableRows) : rows(std::move(tableRows))
{
    for (const RenderPresetEntry& row : rows) {
        const bool added = map.emplace(row.video, RenderPresetValue{row.displayName, row.presetId}).second;
        util::Assert(added, "every preset key is unique in its table");
    }
}

const RenderPresetTable& DnxhdRenderPresets()
{
    return g_dnxhdPresets;
}

const RenderPresetTable& XavcIntraRenderPresets()
{
    return g_xavcIntraPresets;
}

HRESULT MatchRenderPreset(const RenderPresetTable& table, const KuVideoStreamDesc& desc, int32_t loose,
                          RenderPresetEntryEx& row, PresetMatchKind& kind)
{
    const auto hit = table.map.find(desc);
    if (hit != table.map.end()) {
        RenderPresetEntryEx found;
        found.video = hit->first;
        found.displayName = hit->second.displayName;
        found.presetId = hit->second.presetId;
        row = found;
        kind = PresetMatchKind::Exact;
        return 0;
    }
    if (loose == 1) {
        for (const RenderPresetEntry& r : table.rows) {
            if (SameRaster(r.video, desc)) {
                row = RenderPresetEntryEx(r);
                kind = PresetMatchKind::Loose;
                return 0;
            }
        }
    }
    return KUFIO_E_NO_MATCHING_PRESET;
}

const RenderPresetTable& ZeltRenderPresets()
{
    return g_zeltPresets;
}

const std::vector<RenderPresetEntryEx>& BorlixRenderPresets()
{
    return g_borlixPresets;
}

const std::vector<XavcRenderPresetEntry>& XavcLongRenderPresets()
{
    return g_xavcLongPresets;
}

const std::vector<XavcRenderPresetEntry>& XavcSRenderPresets()
{
    return g_xavcSPresets;
}

const char16_t* XavcEncoderSuffix(int32_t encoderId)
{
    return encoderId == 1 ? u" (MainConcept)" : u" (Kuvo)";
}
