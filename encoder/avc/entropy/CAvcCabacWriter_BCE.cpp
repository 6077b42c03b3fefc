#include "CAvcCabacWriter_BCE.h"

#include <algorithm>
#include <cstring>

#include "AlignedBlock.h"
#include "AvcParameterSetRecords.h"
#include "CabacSyntax.h"
#include "CabacTables.h"

namespace tvcore {

void CAvcArWriter_BCE::Reset()
{
    range = 510;
    bitsLeft = 17;
    bitAcc = 0;
    binCount = 0;
}

CAvcCabacWriter_BCE::CAvcCabacWriter_BCE() { Reset(); }

CAvcCabacWriter_BCE::~CAvcCabacWriter_BCE() { Release(); }

uint32_t CAvcCabacWriter_BCE::Init(const AvcSequenceParams& sps)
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
        status |= kStatusAllocFailed;
    else
        tableAccessor->currentRow = tableAccessor->rowBuffer;
    const int chroma = (sps.separate_colour_plane_flag || sps.chromaOff) ? 0 : sps.chroma_format_idc;
    status |= contextModel.Allocate(sps.PicWidthInMbs(), sps.FrameHeightInMbs(), chroma);
    return status;
}

void CAvcCabacWriter_BCE::Release()
{
    if (!tableAccessor)
        return;
    AlignedFree(tableAccessor->rowBuffer);
    tableAccessor->rowBuffer = nullptr;
    AlignedDelete(tableAccessor);
    tableAccessor = nullptr;
}

void CAvcCabacWriter_BCE::SetFieldCoding(int fieldFlag)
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

uint32_t CAvcCabacWriter_BCE::BeginSlice(int sliceType, int, int mbaffFlag, const CabacSliceTables* tables)
{
    mbaff = mbaffFlag;
    contextModel.ResetForSlice(mbaffFlag, sliceType);
    if (tableAccessor)
        tableAccessor->source = tables ? tables->initTable : nullptr;
    return status;
}

void CAvcCabacWriter_BCE::InitContexts(int sliceType, int cabacInitIdc, int sliceQp)
{
    if (!tableAccessor || !tableAccessor->rowBuffer)
        return;
    const int row = sliceType == 2 ? 0 : 1 + std::clamp(cabacInitIdc, 0, 2);
    const int8_t* source = tableAccessor->source ? tableAccessor->source : &kCabacInitPairs[0][0][0];
    std::memcpy(tableAccessor->rowBuffer, source + row * kCabacTableRowBytes, kCabacTableRowBytes);
    const int qp = std::clamp(sliceQp, 0, 51);
    const int8_t* pairs = tableAccessor->rowBuffer;
    for (int ctx = 0; ctx < kCabacContexts; ++ctx) {
        const int pre = std::clamp(((pairs[2 * ctx] * qp) >> 4) + pairs[2 * ctx + 1], 1, 126);
        contexts[ctx].pStateIdx = uint8_t(pre <= 63 ? 63 - pre : pre - 64);
        contexts[ctx].valMPS = uint8_t(pre <= 63 ? 0 : 1);
    }
}

uint32_t CAvcCabacWriter_BCE::EncodeDecision(int bin, int ctxIdx)
{
    ++binCount;
    CabacContextState& s = contexts[ctxIdx];
    const uint32_t rLps = kRangeTabLPS[s.pStateIdx][(range >> 6) & 3];
    int shifts;
    if ((bin != 0) == (s.valMPS != 0)) {
        s.pStateIdx = kTransIdxMPS[s.pStateIdx];
        range -= rLps;
        shifts = range < 256 ? 1 : 0;
    } else {
        if (s.pStateIdx == 0)
            s.valMPS = uint8_t(1 - s.valMPS);
        s.pStateIdx = kTransIdxLPS[s.pStateIdx];
        range = rLps;
        shifts = kRenormShift.shift[rLps];
    }
    range <<= shifts;
    bitsLeft -= shifts;
    if (bitsLeft <= 0) {
        bitAcc += 16;
        bitsLeft += 16;
    }
    return 0;
}

uint32_t CAvcCabacWriter_BCE::EncodeBypass(int)
{
    ++binCount;
    if (--bitsLeft == 0) {
        bitAcc += 16;
        bitsLeft = 16;
    }
    return 0;
}

uint32_t CAvcCabacWriter_BCE::EncodeTerminate(int bin)
{
    ++binCount;
    if (bin) {
        range = 256;
        bitsLeft -= 7;
    } else {
        range -= 2;
        if (range < 256) {
            range <<= 1;
            --bitsLeft;
        }
    }
    if (bitsLeft <= 0) {
        bitAcc += 16;
        bitsLeft += 16;
    }
    return 0;
}

uint32_t CAvcCabacWriter_BCE::Finish()
{
    const int32_t total = bitAcc + ((26 - bitsLeft) & ~7);
    if (bitWriter)
        bitWriter->AdvanceUnstored(total);
    bitAcc = 0;
    bitsLeft = 16;
    return 0;
}

