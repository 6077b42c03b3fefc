#include "CAvcCabacSliceDataWriter.h"

#include <cstring>

#include "AlignedBlock.h"
#include "CabacSyntax.h"
#include "SliceCoderOps.h"

namespace tvcore {

namespace {

const uint8_t kBlkRow[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
const uint8_t kBlkColumn[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
const int kQuadrantFirst[4] = {0, 2, 8, 10};

// Bins of the B mb_type values 1..22 after the first one.
int BTypeBins(int type, int* bins)
{
    int n = 0;
    bins[n++] = 1;
    if (type == 1 || type == 2) {
        bins[n++] = 0;
        bins[n++] = type - 1;
        return n;
    }
    bins[n++] = 1;
    int value, length;
    if (type >= 3 && type <= 10) {
        value = type - 3;
        length = 4;
    } else if (type == 11) {
        value = 0b1110;
        length = 4;
    } else if (type == 22) {
        value = 0b1111;
        length = 4;
    } else {
        value = type + 4;
        length = 5;
    }
    for (int k = length - 1; k >= 0; --k)
        bins[n++] = (value >> k) & 1;
    return n;
}

} // namespace

template <class A, class V>
CabacSliceDataWriterT<A, V>::~CabacSliceDataWriterT()
{
    Release();
}

template <class A, class V>
uint32_t CabacSliceDataWriterT<A, V>::Init(int, const AvcSequenceParams& sps)
{
    Release();
    status = 0;
    // Every processor level takes the plain coders until the vector
    // variants exist; they must give the same bits.
    cabacWriter = AlignedNew<A>();
    cavlcWriter = AlignedNew<V>();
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

template <class A, class V>
void CabacSliceDataWriterT<A, V>::Release()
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

template <class A, class V>
uint32_t CabacSliceDataWriterT<A, V>::WriteSliceData(CAvcBitWriter* bw, const AvcSequenceParams* sps,
                                                     const AvcPictureParams* pps, const AvcSliceHeaderParams* sh,
                                                     MbCodingRecord* records, MacroblockCoefficients* coefficients,
                                                     const CabacSliceTables* sliceTables, MbInfo* mbInfoRows,
                                                     int raiseValue, int raiseAllowed, int abortEnable, int allSkip,
                                                     int first, int end, int beginSlice, int endSlice,
                                                     int pictureWidth, int noQpStats, int32_t* outBits)
{
    if (!bw || !sps || !pps || !sh || !records || !coefficients || !sliceTables || !outBits || !mbInfoRows)
        return kStatusNullArgument;
    if (!cabacWriter || !mbInfoBuffer)
        return status | kStatusAllocFailed;
    status &= ~uint32_t(kStatusBufferFull | kStatusQpRaised | kStatusMbOverflowAbort | kStatusMbOverflow);
    if (beginSlice) {
        cabacWriter->bitWriter = bw;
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
        status |= cabacWriter->status | cavlcWriter->GetStatus();
        if (status)
            return status;
        const int sliceQp = TakeSliceValues(*sps, *pps, *sh);
        qpPrev = sliceQp;
        if (cabacMode)
            status |= coderops::BeginSlice(*cabacWriter, sliceType, sh->cabac_init_idc, mbaff, sliceTables);
        mbInfoBuffer->ResetAll();
        qpRaised = lastBitPos = 0;
        abortOnOverflow = uint8_t(abortEnable && !allSkip);
        qpRaiseValue = (raiseAllowed && sps->max_bits_per_mb_denom != 0 && !abortOnOverflow) ? raiseValue : 0;
        qpSum = qpStepSum = 0;
        if (!allSkip)
            mvPredictor.Clear(widthInMbs);
        if (cabacMode) {
            coderops::Reset(*cabacWriter);
            cabacWriter->InitContexts(sliceType, sh->cabac_init_idc, sliceQp);
            const int r = bw->bitPosition % 8;
            if (r)
                bw->WriteBits((1u << (8 - r)) - 1, 8 - r); // cabac_alignment_one_bit
            coderops::StartOutput(*cabacWriter);
        }
    }
    firstMb = uint16_t(first);
    endMb = end;
    mbRecords = records;
    coeffRecords = coefficients;
    if (status)
        return status;
    WriteMacroblocks(allSkip, beginSlice, endSlice, noQpStats);
    if (qpRaised && !(status & kStatusMbOverflow))
        status |= kStatusQpRaised;
    if (endSlice) {
        const int picSize = widthInMbs * frameHeightInMbs / (fieldPic ? 2 : 1);
        const int mbCount = beginSlice ? endMb - firstMb : picSize;
        if (cabacMode) {
            bw->AlignWithZeros();
            zeroWords = cabacWriter->CabacZeroWordCount(rawMbBits, mbCount);
            bw->WriteZeroWords(zeroWords);
        } else {
            bw->WriteTrailingBits();
        }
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

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteMacroblocks(int allSkip, int beginSlice, int endSlice, int noQpStats)
{
    A& coder = *cabacWriter;
    CNewCabacContext& ctx = coder.contextModel;
    const int W = widthInMbs;
    const int a = firstMb >> mbaff;
    int column = a % W, row = mbaff ? 2 * (a / W) : a / W;
    int address = mbaff ? 2 * a : a;
    const int rows = frameHeightInMbs >> fieldPic;
    lastBitPos = Position();
    bool firstMbPending = beginSlice != 0;
    bool topSkipped = false;
    int more = 1;
    while (address < endMb) {
        coder.status |= ctx.BeginMb(column, row);
        const int index = mbaff ? row * W + column : address;
        MbCodingRecord& mb = mbRecords[index];
        MacroblockCoefficients& coeff = coeffRecords[index];
        if (!noQpStats)
            AccumulateStats(mb);
        if (!allSkip)
            DecideSkip(mb, column);
        bool skipped = false;
        if (sliceType == 0 || sliceType == 1) {
            skipped = mb.mbKind == kMbSkip || allSkip;
            coder.EncodeDecision(skipped, (sliceType == 1 ? 24 : 11) + ctx.NeighbourCtxIncA());
        }
        if (skipped) {
            ctx.SetMbType(4);
            ctx.SetCurrentMbField(0);
            if (!mbaff)
                PrepareSkippedMb(column, row, mb);
        } else if (row < rows) {
            if (mbaff && ((address & 1) == 0 || topSkipped)) {
                const int f = mb.fieldFlag & 1;
                coder.EncodeDecision(f, 70 + ctx.FieldDecodingFlagCtxInc());
                ctx.SetFieldDecodingFlag(f);
                SetMbFieldFlag(column, row, f);
            }
            WriteMacroblockLayer(column, row, mb, coeff);
            coder.MbDone();
        }
        if ((address & 1) == 0)
            topSkipped = skipped;
        if (mbaff && (address & 1) == 0) {
            more = 1;
        } else {
            more = allSkip ? !(index >= endMb - 1 && endSlice) : mb.moreMbs;
            coder.EncodeTerminate(1 - more);
            if (!more)
                coderops::Flush(coder);
        }
        int32_t bits = Position() - lastBitPos;
        if (firstMbPending && bits != 0) {
            bits += 1;
            firstMbPending = false;
        }
        if (!CheckMbSize(mb, bits))
            return;
        lastBitPos = Position();
        if (status & ~uint32_t(kStatusMbOverflow)) {
            if (more && row >= rows)
                status |= kStatusPastPictureEnd;
            return;
        }
        if (!mbaff) {
            if (++column == W) {
                column = 0;
                ++row;
            }
        } else if ((row & 1) == 0) {
            ++row;
        } else {
            --row;
            if (++column == W) {
                column = 0;
                row += 2;
            }
        }
        ++address;
        if (!more)
            return;
    }
    if (row >= rows)
        status |= kStatusPastPictureEnd;
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::PrepareSkippedMb(int x, int y, MbCodingRecord& mb)
{
    mbInfoCtx->Attach(mbInfoBuffer, x, y, widthInMbs, sliceType);
    currentMb = &mb;
    currentCoeff = nullptr;
    transform8x8Allowed = transform8x8Mode;
    cabacWriter->SetFieldCoding(fieldPic | mbInfoCtx->current->fieldFlag);
    SetEdgeModes(constrainedIntraPred ? 0x90 : 2);
    for (MbInfo* e : {mbInfoCtx->side, mbInfoCtx->current}) {
        std::memset(e->lumaCounts, 0, 4);
        std::memset(e->chromaCounts, 0, 8);
    }
    if (sliceType == 1 && !direct8x8Inference)
        transform8x8Allowed = 0;
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteMbQpDelta(const MbCodingRecord& mb)
{
    coderops::QpDelta(*cabacWriter, NextQpDelta(mb));
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteMbType(const MbCodingRecord& mb)
{
    A& coder = *cabacWriter;
    CNewCabacContext& ctx = coder.contextModel;
    const int kind = mb.mbKind;
    const int intraKind = (kind == kMbINxN || kind == kMbI16x16) ? kind : kMbIPCM;
    if (sliceType == 2 || sliceType == 4) {
        cabac::MbTypeISlice(coder, mb);
        return;
    }
    if (sliceType == 0) {
        int bins[3];
        switch (kind) {
        case kMbP16x16: bins[0] = 0, bins[1] = 0, bins[2] = 0; break;
        case kMbP16x8: bins[0] = 0, bins[1] = 1, bins[2] = 1; break;
        case kMbP8x16: bins[0] = 0, bins[1] = 1, bins[2] = 0; break;
        case kMbInter: bins[0] = 0, bins[1] = 0, bins[2] = 1; break;
        default:
            coder.EncodeDecision(1, 14);
            coderops::MbTypeIntra(coder, 17, intraKind, mb);
            return;
        }
        coder.EncodeDecision(bins[0], 14);
        coder.EncodeDecision(bins[1], 15);
        coder.EncodeDecision(bins[2], 16 + bins[1]);
        ctx.SetMbType(5);
        ctx.SetCurrentMbField(0x1111);
        return;
    }
    const int x = 27 + ctx.NeighbourCtxIncC();
    if (kind == kMbDirect) {
        coder.EncodeDecision(0, x);
        ctx.SetMbType(6);
        ctx.SetCurrentMbField(0x4444);
        return;
    }
    const int type = (kind & 8) ? CavlcMbTypeB(mb) : -1;
    int bins[7];
    int n;
    if (type >= 1 && type <= 22) {
        n = BTypeBins(type, bins);
    } else {
        const int prefix[6] = {1, 1, 1, 1, 0, 1};
        std::memcpy(bins, prefix, sizeof prefix);
        n = 6;
    }
    for (int k = 0; k < n; ++k) {
        const int c = k == 0 ? x : k == 1 ? 30 : k == 2 ? (bins[1] ? 31 : 32) : 32;
        coder.EncodeDecision(bins[k], c);
    }
    if (type < 1) {
        coderops::MbTypeIntra(coder, 32, intraKind, mb);
        return;
    }
    ctx.SetMbType(7);
    const int shape = (kind >> 4) & 3;
    const int p0 = (kind >> 6) & 3, p1 = (kind >> 8) & 3;
    int word = 0;
    if (shape == 3)
        word = p0 * 0x1111;
    else if (shape == 2)
        word = p0 | p0 << 4 | p1 << 8 | p1 << 12;
    else if (shape == 1)
        word = p0 | p1 << 4 | p0 << 8 | p1 << 12;
    ctx.SetCurrentMbField(word);
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteSubMbMvd(int list, int q, bool listTest)
{
    A& coder = *cabacWriter;
    const uint8_t code = currentMb->subMbTypes[q];
    const int shape = code & 7;
    const int r = kQuadrantFirst[q];
    const AvcMvEntry* m = mvdCandidates + 16 * list;
    if (listTest && shape == 4) {
        coderops::ClearMvd(coder, list, r, 8, 8);
        if (!direct8x8Inference)
            transform8x8Allowed = 0;
        return;
    }
    if (listTest && !(code & (0x40 << list))) {
        coderops::ClearMvd(coder, list, r, 8, 8);
        return;
    }
    switch (shape) {
    case 0: coderops::Mvd(coder, m[r], list, r, 8, 8); break;
    case 1:
        coderops::Mvd(coder, m[r], list, r, 8, 4);
        coderops::Mvd(coder, m[r + 4], list, r + 4, 8, 4);
        break;
    case 2:
        coderops::Mvd(coder, m[r], list, r, 4, 8);
        coderops::Mvd(coder, m[r + 1], list, r + 1, 4, 8);
        break;
    case 3:
        for (int k : {r, r + 1, r + 4, r + 5})
            coderops::Mvd(coder, m[k], list, k, 4, 4);
        break;
    default: break;
    }
    if (shape != 0)
        transform8x8Allowed = 0;
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteInterPrediction(const MbCodingRecord& mb)
{
    A& coder = *cabacWriter;
    int16_t* staging = refIdxStaging;
    auto stage = [&](int list) {
        for (int q = 0; q < 4; ++q)
            staging[4 * list + q] = int16_t(mvdCandidates[16 * list + kQuadrantFirst[q]].refIdx);
    };
    const int kind = mb.mbKind;
    const int shape = (kind >> 4) & 3;
    const int range[2] = {numRefIdxL0ActiveMinus1, numRefIdxL1ActiveMinus1};
    auto refIdx = [&](int list, int mask) {
        const int16_t* s = staging + 4 * list;
        if (shape == 3)
            coderops::RefIdx16x16(coder, list, mask, s, range[list]);
        else if (shape == 2)
            coderops::RefIdx16x8(coder, list, mask, s, range[list]);
        else
            coderops::RefIdx8x16(coder, list, mask, s, range[list]);
    };
    auto mvds = [&](int list, int mask, bool clear) {
        const AvcMvEntry* m = mvdCandidates + 16 * list;
        struct Part {
            int block, w, h;
        };
        Part parts[2];
        int n = 1;
        if (shape == 3) {
            parts[0] = {0, 16, 16};
        } else if (shape == 2) {
            parts[0] = {0, 16, 8};
            parts[1] = {8, 16, 8};
            n = 2;
        } else {
            parts[0] = {0, 8, 16};
            parts[1] = {2, 8, 16};
            n = 2;
        }
        for (int p = 0; p < n; ++p) {
            if (mask & (1 << (2 * p)))
                coderops::Mvd(coder, m[parts[p].block], list, parts[p].block, parts[p].w, parts[p].h);
            else if (clear)
                coderops::ClearMvd(coder, list, parts[p].block, parts[p].w, parts[p].h);
        }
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
            mvds(0, kind >> 6, true);
            mvds(1, kind >> 7, true);
            return;
        }
        coderops::SubMbTypesB(coder, mb.subMbTypes);
        stage(0);
        coderops::RefIdx8x8(coder, 0, mb.subMbTypes, staging, range[0]);
        stage(1);
        coderops::RefIdx8x8(coder, 1, mb.subMbTypes, staging + 4, range[1]);
        for (int list = 0; list < 2; ++list)
            for (int q = 0; q < 4; ++q)
                WriteSubMbMvd(list, q, true);
        return;
    }
    if (shape != 0) {
        stage(0);
        refIdx(0, 5);
        mvds(0, 5, false);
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
    for (int q = 0; q < 4; ++q)
        WriteSubMbMvd(0, q, false);
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteIntraModes(const MbCodingRecord& mb, int transform8x8)
{
    A& coder = *cabacWriter;
    uint8_t* left = mbInfoCtx->side->intraModes;
    uint8_t* top = mbInfoCtx->current->intraModes;
    if (transform8x8) {
        for (int b = 0; b < 4; ++b) {
            const int R = b >> 1, C = b & 1;
            const int mode = mb.intraModes[4 * b] & 15;
            coderops::IntraPredMode(coder, PredictedMode(left[2 * R], top[2 * C]), mode);
            left[2 * R] = left[2 * R + 1] = uint8_t(mode);
            top[2 * C] = top[2 * C + 1] = uint8_t(mode);
        }
        return;
    }
    for (int blk = 0; blk < 16; ++blk) {
        const int r = kBlkRow[blk], c = kBlkColumn[blk];
        const int mode = mb.intraModes[blk] & 15;
        coderops::IntraPredMode(coder, PredictedMode(left[r], top[c]), mode);
        left[r] = top[c] = uint8_t(mode);
    }
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteLumaResidual(const MbCodingRecord& mb, MacroblockCoefficients& coeff,
                                                    int transform8x8)
{
    A& coder = *cabacWriter;
    uint8_t* side = mbInfoCtx->side->lumaCounts;
    uint8_t* cur = mbInfoCtx->current->lumaCounts;
    for (int q = 0; q < 4; ++q) {
        const int s = 2 * (q >> 1), t = 2 * (q & 1);
        if (coderops::Cbp8x8(coder, mb.cbp, q)) {
            if (transform8x8)
                coderops::Luma8x8(coder, coeff.lumaCoeffs + 64 * q, q);
            else
                coderops::Luma4x4(coder, coeff.lumaCoeffs + 64 * q, coeff.lumaNonzeroWords + 4 * q, 0, q);
        } else {
            side[s] = side[s + 1] = cur[t] = cur[t + 1] = 0;
            std::memset(coeff.lumaNonzeroWords + 4 * q, 0, 4 * sizeof(uint32_t));
        }
    }
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteChromaResidual(const MbCodingRecord& mb, const MacroblockCoefficients& coeff)
{
    if (chromaArrayType != 1 && chromaArrayType != 2)
        return;
    A& coder = *cabacWriter;
    const int chroma = (mb.cbp >> 4) & 3;
    if (chroma == 0)
        return;
    if (chromaArrayType == 2) {
        coderops::ChromaDc422(coder, coeff.cbDcCoeffs, 0);
        coderops::ChromaDc422(coder, coeff.crDcCoeffs, 1);
    } else {
        coderops::ChromaDc(coder, coeff.cbDcCoeffs, 0);
        coderops::ChromaDc(coder, coeff.crDcCoeffs, 1);
    }
    if (chroma != 2)
        return;
    std::memcpy(mbInfoCtx->side->chromaCounts, mbInfoCtx->left->chromaCounts, 8);
    std::memcpy(mbInfoCtx->current->chromaCounts, mbInfoCtx->top->chromaCounts, 8);
    const uint32_t* nz = coeff.chromaAcNonzeroWords;
    coderops::ChromaAc(coder, coeff.cbAcCoeffs, nz, 0);
    if (chromaArrayType == 2)
        coderops::ChromaAc(coder, coeff.cbAcLowerCoeffs, nz + 8, 4);
    coderops::ChromaAc(coder, coeff.crAcCoeffs, nz + 4, 1);
    if (chromaArrayType == 2)
        coderops::ChromaAc(coder, coeff.crAcLowerCoeffs, nz + 12, 5);
}

template <class A, class V>
void CabacSliceDataWriterT<A, V>::WriteMacroblockLayer(int x, int y, MbCodingRecord& mb,
                                                       MacroblockCoefficients& coeff)
{
    A& coder = *cabacWriter;
    CHmlMbInfoCtx& ctx = *mbInfoCtx;
    ctx.Attach(mbInfoBuffer, x, y, widthInMbs, sliceType);
    currentCoeff = &coeff;
    currentMb = &mb;
    transform8x8Allowed = transform8x8Mode;
    coder.SetFieldCoding(fieldPic | ctx.current->fieldFlag);
    if (!cabacMode)
        MarkP8x8Ref0(mb);
    WriteMbType(mb);
    MbInfo& side = *ctx.side;
    MbInfo& cur = *ctx.current;
    const int kind = mb.mbKind;
    const bool chromaSyntax = chromaArrayType == 1 || chromaArrayType == 2;
    if (kind & 8) {
        WriteInterPrediction(mb);
        std::memcpy(side.lumaCounts, ctx.left->lumaCounts, 4);
        std::memcpy(cur.lumaCounts, ctx.top->lumaCounts, 4);
        SetEdgeModes(constrainedIntraPred ? 0x90 : 2);
        coderops::Cbp(coder, mb.cbp, chromaArrayType);
        int t8 = 0;
        if (transform8x8Allowed && (mb.cbp & 15)) {
            t8 = mb.transform8x8Flag & 1;
            coderops::Transform8x8(coder, t8);
        }
        if (mb.cbp)
            WriteMbQpDelta(mb);
        WriteLumaResidual(mb, coeff, t8);
        WriteChromaResidual(mb, coeff);
        return;
    }
    if (kind != kMbINxN && kind != kMbI16x16) {
        status |= kStatusUncodableMb;
        return;
    }
    coderops::ClearMvd(coder, 0, 0, 16, 16);
    if (kind == kMbINxN) {
        std::memcpy(side.intraModes, ctx.left->intraModes, 4);
        std::memcpy(cur.intraModes, ctx.top->intraModes, 4);
        int t8 = 0;
        if (transform8x8Allowed) {
            t8 = mb.transform8x8Flag & 1;
            coderops::Transform8x8(coder, t8);
        }
        WriteIntraModes(mb, t8);
        if (chromaSyntax)
            coderops::ChromaPredMode(coder, mb.intraChromaPredMode & 3);
        coderops::Cbp(coder, mb.cbp, chromaArrayType);
        if (mb.cbp)
            WriteMbQpDelta(mb);
        std::memcpy(side.lumaCounts, ctx.left->lumaCounts, 4);
        std::memcpy(cur.lumaCounts, ctx.top->lumaCounts, 4);
        WriteLumaResidual(mb, coeff, t8);
        WriteChromaResidual(mb, coeff);
        return;
    }
    std::memcpy(side.intraModes, ctx.left->intraModes, 4);
    std::memcpy(cur.intraModes, ctx.top->intraModes, 4);
    std::memcpy(side.lumaCounts, ctx.left->lumaCounts, 4);
    std::memcpy(cur.lumaCounts, ctx.top->lumaCounts, 4);
    if (chromaSyntax)
        coderops::ChromaPredMode(coder, mb.intraChromaPredMode & 3);
    SetEdgeModes(2);
    WriteMbQpDelta(mb);
    coderops::LumaDc(coder, coeff.lumaDcCoeffs);
    if (coderops::CbpLuma(coder, mb.cbp)) {
        for (int q = 0; q < 4; ++q)
            coderops::Luma4x4(coder, coeff.lumaCoeffs + 64 * q, coeff.lumaNonzeroWords + 4 * q, 1, q);
    } else {
        std::memset(side.lumaCounts, 0, 4);
        std::memset(cur.lumaCounts, 0, 4);
    }
    WriteChromaResidual(mb, coeff);
}

template class CabacSliceDataWriterT<CAvcCabacWriter, CAvcCavlcWriter>;
template class CabacSliceDataWriterT<CAvcCabacWriter_BCE, CAvcCavlcWriter_BCE>;

} // namespace tvcore
