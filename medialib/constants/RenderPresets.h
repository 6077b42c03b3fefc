// Render preset rows and the rules by which a render class picks a row for
// a video description. The tables are built when the library is loaded and
// never change; a preset is chosen by its video description only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

// No preset fits the description.
constexpr HRESULT KUFIO_E_NO_MATCHING_PRESET = static_cast<HRESULT>(0x8004E1CE);

struct KuVideoStreamDesc
{
    int32_t width = 0;
    int32_t height = 0; // whole frame, also for interlaced rows
    double pixelAspectRatio = 0.0;
    int32_t frameRateNumerator = 0;
    int32_t frameRateDenominator = 0; // interlaced rows carry the frame rate (25/1 for 50i)
    int32_t interlaceType = 0;        // 0 progressive, 1 upper field first, 2 lower field first
    int32_t pixelType = 0;
    int64_t bitRate = 0;
    int32_t videoCodec = 0; // Borlix codec variant; 0 (not set) elsewhere
};

// Size, frame rate, scan and aspect ratio (within 0.01) agree.
bool SameRaster(const KuVideoStreamDesc& a, const KuVideoStreamDesc& b);
// The preset key: the raster plus pixel type and bit rate; videoCodec and
// small aspect-ratio differences do not count.
bool SamePresetKey(const KuVideoStreamDesc& a, const KuVideoStreamDesc& b);

struct RenderPresetEntry
{
    KuVideoStreamDesc video;
    _KuString displayName;
    GUID presetId;
};

// The working form of every row; audio fields of 0 count as 8 channels of
// 24 bits when written into settings.
struct RenderPresetEntryEx
{
    KuVideoStreamDesc video;
    int32_t audioChannels = 0;
    int32_t audioBitsPerSample = 0;
    _KuString displayName;
    GUID presetId{};

    RenderPresetEntryEx() = default;
    RenderPresetEntryEx(const RenderPresetEntry& row) : video(row.video), displayName(row.displayName), presetId(row.presetId) {}
};

struct XavcRenderPresetEntry : RenderPresetEntryEx
{
    int32_t encoderId = 0; // 1 the MainConcept-based encoder, 0 the library's own
};

struct KuVideoStreamDescKeyHash
{
    std::size_t operator()(const KuVideoStreamDesc& d) const;
};
struct KuVideoStreamDescKeyEqual
{
    bool operator()(const KuVideoStreamDesc& a, const KuVideoStreamDesc& b) const { return SamePresetKey(a, b); }
};

struct RenderPresetValue
{
    _KuString displayName;
    GUID presetId;
};

using RenderPresetMap =
    std::unordered_map<KuVideoStreamDesc, RenderPresetValue, KuVideoStreamDescKeyHash, KuVideoStreamDescKeyEqual>;

// A table with a lookup map over it (DNxHD, XAVC Intra, Zelt).
struct RenderPresetTable
{
    std::vector<RenderPresetEntry> rows;
    RenderPresetMap map;

    explicit RenderPresetTable(std::vector<RenderPresetEntry> tableRows);
};

const RenderPresetTable& DnxhdRenderPresets();
const RenderPresetTable& XavcIntraRenderPresets();
// 53 Zelt rows with their map.
const RenderPresetTable& ZeltRenderPresets();
// 46 Borlix rows (MPEG Plenar, DV, MPEG HD, MPEG HD422), each with its
// audio layout and codec variant; no map.
const std::vector<RenderPresetEntryEx>& BorlixRenderPresets();
// 57 XAVC Long rows, each naming its encoder; no map.
const std::vector<XavcRenderPresetEntry>& XavcLongRenderPresets();
// 17 XAVC S rows; no map.
const std::vector<XavcRenderPresetEntry>& XavcSRenderPresets();
// " (MainConcept)" for encoderId 1, " (Kuvo)" for 0: the suffix of a XAVC
// Long row's display name in the template list.
const char16_t* XavcEncoderSuffix(int32_t encoderId);

// How a row was found.
enum class PresetMatchKind { None, Exact, Loose };

// For a table with a map: the row whose key equals the description, else,
// with loose == 1, the first row in table order with the same raster
// whatever its pixel type and bit rate. KUFIO_E_NO_MATCHING_PRESET when no
// row fits (row and kind are then untouched).
HRESULT MatchRenderPreset(const RenderPresetTable& table, const KuVideoStreamDesc& desc, int32_t loose,
                          RenderPresetEntryEx& row, PresetMatchKind& kind);

// For a table without a map: the first row that matches at the first level
// that gives one: raster, bit rate and audio; raster and bit rate; and,
// with loose == 1, the raster alone.
template <typename Entry>
HRESULT MatchRenderPresetLevels(const std::vector<Entry>& rows, const KuVideoStreamDesc& desc, int32_t audioChannels,
                                int32_t audioBitsPerSample, int32_t loose, Entry& row, PresetMatchKind& kind)
{
    for (const Entry& r : rows) {
        if (SameRaster(r.video, desc) && r.video.bitRate == desc.bitRate && r.audioChannels == audioChannels &&
            r.audioBitsPerSample == audioBitsPerSample) {
            row = r;
            kind = PresetMatchKind::Exact;
            return 0;
        }
    }
    for (const Entry& r : rows) {
        if (SameRaster(r.video, desc) && r.video.bitRate == desc.bitRate) {
            row = r;
            kind = PresetMatchKind::Exact;
            return 0;
        }
    }
    if (loose == 1) {
        for (const Entry& r : rows) {
            if (SameRaster(r.video, desc)) {
                row = r;
                kind = PresetMatchKind::Loose;
                return 0;
            }
        }
    }
    return KUFIO_E_NO_MATCHING_PRESET;
}
