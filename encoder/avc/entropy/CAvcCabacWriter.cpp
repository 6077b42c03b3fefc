#include "CAvcCabacWriter.h"

#include <algorithm>
#include <cstring>

#include "AlignedBlock.h"
#include "AvcParameterSetRecords.h"
#include "CabacSyntax.h"
#include "CabacTables.h"

namespace tvcore {

void CAvcCabacCtxTableAccessor_W::FillInitTables()
{
    if (tables)
        std::memcpy(tables, kCabacInitPairs, sizeof kCabacInitPairs);
}

void CAvcArWriter::Reset()
{
    low = 0;
    range = 510;
    bitsLeft = 17;
    outstanding = 0;
    chunkWord = 0;
    chunkWordBytes = 0;
    binCount = 0;
}

void CAvcArWriter::InitContextState(int ctxIdx, int qp, int m, int n)
{
    int pre = ((m * qp) >> 4) + n;
    pre = std::clamp(pre, 1, 126);
    CabacContextState& s = ctxState[ctxIdx];
    if (pre <= 63) {
        s.pStateIdx = uint8_t(63 - pre);
        s.valMPS = 0;
    } else {
        s.pStateIdx = uint8_t(pre - 64);
        s.valMPS = 1;
    }
}

void CAvcArWriter::PutAccumulated(uint32_t value, int count)
{
    if (bitAccCount + count > 32) {
        if (outWriter && bitAccCount > 0)
            outWriter->WriteBits(bitAcc, bitAccCount);
        bitAcc = 0;
        bitAccCount = 0;
    }
    bitAcc = uint32_t((uint64_t(bitAcc) << count) | value);
    bitAccCount += count;
}

void CAvcArWriter::MoveToAccumulator()
{
    if (chunkWordBytes == 0)
        return;
    PutAccumulated(chunkWord, 8 * chunkWordBytes);
    chunkWord = 0;
    chunkWordBytes = 0;
}

void CAvcArWriter::AppendChunk(uint32_t chunk)
{
    if (chunkWordBytes == 4)
        MoveToAccumulator();
    chunkWord = (chunkWord << 16) | chunk;
    chunkWordBytes += 2;
}

void CAvcArWriter::ChunkStep()
{
    const uint32_t c = (low >> 10) & 0xFFFF;
    low = (low << 16) & 0x3FFFFFF;
    if (c == 0xFFFF) {
        ++outstanding; // a later carry may still turn it into 0x0000
        return;
    }
    for (; outstanding > 0; --outstanding)
        AppendChunk(0xFFFF);
    AppendChunk(c);
}

void CAvcArWriter::CarryStep()
{
    chunkWord += 1;
    for (; outstanding > 0; --outstanding)
        AppendChunk(0x0000);
    low -= 1u << 26;
}

CAvcCabacWriter::CAvcCabacWriter()
{
    Reset();
}

CAvcCabacWriter::~CAvcCabacWriter()
{
    Release();
}

uint32_t CAvcCabacWriter::Allocate(const AvcSequenceParams& sps)
{
    Release();
    Reset();
    tableAccessor = AlignedNew<CAvcCabacCtxTableAccessor_R>();
    if (!tableAccessor)
        status |= kStatusAllocFailed;
    if (status)
        return status;
    tableAccessor->rowBuffer = static_cast<int8_t*>(AlignedAlloc(kCabacTableRowBytes));
    if (!tableAccessor->rowBuffer)
        tableAccessor->status |= kStatusAllocFailed;
    else
        tableAccessor->currentRow = tableAccessor->rowBuffer;
    status |= tableAccessor->status;
    const int chroma = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
    status |= contextModel.Allocate(sps.PicWidthInMbs(), sps.FrameHeightInMbs(), chroma);
    return status;
}

void CAvcCabacWriter::Release()
{
    if (!tableAccessor)
        return;
    AlignedFree(tableAccessor->rowBuffer);
    tableAccessor->rowBuffer = nullptr;
    AlignedDelete(tableAccessor);
    tableAccessor = nullptr;
}

uint32_t CAvcCabacWriter::BeginSlice(int sliceType, int mbaff, const CabacSliceTables* tables)
{
    contextModel.ResetForSlice(mbaff, sliceType);
    if (tableAccessor)
        tableAccessor->source = tables ? tables->initTable : nullptr;
    return status;
}

void CAvcCabacWriter::InitContexts(int sliceType, int cabacInitIdc, int sliceQp)
{
    if (!tableAccessor || !tableAccessor->rowBuffer)
        return;
    const int row = sliceType == 2 ? 0 : 1 + std::clamp(cabacInitIdc, 0, 2);
    const int8_t* source = tableAccessor->source ? tableAccessor->source : &kCabacInitPairs[0][0][0];
    std::memcpy(tableAccessor->rowBuffer, source + row * kCabacTableRowBytes, kCabacTableRowBytes);
    const int qp = std::clamp(sliceQp, 0, 51);
    const int8_t* pairs = tableAccessor->rowBuffer;
    for (int ctx = 0; ctx < kCabacContexts; ++ctx)
        InitContextState(ctx, qp, pairs[2 * ctx], pairs[2 * ctx + 1]);
}

void CAvcCabacWriter::SetFieldCoding(int fieldFlag)
{
    CNewCabacContext& c = contextModel;
    const int f = fieldFlag != 0;
    c.sigOffset = f ? 277 : 105;
    c.lastOffset = f ? 338 : 166;
    c.sig8x8Offset = f ? 436 : 402;
    c.last8x8Offset = f ? 451 : 417;
    c.sig8x8Inc = kSigCoeffFlagOffset8x8[f];
    scan4x4 = scan8x8 = f;
}

int32_t CAvcCabacWriter::BitPosition() const
{
    const int32_t written = bitWriter ? bitWriter->SizeInBits() - 8 * bitWriter->emulationBytes : 0;
    return written + bitAccCount + 8 * chunkWordBytes + 16 * outstanding + 16 - bitsLeft;
}

int CAvcCabacWriter::CabacZeroWordCount(int rawMbBits, int mbCount) const
{
    const int64_t bits = (bitWriter ? bitWriter->SizeInBits() : 0) + bitAccCount + 16 * int64_t(outstanding) +
                         8 * chunkWordBytes - bitsLeft;
    const int64_t bytes = (bits + 16) / 8;
    const int64_t k = (96 * int64_t(binCount) - 1024 * bytes - 3 * int64_t(rawMbBits) * mbCount + 3071) / 3072;
    return k > 0 ? int(k) : 0;
}

uint32_t CAvcCabacWriter::EncodeDecision(int bin, int ctxIdx)
{
    ++binCount;
    CabacContextState& s = ctxState[ctxIdx];
    const uint32_t rLps = kRangeTabLPS[s.pStateIdx][(range >> 6) & 3];
    range -= rLps;
    int shifts;
    if ((bin != 0) == (s.valMPS != 0)) {
        s.pStateIdx = kTransIdxMPS[s.pStateIdx];
        shifts = range < 256 ? 1 : 0;
    } else {
        if (s.pStateIdx == 0)
            s.valMPS = uint8_t(1 - s.valMPS);
        s.pStateIdx = kTransIdxLPS[s.pStateIdx];
        low += range << bitsLeft;
        if (low >= (1u << 26))
            CarryStep();
        range = rLps;
        shifts = kRenormShift.shift[rLps];
    }
    range <<= shifts;
    bitsLeft -= shifts;
    if (bitsLeft <= 0) {
        ChunkStep();
        bitsLeft += 16;
    }
    return 0;
}

uint32_t CAvcCabacWriter::EncodeBypass(int bin)
{
    ++binCount;
    --bitsLeft;
    if (bin) {
        low += range << bitsLeft;
        if (low >= (1u << 26))
            CarryStep();
    }
    if (bitsLeft == 0) {
        ChunkStep();
        bitsLeft = 16;
    }
    return 0;
}

uint32_t CAvcCabacWriter::EncodeTerminate(int bin)
{
    ++binCount;
    const uint32_t r = range - 2;
    if (!bin) {
        if (r >= 256) {
            range = r;
        } else {
            range = 2 * r;
            if (--bitsLeft <= 0) {
                ChunkStep();
                bitsLeft += 16;
            }
        }
        return 0;
    }
    low += r << bitsLeft;
    if (low >= (1u << 26))
        CarryStep();
    range = 256;
    bitsLeft -= 7;
    if (bitsLeft <= 0) {
        ChunkStep();
        bitsLeft += 16;
    }
    return 0;
}

uint32_t CAvcCabacWriter::EncodeFlush()
{
    const int k = 16 - bitsLeft;
    for (; outstanding > 0; --outstanding)
        AppendChunk(0xFFFF);
    int tail;
    if (k <= 5) {
        MoveToAccumulator();
        tail = k + 3;
    } else if (k <= 13) {
        if (chunkWordBytes == 4)
            MoveToAccumulator();
        chunkWord = (chunkWord << 8) | ((low >> 18) & 0xFF);
        chunkWordBytes += 1;
        MoveToAccumulator();
        tail = k - 5;
    } else {
        if (chunkWordBytes == 4)
            MoveToAccumulator();
        AppendChunk((low >> 10) & 0xFFFF);
        MoveToAccumulator();
        tail = k - 13;
    }
    const uint32_t value = ((low >> (bitsLeft + 7)) | 1) & ((1u << tail) - 1);
    PutAccumulated(value, tail);
    if (bitAccCount > 0 && outWriter)
        outWriter->WriteBits(bitAcc, bitAccCount);
    bitAcc = 0;
    bitAccCount = 0;
    bitsLeft = 16;
    return 0;
}

void CAvcCabacWriter::StartOutput()
{
    outWriter = bitWriter;
    bitAcc = 0;
    bitAccCount = 0;
}

void CAvcCabacWriter::WriteMbTypeIntra(int firstCtxIdx, int kind, const MbCodingRecord& mb)
{
    cabac::MbTypeIntraSuffix(*this, firstCtxIdx, kind, mb);
}
void CAvcCabacWriter::WriteSubMbTypesP(const uint8_t* codes) { cabac::SubMbTypesP(*this, codes); }
void CAvcCabacWriter::WriteSubMbTypesB(const uint8_t* codes) { cabac::SubMbTypesB(*this, codes); }
void CAvcCabacWriter::WriteRefIdx(int list, int mask, const int16_t* ref, int max)
{
    cabac::RefIdx16x16(*this, list, mask, ref, max);
}
void CAvcCabacWriter::WriteRefIdx16x8(int list, int mask, const int16_t* ref, int max)
{
    cabac::RefIdx16x8(*this, list, mask, ref, max);
}
void CAvcCabacWriter::WriteRefIdx8x16(int list, int mask, const int16_t* ref, int max)
{
    cabac::RefIdx8x16(*this, list, mask, ref, max);
}
void CAvcCabacWriter::WriteRefIdx8x8(int list, const uint8_t* codes, const int16_t* ref, int max)
{
    cabac::RefIdx8x8(*this, list, codes, ref, max);
}
void CAvcCabacWriter::WriteMvd(const AvcMvEntry& mvd, int list, int blk, int width, int height)
{
    cabac::Mvd(*this, mvd.mvx, mvd.mvy, list, blk, width, height);
}
void CAvcCabacWriter::WriteMvdComponent(int value, int offset, int inc) { cabac::MvdComponent(*this, value, offset, inc); }
void CAvcCabacWriter::ClearMvdContext(int list, int blk, int width, int height)
{
    contextModel.ClearMvd(blk, list, width, height);
}
void CAvcCabacWriter::WriteIntraPredMode(int predicted, int mode) { cabac::IntraPredMode(*this, predicted, mode); }
void CAvcCabacWriter::WriteIntraChromaPredMode(int mode) { cabac::IntraChromaPredMode(*this, mode); }
void CAvcCabacWriter::WriteCodedBlockPattern(int cbp, int cat) { cabac::CodedBlockPattern(*this, cbp, cat); }

int CAvcCabacWriter::TestCbp8x8(int cbp, int b8)
{
    const int r = cbp & (1 << b8);
    if (!r)
        contextModel.ClearLuma8x8Cbf(b8);
    return r;
}

int CAvcCabacWriter::TestCbpLuma(int cbp)
{
    const int r = cbp & 15;
    if (!r)
        contextModel.ClearLumaCbf();
    return r;
}

void CAvcCabacWriter::WriteMbQpDelta(int delta) { cabac::MbQpDelta(*this, delta); }
void CAvcCabacWriter::WriteTransformSize8x8Flag(int flag) { cabac::Transform8x8Flag(*this, flag); }

void CAvcCabacWriter::WriteLumaDcBlock(const int32_t* coeffs, int, int) { cabac::LumaDc(*this, coeffs); }
void CAvcCabacWriter::WriteChromaDcBlock(const int32_t* coeffs, int iCbCr) { cabac::ChromaDc(*this, coeffs, iCbCr); }
void CAvcCabacWriter::WriteChromaDcBlock422(const int32_t* coeffs, int iCbCr)
{
    cabac::ChromaDc422(*this, coeffs, iCbCr);
}
void CAvcCabacWriter::WriteLuma8x8Block(const int32_t* coeffs, int, int, int quadrant)
{
    cabac::Luma8x8(*this, coeffs, quadrant);
}
void CAvcCabacWriter::WriteLuma4x4Blocks(const int32_t* coeffs, const uint32_t* nonzero, int, int, int acOnly,
                                         int quadrant)
{
    cabac::Luma4x4Quad(*this, coeffs, nonzero, acOnly, quadrant);
}
void CAvcCabacWriter::WriteChromaAcBlocks(const int32_t* coeffs, const uint32_t* nonzero, int, int, int blockSet)
{
    cabac::ChromaAcQuad(*this, coeffs, nonzero, blockSet);
}

void CAvcCabacWriter::SetCodedBlockFlags8x8(int quadrant)
{
    for (int k = 0; k < 4; ++k)
        contextModel.SetLuma4x4Cbf(4 * quadrant + k, 1);
}

} // namespace tvcore