int32_t CAvcCabacWriter_BCE::BitPosition() const { return bitAcc + (bitWriter ? bitWriter->SizeInBits() : 0); }

int CAvcCabacWriter_BCE::CabacZeroWordCount(int rawMbBits, int picSizeInMbs) const
{
    const int64_t bits = (bitWriter ? bitWriter->SizeInBits() : 0) + bitAcc;
    const int64_t bytes = bits / 8;
    const int64_t k = (96 * int64_t(binCount) - 1024 * bytes - 3 * int64_t(rawMbBits) * picSizeInMbs + 3071) / 3072;
    return k > 0 ? int(k) : 0;
}

void CAvcCabacWriter_BCE::WriteIntraMbTypeSuffix(int offset, int kind, const MbCodingRecord& mb)
{
    cabac::MbTypeIntraSuffix(*this, offset, kind, mb);
}
void CAvcCabacWriter_BCE::WriteSubMbTypesP(const uint8_t* codes) { cabac::SubMbTypesP(*this, codes); }
void CAvcCabacWriter_BCE::WriteSubMbTypesB(const uint8_t* codes) { cabac::SubMbTypesB(*this, codes); }
void CAvcCabacWriter_BCE::WriteRefIdx16x16(int list, int mask, const int16_t* ref, int max)
{
    cabac::RefIdx16x16(*this, list, mask, ref, max);
}
void CAvcCabacWriter_BCE::WriteRefIdx16x8(int list, int mask, const int16_t* ref, int max)
{
    cabac::RefIdx16x8(*this, list, mask, ref, max);
}
void CAvcCabacWriter_BCE::WriteRefIdx8x16(int list, int mask, const int16_t* ref, int max)
{
    cabac::RefIdx8x16(*this, list, mask, ref, max);
}
void CAvcCabacWriter_BCE::WriteRefIdx8x8(int list, const uint8_t* codes, const int16_t* ref, int max)
{
    cabac::RefIdx8x8(*this, list, codes, ref, max);
}
void CAvcCabacWriter_BCE::WriteMvd(const AvcMvEntry& mvd, int list, int blk, int width, int height)
{
    cabac::Mvd(*this, mvd.mvx, mvd.mvy, list, blk, width, height);
}
void CAvcCabacWriter_BCE::ClearMvdContext(int list, int blk, int width, int height)
{
    contextModel.ClearMvd(blk, list, width, height);
}
void CAvcCabacWriter_BCE::WriteCbp(int, int cbp, int cat) { cabac::CodedBlockPattern(*this, cbp, cat); }

int CAvcCabacWriter_BCE::Luma8x8Coded(int cbp, int b8)
{
    const int r = cbp & (1 << b8);
    if (!r)
        contextModel.ClearLuma8x8Cbf(b8);
    return r;
}

int CAvcCabacWriter_BCE::LumaCbpBits(int cbp)
{
    const int r = cbp & 15;
    if (!r)
        contextModel.ClearLumaCbf();
    return r;
}

void CAvcCabacWriter_BCE::WriteTransformSize8x8Flag(int flag) { cabac::Transform8x8Flag(*this, flag); }
void CAvcCabacWriter_BCE::WriteIntraPredMode(int predicted, int mode) { cabac::IntraPredMode(*this, predicted, mode); }
void CAvcCabacWriter_BCE::WriteChromaPredMode(int mode) { cabac::IntraChromaPredMode(*this, mode); }
void CAvcCabacWriter_BCE::WriteQpDelta(int delta) { cabac::MbQpDelta(*this, delta); }
void CAvcCabacWriter_BCE::WriteLumaDc(const int32_t* coeffs) { cabac::LumaDc(*this, coeffs); }
void CAvcCabacWriter_BCE::WriteChromaDc2x2(const int32_t* coeffs, int iCbCr) { cabac::ChromaDc(*this, coeffs, iCbCr); }
void CAvcCabacWriter_BCE::WriteChromaDc2x4(const int32_t* coeffs, int iCbCr)
{
    cabac::ChromaDc422(*this, coeffs, iCbCr);
}
void CAvcCabacWriter_BCE::WriteResidual8x8(const int32_t* coeffs, int b8) { cabac::Luma8x8(*this, coeffs, b8); }
void CAvcCabacWriter_BCE::WriteResidual4x4Quad(const int32_t* coeffs, const uint32_t* nonzero, int acOnly, int b8)
{
    cabac::Luma4x4Quad(*this, coeffs, nonzero, acOnly, b8);
}
void CAvcCabacWriter_BCE::WriteChromaAcQuad(const int32_t* coeffs, const uint32_t* nonzero, int blockSet)
{
    cabac::ChromaAcQuad(*this, coeffs, nonzero, blockSet);
}

} // namespace tvcore
