// The gateway's parameter store: the basic and GOP words, every extended
// parameter at its stored width, the records that take an address, and the
// values the checks derive from them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "MpxSliceLayout.h"
#include "tvenc.h"

namespace tvcore {

enum class ExWidth : uint8_t { U8, I8, U16, I16, I32, Record };

enum ExAccess : uint8_t { ExBoth = 0, ExSetOnly = 1, ExGetOnly = 2 };

struct ExParamInfo {
    uint32_t id;
    ExWidth width;
    uint8_t access;
};

// The 143 known ids in ascending order.
const std::vector<ExParamInfo>& ExParamTable();
// Index of an id in the table, or -1.
int ExParamIndex(uint32_t id);

// Limits of the records copied at Set.
constexpr int kMaxMatrices = 32;
constexpr int kMaxSlices = 128;
constexpr int kRuntimeGroupWords = 24; // the 96-byte block of id 2572

struct AvcCoreSettings {
    // Basic and GOP words.
    int16_t width = 0, height = 0;
    int32_t chromaFormat = 1, bitRate = 0, frameDuration = 0, timeScale = 0;
    int32_t gopSeconds = 2, gopTicks = 0;
    uint32_t formatType = 0, formatKind = 0;

    // Scalar extended parameters, stored at their widths, by table index.
    std::array<int32_t, 160> ex{};
    int16_t inputDepthSecond = 1; // min(id 989, 4)

    // Records.
    std::array<int32_t, kRuntimeGroupWords> runtimeGroup{}; // 2572
    uint8_t aspectPresent = 1, aspectIdc = 1;               // 13405
    uint16_t sarWidth = 1, sarHeight = 1;
    uint8_t signalPresent = 0;                              // 13407
    uint8_t signalType[6] = {2, 0, 0, 2, 2, 2};
    int32_t payloadGroupCount = 7;                          // 39185
    int32_t payloadGroups[8] = {2, 4, 2, 2, 2, 2, 2, 2};
    int32_t setOnly59528[2] = {0, 0};
    uint64_t setOnly59528Wide = 0;

    // Explicit slice layouts (7362 first form, 53489 second form); the
    // caller's lists are copied so nothing points into caller memory.
    int sliceForm = 0; // 0 built in, 1 first form, 2 second form
    tagTVENC_SLICE_LAYOUT layout1{};
    tagTVENC_SLICE_LAYOUT_2 layout2{};
    std::vector<uint32_t> layout2List, layout2List2;

    // The matrix table (15820), copied at Set.
    bool hasMatrixTable = false;
    std::vector<tagTVENC_MATRIX_ENTRY> matrices;

    // Fields no call sets, filled by the format presets.
    int32_t parallelism = 1, processorCount = 1, cpbBase = 0;
    int32_t explicitSliceLayout = 0;
    uint8_t minCompressionRatio = 0;
    uint8_t presetByteA = 1, presetByteB = 0, presetFlagC = 0, presetFlagD = 1, presetByteF = 16, presetByteG = 16,
            presetFlagH = 1, presetByteI = 24, presetByteJ = 2, presetFlagK = 0, presetFlagL = 0, presetFlagM = 0,
            presetFlagN = 1, presetFlagO = 0, presetByteQ = 0, presetFlagR = 0, presetFlagU = 0;
    int8_t presetByteP = -1;
    int16_t presetWordS = -1, presetWordT = 0;
    int32_t presetWordV = int32_t(0x80000000u), presetWordW = -1, presetWordX = -1;

    // Derived at completion.
    int32_t alignedWidth = 0, alignedHeight = 0;
    uint32_t cpbBytes = 0;
    uint8_t encParamGiven = 0;
    uint8_t gopAuto = 0;          // both GOP words were -1
    uint8_t oneField = 0;         // set by no preset; cleared for interlaced coding or sub-GOPs
    int32_t startSeconds = 0, startTicks = 0;
    int32_t bufferInUse = 0, bufferLevel = -1;
    int32_t oneShotWord = int32_t(0x80000000u);
    MpxSliceLayout slices;

    // Scalar access by id (no range checks; width truncation applies).
    int32_t Get(uint32_t id) const;
    void Set(uint32_t id, int32_t value);
    bool Interlaced() const { return (Get(TVENC_EXP_INTERLACED) & 1) != 0; }
    int LumaDepth() const { return Get(TVENC_EXP_LUMA_BIT_DEPTH); }
    int QpMin() const { return -6 * (LumaDepth() - 8); }
};

// Stores a value at the width of an id: the truncation Set applies.
int32_t TruncateToWidth(ExWidth width, int32_t value);

} // namespace tvcore
