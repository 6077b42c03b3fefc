// The CABAC context model: for every macroblock that can still be a left or
// upper neighbour, the few values the standard's ctxIdxInc rules read. Pair
// slots run along diagonals of macroblock pairs, so the left pair is slot
// s - 1 and the pair above slot s + 1 and no line buffer is needed.
#pragma once

#include <cstdint>

#include "CVBNObject.h"

namespace tvcore {

struct CabacEdgeGroup {
    uint8_t cbp8x8[2];   // luma cbp bit of the 8x8 block in that row/column; 1 for unavailable and I_PCM
    uint8_t lumaCbf[4];  // coded_block_flag: 0, 1, or 2 for unavailable
    uint8_t cbCbf[4];
    uint8_t crCbf[4];
    uint8_t refIdx[2][2]; // per list; doubled for frame macroblocks in MBAFF slices
    uint8_t mvdX[2][4];   // min(|mvd x|, 33)
    uint8_t mvdY[2][4];   // min(|mvd y|, 66)
};

struct CabacNeighbourEntry {
    CabacEdgeGroup left; // the right-most column, read by the macroblock to the right
    CabacEdgeGroup top;  // the bottom row, read by the macroblock below
    uint16_t predFlags;  // per 8x8 partition: bit 0 list 0, bit 1 list 1, bit 2 direct
    uint8_t mbTypeCode;  // 0 SI, 1 I_NxN, 2 I_16x16, 3 I_PCM, 4 skip, 5 P, 6 B_Direct_16x16, 7 other B, 8 n/a
    uint8_t cbp;
    uint8_t cbDcCbf, crDcCbf, lumaDcCbf;
    uint8_t chromaPredNonZero;
    uint8_t transform8x8;
    uint8_t pairFieldFlag; // entry 0 of a slot only; 8 = not available
};

class CNewCabacContext : public CVBNObject {
public:
    CNewCabacContext();
    ~CNewCabacContext() override;
    uint32_t Allocate(int width, int height, int chromaFormat);
    void ResetForSlice(int mbaffFlag, int sliceType);

    uint32_t BeginMb(int x, int y);
    void SelectNeighbours();
    void InferFieldDecodingFlag();
    void SetFieldDecodingFlag(int flag);

    int NeighbourCtxIncA() const;
    int NeighbourCtxIncB() const;
    int NeighbourCtxIncC() const;
    int FieldDecodingFlagCtxInc() const;
    int CbpLumaCondTermA(int b8) const;
    int CbpLumaCondTermB(int b8) const;
    int CbpChromaCtxInc0() const;
    int CbpChromaCtxInc1() const;
    int RefIdxCtxInc(int list, int b8) const;
    void MvdCtxInc(int* out, int list, int r) const;
    int IntraChromaPredModeCtxInc() const;
    int Transform8x8FlagCtxInc() const;
    int LumaDcCbfCtxInc() const;
    int Luma4x4CbfCtxInc(int blk) const;
    int ChromaDcCbfCtxInc(int component) const;
    int ChromaAcCbfCtxInc(int component, int blk) const;

    void SetMbType(int code);
    void SetCbp(int cbp);
    void SetLumaDcCbf(int flag) { cur_->lumaDcCbf = uint8_t(flag); }
    void SetChromaDcCbf(int component, int flag) { (component ? cur_->crDcCbf : cur_->cbDcCbf) = uint8_t(flag); }
    void SetTransform8x8Flag(int flag) { cur_->transform8x8 = uint8_t(flag); }
    void SetIntraChromaPredMode(int mode) { cur_->chromaPredNonZero = mode != 0; }
    void SetLuma4x4Cbf(int blk, int flag);
    void SetChromaAcCbf(int blk, int component, int flag);
    void ClearLuma8x8Cbf(int b8);
    void ClearLumaCbf();
    void SetCurrentMbField(int flags) { cur_->predFlags = uint16_t(flags); }
    void SetPartitionPredFlags(int f0, int f1, int f2, int f3);
    void SetRefIdx(int b8, int list, int16_t refIdx);
    void SetRefIdxAll(int list, int16_t refIdx);
    void ClearRefIdx(int list);
    void SetMvd(int r, int list, int width, int height, int mvdX, int mvdY);
    void ClearMvd(int r, int list, int width, int height);

    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
    int32_t qpDeltaInc = 0, lastQpDelta = 0;
    int32_t sigOffset = 105, lastOffset = 166, sig8x8Offset = 402, last8x8Offset = 417;
    uint8_t chromaFormat = 1, sliceType = 0;
    const uint8_t* sig8x8Inc = nullptr; // frame or field column of Table 9-43
    int32_t mbaff = 0;
    int32_t currentField = 0;

private:
    CabacNeighbourEntry* Entry(int slot, int h) const { return slots_ + 2 * slot + h; }
    int Slot() const { return x + (height + 1) / 2 - y / 2; }
    static void SetUnavailable(CabacNeighbourEntry& e, bool motion);
    int Stored(uint8_t v) const;

    CabacNeighbourEntry* slots_ = nullptr;
    int32_t capacity_ = 0;
    int32_t slot_ = 0;
    CabacNeighbourEntry* cur_ = nullptr;
    CabacNeighbourEntry* a_ = nullptr;
    CabacNeighbourEntry* b_ = nullptr;
};

using CAvcNewCabacContext = CNewCabacContext;

} // namespace tvcore
