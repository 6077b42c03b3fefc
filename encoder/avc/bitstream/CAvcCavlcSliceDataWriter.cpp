#include "CAvcCavlcSliceDataWriter.h"

#include <cstring>

#include "AlignedBlock.h"
#include "SliceCoderOps.h"

namespace tvcore {

namespace {

// codeNum -> coded_block_pattern of Table 9-4.
const uint8_t kIntraCbp[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                               16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                               8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
const uint8_t kInterCbp[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                               14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                               17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};
const uint8_t kIntraCbpGray[16] = {15, 0, 7, 11, 13, 14, 3, 5, 10, 12, 1, 2, 4, 8, 6, 9};
const uint8_t kInterCbpGray[16] = {0, 1, 2, 4, 8, 3, 5, 10, 12, 15, 7, 11, 13, 14, 6, 9};

struct CbpInverse {
    uint8_t intra[48], inter[48], intraGray[16], interGray[16];
    constexpr CbpInverse() : intra(), inter(), intraGray(), interGray()
    {
        for (int i = 0; i < 48; ++i) {
            intra[kIntraCbp[i]] = uint8_t(i);
            inter[kInterCbp[i]] = uint8_t(i);
        }
        for (int i = 0; i < 16; ++i) {
            intraGray[kIntraCbpGray[i]] = uint8_t(i);
            interGray[kInterCbpGray[i]] = uint8_t(i);
        }
    }
};
constexpr CbpInverse kCbpInverse{};

const uint8_t kBlkRow[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
const uint8_t kBlkColumn[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
const int kQuadrantFirst[4] = {0, 2, 8, 10};

} // namespace

int CbpCodeNum(int cbp, bool intra, int chromaArrayType)
{
    if (chromaArrayType == 1 || chromaArrayType == 2) {
        const int v = (cbp & 15) | (((cbp >> 4) & 3) << 4);
        return intra ? kCbpInverse.intra[v] : kCbpInverse.inter[v];
    }
    return intra ? kCbpInverse.intraGray[cbp & 15] : kCbpInverse.interGray[cbp & 15];
}

template <class C, class B>
CavlcSliceDataWriterT<C, B>::~CavlcSliceDataWriterT()
{
    Release();
}

template <class C, class B>
uint32_t CavlcSliceDataWriterT<C, B>::Init(int, const AvcSequenceParams& sps)
{
    Release();
    status = 0;
    // Every processor level takes the plain coders until the vector
    // variants exist; they must give the same bits.
    cabacWriter = AlignedNew<B>();
    cavlcWriter = AlignedNew<C>();
    if (!cabacWriter || !cavlcWriter)
        status |= kStatusAllocFailed;
    status |= CreateShared();
    if (status)
        return status;
    status |= mbInfoBuffer->Allocate(0);
    status |= coderops::AllocateCabac(*cabacWriter, sps);
    status |= cavlcWriter->GetStatus();
    return status;
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::Release()
{
    if (cabacWriter) {
        cabacWriter->Release();
        AlignedDelete(cabacWriter);
        cabacWriter = nullptr;
    }
    if (cavlcWriter) {
        cavlcWriter->Release();
        AlignedDelete(cavlcWriter);
        cavlcWriter = nullptr;
    }
    ReleaseShared();
}

template <class C, class B>
int32_t CavlcSliceDataWriterT<C, B>::Position() const
{
    return bitWriter->SizeInBits() - 8 * bitWriter->emulationBytes + coderops::Pending(*cavlcWriter);
}

template <class C, class B>
uint32_t CavlcSliceDataWriterT<C, B>::WriteSliceData(CAvcBitWriter* bw, const AvcSequenceParams* sps,
                                                     const AvcPictureParams* pps, const AvcSliceHeaderParams* sh,
                                                     MbCodingRecord* records, MacroblockCoefficients* coefficients,
                                                     const CabacSliceTables* sliceTables, MbInfo* mbInfoRows,
                                                     int raiseValue, int raiseAllowed, int abortEnable, int allSkip,
                                                     int first, int end, int beginSlice, int endSlice,
                                                     int pictureWidth, int noQpStats, int32_t* outBits)
{
    if (!bw || !sps || !pps || !sh || !records || !coefficients || !sliceTables || !outBits || !mbInfoRows)
        return kStatusNullArgument;
    if (!cavlcWriter || !mbInfoBuffer)
        return status | kStatusAllocFailed;
    status &= ~uint32_t(kStatusBufferFull | kStatusQpRaised | kStatusMbOverflowAbort | kStatusMbOverflow);
    cavlcWriter->status &= ~kStatusLevelOutOfRange;
    if (beginSlice) {
        cavlcWriter->output = cavlcWriter->position = bw;
        coderops::Empty(*cavlcWriter);
        bitWriter = bw;
        rawMbBits = RawMbBits(*sps);
        if (!allSkip && sps->max_bits_per_mb_denom >= 1 && sps->max_bits_per_mb_denom <= 16) {
            maxBitsPerMbDenom = sps->max_bits_per_mb_denom;
            mbBitLimit = (rawMbBits + 128) / sps->max_bits_per_mb_denom;
        }
        mbInfoBuffer->SetRowBase(mbInfoRows, pictureWidth);
        chromaArrayType = uint8_t(sps->ChromaArrayType());
        widthInMbs = sps->PicWidthInMbs();
        frameHeightInMbs = sps->FrameHeightInMbs();
        status |= mbInfoBuffer->StartSlice(widthInMbs, frameHeightInMbs);
        cavlcWriter->widthInMbs = widthInMbs;
        cavlcWriter->heightInMbs = frameHeightInMbs;
        status |= cavlcWriter->GetStatus();
        if (status)
            return status;
        qpPrev = TakeSliceValues(*sps, *pps, *sh);
        cavlcWriter->SetLevelLimit(sps->profile_idc, 8 + sps->bit_depth_luma_minus8);
        pendingSkip = prevSkipped = 0;
        mbInfoBuffer->ResetAll();
        qpRaised = lastBitPos = 0;
        qpSum = qpStepSum = 0;
        abortOnOverflow = uint8_t(abortEnable && !allSkip);
        qpRaiseValue = (raiseAllowed && sps->max_bits_per_mb_denom != 0 && !abortOnOverflow) ? raiseValue : 0;
        if (!allSkip)
            mvPredictor.Clear(widthInMbs);
    }
    firstMb = uint16_t(first);
    endMb = end;
    mbRecords = records;
    coeffRecords = coefficients;
    WriteMacroblocks(allSkip, endSlice, noQpStats);
    if (qpRaised && !(status & kStatusMbOverflow))
        status |= kStatusQpRaised;
    if (endSlice) {
        bw->WriteTrailingBits();
        bw->Flush();
        bw->GetPosition(nullptr, nullptr, nullptr);
        status |= bw->status;
    }
    int32_t bits = bw->SizeInBits();
    if (status & kStatusBufferFull)
        bits &= ~7;
    *outBits = bits;
    return status;
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteMacroblocks(int allSkip, int endSlice, int noQpStats)
{
    C& coder = *cavlcWriter;
    const int W = widthInMbs;
    const int n = firstMb >> mbaff;
    int x = n % W, y = mbaff ? 2 * (n / W) : n / W;
    int addr = mbaff ? 2 * n : n;
    const int picHeight = frameHeightInMbs >> fieldPic;
    const bool skipRuns = sliceType == 0 || sliceType == 1 || sliceType == 3;
    auto index = [&] { return mbaff ? y * W + x : addr; };
    auto advance = [&] {
        if (!mbaff) {
            if (++x == W) {
                x = 0;
                ++y;
            }
        } else if ((y & 1) == 0) {
            ++y;
        } else {
            --y;
            if (++x == W) {
                x = 0;
                y += 2;
            }
        }
        ++addr;
    };
    lastBitPos = Position();
    int more = 1;
    while (addr < endMb) {
        MbCodingRecord* mb = &mbRecords[index()];
        MacroblockCoefficients* coeff = &coeffRecords[index()];
        if (!noQpStats)
            AccumulateStats(*mb);
        if (!allSkip)
            DecideSkip(*mb, x);
        bool noFollow = false;
        if (skipRuns) {
            int count = pendingSkip;
            if (mb->mbKind == kMbSkip || allSkip) {
                for (;;) {
                    if (!mbaff)
                        PrepareSkippedMb(x, y, *mb);
                    ++count;
                    if (index() >= endMb - 1) {
                        noFollow = true;
                        break;
                    }
                    advance();
                    if (y >= picHeight) {
                        noFollow = true;
                        break;
                    }
                    mb = &mbRecords[index()];
                    coeff = &coeffRecords[index()];
                    if (!noQpStats)
                        AccumulateStats(*mb);
                    if (!allSkip)
                        DecideSkip(*mb, x);
                    if (!(mb->mbKind == kMbSkip || allSkip))
                        break;
                }
            }
            if (!noFollow || endSlice) {
                coderops::Ue(coder, uint32_t(count));
                pendingSkip = 0;
            } else {
                pendingSkip = count;
            }
            prevSkipped = 0;
        }
        if (!noFollow && y < picHeight) {
            if (mbaff && ((addr & 1) == 0 || prevSkipped)) {
                coderops::Bits(coder, uint32_t(mb->fieldFlag & 1), 1);
                SetMbFieldFlag(x, y, mb->fieldFlag & 1);
            }
            WriteMacroblockLayer(x, y, *mb, *coeff);
        }
        if (mbaff && (addr & 1) == 0)
            more = 1;
        else if (allSkip)
            more = index() < endMb - 1;
        else
            more = mb->moreMbs;
        const int32_t position = Position();
        if (!CheckMbSize(*mb, position - lastBitPos))
            return;
        lastBitPos = position;
        status |= coder.GetStatus() & kStatusLevelOutOfRange;
        if (status & ~uint32_t(kStatusMbOverflow))
            return;
        advance();
        if (!more)
            break;
    }
    coderops::EndOfLoop(coder);
    if (more && y >= picHeight)
        status |= kStatusPastPictureEnd;
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::PrepareSkippedMb(int x, int y, MbCodingRecord& mb)
{
    mbInfoCtx->Attach(mbInfoBuffer, x, y, widthInMbs, sliceType);
    currentMb = &mb;
    currentCoeff = nullptr;
    transform8x8Allowed = transform8x8Mode;
    if (sliceType == 1 && !direct8x8Inference)
        transform8x8Allowed = 0;
    cavlcWriter->SetFieldCoding(fieldPic | mbInfoCtx->current->fieldFlag);
    SetEdgeModes(constrainedIntraPred ? 0x90 : 2);
    for (MbInfo* e : {mbInfoCtx->side, mbInfoCtx->current}) {
        std::memset(e->lumaCounts, 0, 4);
        std::memset(e->chromaCounts, 0, 8);
    }
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteMbQpDelta(const MbCodingRecord& mb)
{
    coderops::Se(*cavlcWriter, NextQpDelta(mb));
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteCbp(int cbp, bool intra)
{
    coderops::Ue(*cavlcWriter, uint32_t(CbpCodeNum(cbp, intra, chromaArrayType)));
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteSubMbMvd(int list, int q)
{
    C& coder = *cavlcWriter;
    const uint8_t code = currentMb->subMbTypes[q];
    const int shape = code & 7;
    if (shape == 4) {
        if (!direct8x8Inference)
            transform8x8Allowed = 0;
        return;
    }
    if (!(code & (0x40 << list)))
        return;
    const AvcMvEntry* m = mvdCandidates + 16 * list;
    const int r = kQuadrantFirst[q];
    switch (shape) {
    case 0: coderops::Mvd(coder, m[r]); break;
    case 1: coderops::Mvd(coder, m[r]); coderops::Mvd(coder, m[r + 4]); break;
    case 2: coderops::Mvd(coder, m[r]); coderops::Mvd(coder, m[r + 1]); break;
    case 3:
        for (int k : {r, r + 1, r + 4, r + 5})
            coderops::Mvd(coder, m[k]);
        break;
    default: break;
    }
    if (shape != 0)
        transform8x8Allowed = 0;
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteInterPrediction(MbCodingRecord& mb)
{
    C& coder = *cavlcWriter;
    int16_t* staging = refIdxStaging;
    auto stage = [&](int list) {
        for (int q = 0; q < 4; ++q)
            staging[4 * list + q] = int16_t(mvdCandidates[16 * list + kQuadrantFirst[q]].refIdx);
    };
    const int kind = mb.mbKind;
    const int shape = (kind >> 4) & 3;
    const int range[2] = {numRefIdxL0ActiveMinus1, numRefIdxL1ActiveMinus1};
    auto refIdx = [&](int list, int flags) {
        const int16_t* s = staging + 4 * list;
        if (shape == 3)
            coderops::RefIdx16x16(coder, list, flags, s, range[list]);
        else if (shape == 2)
            coderops::RefIdx16x8(coder, list, flags, s, range[list]);
        else
            coderops::RefIdx8x16(coder, list, flags, s, range[list]);
    };
    auto mvds = [&](int list, int flags) {
        const AvcMvEntry* m = mvdCandidates + 16 * list;
        if (flags & 1)
            coderops::Mvd(coder, m[0]);
        if (shape != 3 && (flags & 4))
            coderops::Mvd(coder, m[shape == 2 ? 8 : 2]);
    };
    if (sliceType == 1) {
        if (kind == kMbDirect) {
            if (!direct8x8Inference)
                transform8x8Allowed = 0;
            return;
        }
        if (shape != 0) {
            stage(0);
            stage(1);
            refIdx(0, kind >> 6);
            refIdx(1, kind >> 7);
            mvds(0, kind >> 6);
            mvds(1, kind >> 7);
            return;
        }
        coderops::SubMbTypesB(coder, mb.subMbTypes);
        stage(0);
        coderops::RefIdx8x8(coder, 0, mb.subMbTypes, staging, range[0]);
        stage(1);
        coderops::RefIdx8x8(coder, 1, mb.subMbTypes, staging + 4, range[1]);
        for (int q = 0; q < 4; ++q)
            WriteSubMbMvd(0, q);
        for (int q = 0; q < 4; ++q)
            WriteSubMbMvd(1, q);
        return;
    }
    if (shape != 0) {
        stage(0);
        refIdx(0, 5);
        mvds(0, 5);
        return;
    }
    coderops::SubMbTypesP(coder, mb.subMbTypes);
    if (kind == kMbDirect) {
        for (int q = 0; q < 4; ++q)
            staging[q] = 0;
    } else {
        stage(0);
        coderops::RefIdx8x8(coder, 0, mb.subMbTypes, staging, range[0]);
    }
    for (int q = 0; q < 4; ++q) {
        const int s = mb.subMbTypes[q] & 7;
        const AvcMvEntry* m = mvdCandidates;
        const int r = kQuadrantFirst[q];
        switch (s) {
        case 0: coderops::Mvd(coder, m[r]); break;
        case 1: coderops::Mvd(coder, m[r]); coderops::Mvd(coder, m[r + 4]); break;
        case 2: coderops::Mvd(coder, m[r]); coderops::Mvd(coder, m[r + 1]); break;
        case 3:
            for (int k : {r, r + 1, r + 4, r + 5})
                coderops::Mvd(coder, m[k]);
            break;
        default: break;
        }
        if (s != 0)
            transform8x8Allowed = 0;
    }
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteIntraModes(const MbCodingRecord& mb, int transform8x8)
{
    C& coder = *cavlcWriter;
    uint8_t* left = mbInfoCtx->side->intraModes;
    uint8_t* top = mbInfoCtx->current->intraModes;
    auto code = [&](int predicted, int mode) {
        if (mode == predicted)
            coderops::Bits(coder, 1, 1);
        else
            coderops::Bits(coder, uint32_t(mode > predicted ? mode - 1 : mode), 4);
    };
    if (transform8x8) {
        for (int b = 0; b < 4; ++b) {
            const int R = b >> 1, Cc = b & 1;
            const int mode = mb.intraModes[4 * b] & 15;
            code(PredictedMode(left[2 * R], top[2 * Cc]), mode);
            left[2 * R] = left[2 * R + 1] = uint8_t(mode);
            top[2 * Cc] = top[2 * Cc + 1] = uint8_t(mode);
        }
        return;
    }
    for (int blk = 0; blk < 16; ++blk) {
        const int r = kBlkRow[blk], c = kBlkColumn[blk];
        const int mode = mb.intraModes[blk] & 15;
        code(PredictedMode(left[r], top[c]), mode);
        left[r] = top[c] = uint8_t(mode);
    }
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteLumaResidual(const MbCodingRecord& mb, MacroblockCoefficients& coeff,
                                                    int transform8x8)
{
    C& coder = *cavlcWriter;
    uint8_t* side = mbInfoCtx->side->lumaCounts;
    uint8_t* cur = mbInfoCtx->current->lumaCounts;
    for (int q = 0; q < 4; ++q) {
        const int s = 2 * (q >> 1), t = 2 * (q & 1);
        const int32_t* x = coeff.lumaCoeffs + 64 * q;
        if (!(mb.cbp & (1 << q))) {
            side[s] = side[s + 1] = cur[t] = cur[t + 1] = 0;
            std::memset(coeff.lumaNonzeroWords + 4 * q, 0, 4 * sizeof(uint32_t));
            continue;
        }
        if (transform8x8) {
            coderops::Luma8x8(coder, x, side + s, cur + t);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            coderops::Block4x4(coder, x + 16 * k, 0, 16, side + s + (k >> 1), cur + t + (k & 1));
    }
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteChromaResidual(const MbCodingRecord& mb, const MacroblockCoefficients& coeff)
{
    if (chromaArrayType != 1 && chromaArrayType != 2)
        return;
    C& coder = *cavlcWriter;
    MbInfo& side = *mbInfoCtx->side;
    MbInfo& cur = *mbInfoCtx->current;
    const int chroma = (mb.cbp >> 4) & 3;
    if (chroma == 0) {
        std::memset(side.chromaCounts, 0, 8);
        std::memset(cur.chromaCounts, 0, 8);
        return;
    }
    if (chromaArrayType == 2) {
        coderops::ChromaDc422(coder, coeff.cbDcCoeffs);
        coderops::ChromaDc422(coder, coeff.crDcCoeffs);
    } else {
        coderops::ChromaDc(coder, coeff.cbDcCoeffs);
        coderops::ChromaDc(coder, coeff.crDcCoeffs);
    }
    if (chroma != 2) {
        std::memset(side.chromaCounts, 0, 8);
        std::memset(cur.chromaCounts, 0, 8);
        return;
    }
    std::memcpy(side.chromaCounts, mbInfoCtx->left->chromaCounts, 8);
    std::memcpy(cur.chromaCounts, mbInfoCtx->top->chromaCounts, 8);
    const int groups = chromaArrayType == 2 ? 2 : 1;
    for (int comp = 0; comp < 2; ++comp)
        for (int g = 0; g < groups; ++g) {
            const int32_t* x = comp == 0 ? (g == 0 ? coeff.cbAcCoeffs : coeff.cbAcLowerCoeffs)
                                         : (g == 0 ? coeff.crAcCoeffs : coeff.crAcLowerCoeffs);
            for (int k = 0; k < 4; ++k) {
                const int row = 2 * g + (k >> 1), col = k & 1;
                const int sideIndex = (row < 2 ? row : 4 + row - 2) + 2 * comp;
                coderops::Block4x4(coder, x + 16 * k, 1, 15, &side.chromaCounts[sideIndex],
                                   &cur.chromaCounts[col + 2 * comp]);
            }
        }
}

template <class C, class B>
void CavlcSliceDataWriterT<C, B>::WriteMacroblockLayer(int x, int y, MbCodingRecord& mb,
                                                       MacroblockCoefficients& coeff)
{
    C& coder = *cavlcWriter;
    CHmlMbInfoCtx& ctx = *mbInfoCtx;
    ctx.Attach(mbInfoBuffer, x, y, widthInMbs, sliceType);
    currentMb = &mb;
    currentCoeff = &coeff;
    transform8x8Allowed = transform8x8Mode;
    coder.SetFieldCoding(fieldPic | ctx.current->fieldFlag);
    MarkP8x8Ref0(mb);
    const int kind = mb.mbKind;
    if (sliceType == 2 || sliceType == 4) {
        uint32_t t;
        if (kind == kMbINxN)
            t = 0;
        else if (kind == kMbI16x16)
            t = 1 + (mb.intraModes[1] & 15) + 4 * ((mb.cbp >> 4) & 3) + ((mb.cbp & 15) ? 12 : 0);
        else
            t = uint32_t(kind + 21);
        coderops::Ue(coder, t);
    } else if (sliceType == 1) {
        coderops::MbTypeB(coder, mb);
    } else {
        coderops::MbTypeP(coder, mb);
    }
    MbInfo& side = *ctx.side;
    MbInfo& cur = *ctx.current;
    const bool chromaSyntax = chromaArrayType == 1 || chromaArrayType == 2;
    if (kind & 8) {
        WriteInterPrediction(mb);
        std::memcpy(side.lumaCounts, ctx.left->lumaCounts, 4);
        std::memcpy(cur.lumaCounts, ctx.top->lumaCounts, 4);
        SetEdgeModes(constrainedIntraPred ? 0x90 : 2);
        WriteCbp(mb.cbp, false);
        int t8 = 0;
        if (transform8x8Allowed && (mb.cbp & 15)) {
            t8 = mb.transform8x8Flag & 1;
            coderops::Bits(coder, uint32_t(t8), 1);
        }
        if (mb.cbp)
            WriteMbQpDelta(mb);
        WriteLumaResidual(mb, coeff, t8);
        WriteChromaResidual(mb, coeff);
    } else if (kind == kMbINxN) {
        std::memcpy(side.intraModes, ctx.left->intraModes, 4);
        std::memcpy(cur.intraModes, ctx.top->intraModes, 4);
        int t8 = 0;
        if (transform8x8Mode) {
            t8 = mb.transform8x8Flag & 1;
            coderops::Bits(coder, uint32_t(t8), 1);
        }
        WriteIntraModes(mb, t8);
        if (chromaSyntax)
            coderops::Ue(coder, uint32_t(mb.intraChromaPredMode & 3));
        WriteCbp(mb.cbp, true);
        if (mb.cbp)
            WriteMbQpDelta(mb);
        std::memcpy(side.lumaCounts, ctx.left->lumaCounts, 4);
        std::memcpy(cur.lumaCounts, ctx.top->lumaCounts, 4);
        WriteLumaResidual(mb, coeff, t8);
        WriteChromaResidual(mb, coeff);
    } else if (kind == kMbI16x16) {
        std::memcpy(side.intraModes, ctx.left->intraModes, 4);
        std::memcpy(cur.intraModes, ctx.top->intraModes, 4);
        std::memcpy(side.lumaCounts, ctx.left->lumaCounts, 4);
        std::memcpy(cur.lumaCounts, ctx.top->lumaCounts, 4);
        if (chromaSyntax)
            coderops::Ue(coder, uint32_t(mb.intraChromaPredMode & 3));
        SetEdgeModes(2);
        WriteMbQpDelta(mb);
        coderops::LumaDc(coder, coeff.lumaDcCoeffs, ctx.left->lumaCounts[0], ctx.top->lumaCounts[0]);
        if (mb.cbp & 15) {
            for (int q = 0; q < 4; ++q) {
                const int s = 2 * (q >> 1), t = 2 * (q & 1);
                for (int k = 0; k < 4; ++k)
                    coderops::Block4x4(coder, coeff.lumaCoeffs + 64 * q + 16 * k, 1, 15,
                                       side.lumaCounts + s + (k >> 1), cur.lumaCounts + t + (k & 1));
            }
        } else {
            std::memset(side.lumaCounts, 0, 4);
            std::memset(cur.lumaCounts, 0, 4);
        }
        WriteChromaResidual(mb, coeff);
    } else {
        status |= kStatusUncodableMb;
    }
}

template class CavlcSliceDataWriterT<CAvcCavlcWriter, CAvcCabacWriter>;
template class CavlcSliceDataWriterT<CAvcCavlcWriter_BCE, CAvcCabacWriter_BCE>;

} // namespace tvcore
