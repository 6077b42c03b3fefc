// The CABAC coder of the slice data writers: the arithmetic coder with the
// 460 context states (a 26-bit low window releasing 16-bit chunks), the
// context model, and the writers of the syntax elements and residual blocks.
#pragma once

#include <cstdint>

#include "AvcParameterSetRecords.h"
#include "CAvcBitWriter.h"
#include "CAvcCabacCtxTable.h"
#include "CNewCabacContext.h"

namespace tvcore {

struct MbCodingRecord;
struct AvcMvEntry;

struct CabacContextState {
    uint8_t pStateIdx;
    uint8_t valMPS;
};

class CAvcArWriter : public CVBNObject {
public:
    void Reset();
    void InitContextState(int ctxIdx, int qp, int m, int n);

    CAvcBitWriter* bitWriter = nullptr;
    uint32_t bitAcc = 0;
    int32_t bitAccCount = 0;
    CAvcBitWriter* outWriter = nullptr;
    uint32_t low = 0;
    uint32_t range = 510;
    int32_t bitsLeft = 17;
    int32_t outstanding = 0;
    uint32_t chunkWord = 0;
    int32_t chunkWordBytes = 0;
    uint32_t binCount = 0;
    CabacContextState ctxState[kCabacContexts] = {};

protected:
    void ChunkStep();
    void CarryStep();
    void AppendChunk(uint32_t chunk);
    void MoveToAccumulator();
    void PutAccumulated(uint32_t value, int count);
};

class CAvcCabacWriter : public CAvcArWriter {
public:
    CAvcCabacWriter();
    ~CAvcCabacWriter() override;

    uint32_t Allocate(const AvcSequenceParams& sps);
    void Release();
    uint32_t BeginSlice(int sliceType, int mbaff, const CabacSliceTables* tables);
    void InitContexts(int sliceType, int cabacInitIdc, int sliceQp);
    void SetFieldCoding(int fieldFlag);
    int CabacZeroWordCount(int rawMbBits, int mbCount) const;
    // The coder's bit position: what the bit writer holds (emulation bytes
    // left out) and what the coder still holds.
    int32_t BitPosition() const;

    virtual uint32_t EncodeDecision(int bin, int ctxIdx);
    uint32_t EncodeBypass(int bin);
    uint32_t EncodeTerminate(int bin);
    uint32_t EncodeFlush();
    // Starts the arithmetic code at the bit writer's position.
    void StartOutput();

    void WriteMbTypeIntra(int firstCtxIdx, int kind, const MbCodingRecord& mb);
    void WriteSubMbTypesP(const uint8_t* codes);
    void WriteSubMbTypesB(const uint8_t* codes);
    void WriteRefIdx(int list, int usedMask, const int16_t* refIdx, int refIdxMax);
    void WriteRefIdx16x8(int list, int usedMask, const int16_t* refIdx, int refIdxMax);
    void WriteRefIdx8x16(int list, int usedMask, const int16_t* refIdx, int refIdxMax);
    void WriteRefIdx8x8(int list, const uint8_t* codes, const int16_t* refIdx, int refIdxMax);
    void WriteMvd(const AvcMvEntry& mvd, int list, int blk4x4, int width, int height);
    void WriteMvdComponent(int value, int ctxIdxOffset, int ctxIdxInc);
    void ClearMvdContext(int list, int blk4x4, int width, int height);
    void WriteIntraPredMode(int predictedMode, int mode);
    void WriteIntraChromaPredMode(int mode);
    void WriteCodedBlockPattern(int cbp, int chromaArrayType);
    int TestCbp8x8(int cbp, int b8);
    int TestCbpLuma(int cbp);
    void WriteMbQpDelta(int delta);
    void WriteTransformSize8x8Flag(int flag);
    void MbDone() {}

    // Residual slots.
    virtual void WriteLumaDcBlock(const int32_t* coeffs, int, int);
    virtual void WriteChromaDcBlock(const int32_t* coeffs, int iCbCr);
    virtual void WriteChromaDcBlock422(const int32_t* coeffs, int iCbCr);
    virtual void WriteLuma8x8Block(const int32_t* coeffs, int, int, int quadrant);
    virtual void WriteLuma4x4Blocks(const int32_t* coeffs, const uint32_t* nonzero, int, int, int acOnly,
                                    int quadrant);
    virtual void WriteChromaAcBlocks(const int32_t* coeffs, const uint32_t* nonzero, int, int, int blockSet);
    void SetCodedBlockFlags8x8(int quadrant);

    CAvcNewCabacContext contextModel;
    int32_t widthInMbs = 0, frameHeightInMbs = 0;
    CAvcCabacCtxTableAccessor_R* tableAccessor = nullptr;
    int32_t scan4x4 = 0, scan8x8 = 0;
};

} // namespace tvcore
