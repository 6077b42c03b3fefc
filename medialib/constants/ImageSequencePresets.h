// The presets of the DPX and OpenEXR sequence writers: rows that differ in
// pixel type (and, for DPX, bit depth) only, with lookup maps over them.
#pragma once

#include <unordered_map>
#include <vector>

#include "constants/RenderPresets.h"

struct DpxRenderPresetEntry
{
    KuVideoStreamDesc video;
    int32_t bitDepth = 0;
    _KuString displayName;
    GUID presetId{};
};

// A description with every field but the pixel type unset.
KuVideoStreamDesc UnsetVideoDesc(int32_t pixelType);

struct DpxPresetKey
{
    KuVideoStreamDesc video;
    int32_t bitDepth = 0;
};
struct DpxPresetKeyHash
{
    std::size_t operator()(const DpxPresetKey& key) const;
};
struct DpxPresetKeyEqual
{
    bool operator()(const DpxPresetKey& a, const DpxPresetKey& b) const;
};

const std::vector<DpxRenderPresetEntry>& DpxRenderPresets();
const RenderPresetTable& OpenExrRenderPresets();
// The DPX row of a bit depth (the pixel type is always RGB16u); null when
// there is none.
const DpxRenderPresetEntry* FindDpxPreset(int32_t bitDepth);
// The OpenEXR row of a pixel type: RGB16f and RGB32f pick their row, any
// other the RGB16f row.
const RenderPresetEntry* FindOpenExrPreset(int32_t pixelType);
