// The slice data writers' macroblock neighbour store: four macroblock rows
// in a ring for the bottom-edge data, one two-entry table per column parity
// for the right-edge data, and a placeholder entry; the context points each
// macroblock at its own entries and its neighbours' (converted between field
// and frame kinds in MBAFF pictures).
#pragma once

#include <cstdint>

#include "CVBNObject.h"

namespace tvcore {

struct MbInfoMotion {
    int32_t mvx = 0, mvy = 0, refIdx = -5, marker = -1;
};

struct MbInfo {
    uint8_t intraModes[4]; // 0x9F unavailable; bit 4 forces DC; bit 7 not intra under constrained intra
    int32_t fieldFlag;
    uint8_t lumaCounts[4];   // TotalCoeff (CAVLC) or coded-block values (CABAC); 0x40 unavailable
    uint8_t chromaCounts[8]; // side: Cb rows 0-1, Cr rows 0-1, Cb rows 2-3, Cr rows 2-3; ring: Cb, Cr columns
    MbInfoMotion motion[8];  // four per list, the edge blocks
};

void HmlMbInfoSetUnavailable(MbInfo& entry);

class CHmlMbInfoBuffer : public CVBNObject {
public:
    ~CHmlMbInfoBuffer() override { Release(); }
    uint32_t Allocate(int ownRing);
    void Release();
    // The caller's ring memory: at least 4 x (width / 16 + 2) entries.
    void SetRowBase(MbInfo* memory, int pictureWidth);
    uint32_t SetPictureSize(int widthInMbs, int heightInMbs);
    uint32_t StartSlice(int widthInMbs, int heightInMbs) { return SetPictureSize(widthInMbs, heightInMbs); }
    void ResetAll();
    MbInfo* EntryAt(int x, int y) const { return rows[y & 3] + x; }
    MbInfo* SideEntry(int parity, int index) const { return columnTables[parity & 1] + (index & 1); }

    int32_t ringResetCount = 0;
    int32_t columnResetCount = 0;
    int32_t widthInMbs = 0, heightInMbs = 0;
    MbInfo* placeholder = nullptr;
    MbInfo* ownRing = nullptr;
    MbInfo* rows[4] = {};
    MbInfo* columnBlock = nullptr;
    MbInfo* columnTables[2] = {};
};

class CHmlMbInfoCtx : public CVBNObject {
public:
    void Attach(CHmlMbInfoBuffer* buffer, int x, int y, int widthInMbs, int sliceType);
    void BeginSlice() {}
    void EndMb() {}
    void EndSlice() {}

    MbInfo scratch[3] = {}; // converted top, top-right, top-left
    uint32_t mbaff = 0;
    uint32_t currentIsBottom = 0;
    int32_t leftDiffers = 0;
    int32_t leftDiffersBelowFrame = 0;
    MbInfo* side = nullptr;    // current right-edge entry (column table)
    MbInfo* current = nullptr; // current bottom-edge entry (ring)
    MbInfo* left = nullptr;
    MbInfo* top = nullptr;
    MbInfo* topRight = nullptr;
    MbInfo* topLeft = nullptr;
};

void HmlMbInfoConvertNeighbour(MbInfo& scratch, const MbInfo& neighbour, int currentField, int sliceType);
void HmlMbInfoPairToField(MbInfo& top, MbInfo& bottom, int chromaFormatIdc, int sliceType);
void HmlMbInfoPairToFrame(MbInfo& top, MbInfo& bottom, int chromaFormatIdc, int sliceType);

} // namespace tvcore
