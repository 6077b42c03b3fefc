// Scaling matrices: the catalogue of scaling-matrix modes (the standard's
// default lists, flat lists, fixed tuned matrices, three graded families and
// the caller's custom matrices), which list each mode puts in effect and
// transmits, and the per-mode, per-QP quantisation tables built from them.
// Lists are stored in raster order of their block.
#pragma once

#include <cstdint>

#include "CVBNObject.h"
#include "tvenc.h"

namespace tvcore {

// The caller's custom lists (one 260-byte entry per custom mode 96..127).
using tagTVENC_SCALING_LISTS = tagTVENC_MATRIX_TABLE;
using tagTVENC_SCALING_LIST_ENTRY = tagTVENC_MATRIX_ENTRY;

extern const uint8_t kDefault4x4Intra[16];
extern const uint8_t kDefault4x4Inter[16];
extern const uint8_t kDefault8x8Intra[64];
extern const uint8_t kDefault8x8Inter[64];
extern const uint8_t kFlat16[64];

// The standard's default list of a list index 0..7, null above.
const uint8_t* AvcDefaultScalingList(int listIndex);

// Bit of the transmitted-list mask for a list index (the storage order of a
// custom entry): 0, 1, 2, 4, 5, 6, 3, 7 for indices 0..7.
int AvcScalingListMaskBit(int listIndex);

class CAvcNewScalingListInfoData : public CVBNObject_CORE {
public:
    uint32_t mask = 0;
    uint8_t intraY[16] = {}, intraCb[16] = {}, intraCr[16] = {}, intra8x8[64] = {};
    uint8_t interY[16] = {}, interCb[16] = {}, interCr[16] = {}, inter8x8[64] = {};
    const uint8_t* List(int listIndex) const;
};

class CAvcNewScalingListInfo : public CVBNObject_CORE {
public:
    static constexpr int kBuiltInModes = 42;
    static constexpr int kMaxCustom = 32;

    ~CAvcNewScalingListInfo() override;
    // The factory's part: the fixed mode list (family 80..89 when the
    // adaptive setting is 3 or the sequence mode lies in 80..89, else
    // 70..79) and empty custom entries for the record's count. `lent`, when
    // given, holds CustomCountOf(record) constructed entries that the lender
    // keeps and destroys; otherwise they are allocated here.
    uint32_t Create(int adaptiveSetting, int sequenceMode, const tagTVENC_SCALING_LISTS* record,
                    CAvcNewScalingListInfoData* lent = nullptr);
    static int CustomCountOf(const tagTVENC_SCALING_LISTS* record);
    void SetCustomLists(const tagTVENC_SCALING_LISTS* record);
    int ModeCount() const { return kBuiltInModes + customCount; }

    CAvcNewScalingListInfoData* customEntries = nullptr;
    bool ownsEntries = true;
    int16_t customCount = 0;
    int16_t customSlot[kMaxCustom];
    int16_t modeList[kBuiltInModes + kMaxCustom];
};

// The list in effect for a list index under a mode (Flat_16 for undefined
// modes; null for a custom mode asked for an index above 7).
const uint8_t* AvcScalingListFor(const CAvcNewScalingListInfo* set, int listIndex, int mode);
// 1 when the mode transmits that list in the parameter set.
int AvcScalingListPresent(const CAvcNewScalingListInfo* set, int listIndex, int mode);

// One table block of a QP index: an intra and an inter set of 800 bytes.
struct AvcQuantSetLayout {
    static constexpr int k8x8LevelScale = 0, k8x8Multiplier = 128, k8x8Ceiling = 256;
    static constexpr int k4x4Y = 512, k4x4Cb = 608, k4x4Cr = 704;
    static constexpr int k4x4LevelScale = 0, k4x4Multiplier = 32, kChromaDcPair = 64;
    static constexpr int kInterSet = 800, kBlockBytes = 1600;
};

void AvcFillQuant4x4(uint8_t* table, int qpIndex, const uint8_t* list);
void AvcFillChromaDcQuant(uint8_t* table, int qpIndex, const uint8_t* list);
void AvcFillQuant8x8(uint8_t* table, int qpIndex, const uint8_t* list, int bitDepthY);

struct CAvcQuantMatrixTables {
    const uint8_t* current[4] = {}; // 4x4 Y, Cb, Cr, 8x8 Y of the block in use
    uint8_t* pool = nullptr;
    uint64_t stride = 0;
    int32_t nQP = 0;
    int16_t slot[128];
    uint8_t nQP8 = 0;
    uint8_t flat[129][8] = {};
    uint8_t mask[129] = {};
    uint8_t chromaFormatIdc = 1, bitDepthY = 8, bitDepthC = 8;

    // The task's fill of the fields before Build; the pool needs PoolBytes.
    void Setup(uint8_t* poolMemory, const CAvcNewScalingListInfo& set, int chromaFormat, int depthY, int depthC);
    static uint64_t PoolBytes(const CAvcNewScalingListInfo& set, int depthY, int depthC);
    void Build(const CAvcNewScalingListInfo& set);
    // The block of a mode and QP index, or null for a mode without tables.
    const uint8_t* Block(int mode, int qpIndex, bool inter) const;
};

struct AvcMatrixLevelSelector {
    int32_t level = 0, previousLevel = 0, resetPending = 0, latestQp = 0;
    int32_t history[3] = {};

    int Reset(int qp);
    // pictureType 1: a predicted picture, whose QP is a sample.
    int Update(int pictureType, int qp, int reset);
};

} // namespace tvcore
