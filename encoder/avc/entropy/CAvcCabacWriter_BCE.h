// The counting twin of the CABAC coder: the same bins, contexts, range and
// context model, but in place of the low register and the output only the
// renormalisation bits are counted; at the end of a slice the bit writer's
// position moves on by the slice data's size without storing anything.
#pragma once

#include <cstdint>

#include "CAvcBitWriter.h"
#include "CAvcCabacCtxTable.h"
#include "CAvcCabacWriter.h"
#include "CNewCabacContext.h"

namespace tvcore {

class CAvcArWriter_BCE : public CVBNObject {
public:
    void Reset();

    CAvcBitWriter* bitWriter = nullptr;
    uint32_t range = 510;
    int32_t bitsLeft = 17;
    int32_t bitAcc = 0; // counted bits, in steps of 16
    int32_t binCount = 0;
    CabacContextState contexts[kCabacContexts] = {};
};

class CAvcCabacWriter_BCE : public CAvcArWriter_BCE {
public:
    CAvcCabacWriter_BCE();
    ~CAvcCabacWriter_BCE() override;

    uint32_t Init(const AvcSequenceParams& sps);
    uint32_t Allocate(const AvcSequenceParams& sps) { return Init(sps); }
    void Release();
    void SetFieldCoding(int fieldFlag);
    uint32_t BeginSlice(int sliceType, int cabacInitIdc, int mbaff, const CabacSliceTables* tables);
    void InitContexts(int sliceType, int cabacInitIdc, int sliceQp);
    virtual uint32_t EncodeDecision(int bin, int ctxIdx);
    uint32_t EncodeBypass(int bin);
    uint32_t EncodeTerminate(int bin);
    // Ends the counted slice data and moves the bit writer on by it.
    uint32_t Finish();
    uint32_t EncodeFlush() { return Finish(); }
    int CabacZeroWordCount(int rawMbBits, int picSizeInMbs) const;
    int32_t BitPosition() const;
    void MbDone() {}

    void WriteIntraMbTypeSuffix(int offset, int kind, const MbCodingRecord& mb);
    void WriteSubMbTypesP(const uint8_t* codes);
    void WriteSubMbTypesB(const uint8_t* codes);
    void WriteRefIdx16x16(int list, int usedMask, const int16_t* refIdx, int max);
    void WriteRefIdx16x8(int list, int usedMask, const int16_t* refIdx, int max);
    void WriteRefIdx8x16(int list, int usedMask, const int16_t* refIdx, int max);
    void WriteRefIdx8x8(int list, const uint8_t* codes, const int16_t* refIdx, int max);
    void WriteMvd(const AvcMvEntry& mvd, int list, int blk4x4, int width, int height);
    void ClearMvdContext(int list, int blk4x4, int width, int height);
    void WriteCbp(int, int cbp, int chromaArrayType);
    int Luma8x8Coded(int cbp, int b8);
    int LumaCbpBits(int cbp);
    void WriteTransformSize8x8Flag(int flag);
    void WriteIntraPredMode(int predicted, int mode);
    void WriteChromaPredMode(int mode);
    void WriteQpDelta(int delta);

    virtual void WriteLumaDc(const int32_t* coeffs);
    virtual void WriteChromaDc2x2(const int32_t* coeffs, int iCbCr);
    virtual void WriteChromaDc2x4(const int32_t* coeffs, int iCbCr);
    virtual void WriteResidual8x8(const int32_t* coeffs, int b8);
    virtual void WriteResidual4x4Quad(const int32_t* coeffs, const uint32_t* nonzero, int acOnly, int b8);
    virtual void WriteChromaAcQuad(const int32_t* coeffs, const uint32_t* nonzero, int blockSet);

    CAvcNewCabacContext contextModel;
    CAvcCabacCtxTableAccessor_R* tableAccessor = nullptr;
    int32_t scan4x4 = 0, scan8x8 = 0;
    int32_t mbaff = 0;
};

} // namespace tvcore
