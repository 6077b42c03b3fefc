#include "CAvcP16PixelCoding.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

#include "AlignedBlock.h"
#include "CAvcIntraModePredictor16bit.h"
#include "CAvcIntraNeighbourStore.h"
#include "CMpxFrameVariance.h"

namespace tvcore {

uint32_t IntraFlags4x4(const IntraNeighbours& n, int blk)
{
    uint32_t f = 0;
    const bool topRow = blk == 0 || blk == 1 || blk == 4 || blk == 5;
    const bool leftColumn = blk == 0 || blk == 2 || blk == 8 || blk == 10;
    if (topRow && !n.b)
        f |= 0x80;
    if (leftColumn && !n.a)
        f |= 0x40;
    switch (blk) {
    case 3: case 7: case 11: case 13: case 15: f |= 0x20; break;
    case 0: case 1: case 4: if (!n.b) f |= 0x20; break;
    case 5: if (!n.c) f |= 0x20; break;
    default: break;
    }
    return f;
}

uint32_t IntraWord8x8(const IntraNeighbours& n, int q)
{
    // The picture operation moves these bits into the kernel's places per
    // quarter (top, top right, corner).
    switch (q) {
    case 0: return (n.b ? 0 : 0x20) | (n.a ? 0 : 0x40) | (n.d ? 0 : 0x80);
    case 1: return (n.c ? 0 : 0x20) | (n.b ? 0 : 0x80);
    case 2: return n.a ? 0 : 0xC0;
    default: return 0x20;
    }
}

uint32_t IntraFlags16x16(const IntraNeighbours& n) { return (n.b ? 0 : 0x80) | (n.a ? 0 : 0x40); }

uint32_t IntraChromaCode(const IntraNeighbours& n) { return 7 - 4 * uint32_t(n.b) - 3 * uint32_t(n.a); }

CAvcP16PixelCoding_base::CAvcP16PixelCoding_base() = default;

CAvcP16PixelCoding_base::~CAvcP16PixelCoding_base() { ReleaseObjects(); }

void CAvcP16PixelCoding_base::ReleaseObjects()
{
    AlignedDelete(engine);
    engine = nullptr;
    delete roundingControl;
    roundingControl = nullptr;
    sourceView.FreeStorage();
    if (reconView) {
        reconView->FreeStorage();
        delete reconView;
        reconView = nullptr;
    }
}

uint32_t CAvcP16PixelCoding_base::CreateCodingObjects(int cpuLevel, int profileIdc, int, int mbaff,
                                                      const CAvcQuantMatrixTables* tables)
{
    ReleaseObjects();
    // Every level with classes runs the plain code until the vector
    // variants exist; they must give the same samples.
    switch (cpuLevel) {
    case 0: case 1: case 7: case 9: case 10: case 11: case 13: break;
    default: return 0xFFFFFFFFu;
    }
    reconView = new (std::nothrow) frames::CAvcP16Frame();
    if (!reconView)
        status |= kStatusAllocFailed;
    engine = AlignedNew<CAvcTransformScaling>();
    if (!engine)
        status |= kStatusAllocFailed;
    roundingControl = new (std::nothrow) CMpxRoundingControl();
    if (!roundingControl)
        status |= kStatusAllocFailed;
    if (!engine)
        return 0xFFFFFFFFu;
    status |= engine->Create(profileIdc, tables, roundingControl);
    mbaffFlag = mbaff;
    status |= sourceView.AllocateWorkBuffers(0, uint8_t(mbaff));
    if (reconView)
        status |= reconView->AllocateWorkBuffers(1, uint8_t(mbaff));
    if (status == 0) {
        sourceView.InstallKernels();
        reconView->InstallKernels();
    }
    return status;
}

namespace {
void ViewOf(frames::CAvcP16Frame& view, const frames::CMpxP16Frame& picture, int structure)
{
    view.SetAsField(picture, structure == 1 || structure == 2 ? structure : 3);
    std::memcpy(view.m_nTag, picture.m_nTag, sizeof view.m_nTag);
}
} // namespace

void CAvcP16PixelCoding_base::SetPicture(const frames::CMpxP16Frame& source, const frames::CMpxP16Frame& recon,
                                         int structure, int, int, int lumaDepthM8, int chromaDepthM8, int,
                                         int separateColourPlane, int chromaQpIndexOffset, int roundingMode,
                                         int16_t sps, int16_t pps)
{
    ViewOf(sourceView, source, structure);
    ViewOf(*reconView, recon, structure);
    fieldPicture = structure != 3;
    for (frames::CAvcP16Frame* v : {&sourceView, reconView}) {
        v->m_nLumaDepthM8 = uint8_t(lumaDepthM8);
        v->m_nChromaDepthM8 = uint8_t(chromaDepthM8);
    }
    engine->SetSliceParams(int8_t(chromaQpIndexOffset), roundingMode);
    spsListSet = sps;
    ppsListSet = pps;
    qpBdOffsetY = 6 * lumaDepthM8;
    chromaQpOffset = 6 * (chromaDepthM8 + separateColourPlane);
}

CAvcP16PixelCoding_intra_C::~CAvcP16PixelCoding_intra_C() = default;

uint32_t CAvcP16PixelCoding_intra_C::SetupPredictor(int mbWidth, int mbHeight, int profileIdc, uint32_t tools,
                                                    int refine, int redecision, int depthM8)
{
    predictor = std::make_unique<CAvcIntraModePredictor16bit>();
    store = std::make_unique<CAvcIntraNeighbourStore>();
    const uint32_t st = store->Alloc(mbWidth, mbHeight, mbaffFlag);
    if (st)
        return st;
    toolFlags = tools & 7;
    if (profileIdc == 66 || profileIdc == 77 || !engine || !engine->tables)
        toolFlags &= ~4u;
    predictor->Init(store.get(), 0);
    refineMode = refine;
    redecisionFlags = redecision;
    lumaDepthM8 = depthM8;
    return 0;
}

void CAvcP16PixelCoding_intra_C::LocateNeighbours(int mbX, int mbY, int fieldMb)
{
    if (!store)
        return;
    if (store->PairMode())
        store->PositionInPair(mbX, mbY, fieldMb);
    else
        store->Position(mbX, mbY);
    neighbours.a = store->Available(store->leftOffset);
    neighbours.b = store->Available(store->topOffset);
    neighbours.c = mbX + 1 < store->mbWidth && store->Available(store->topRightOffset);
    neighbours.d = store->Available(store->topLeftOffset);
}

void CAvcP16PixelCoding_intra_C::StoreMbModes(const MbCodingRecord& r)
{
    if (!store)
        return;
    uint8_t m8[4];
    for (int k = 0; k < 4; ++k)
        m8[k] = r.intraModes[4 * k];
    const int kind = r.mbKind == kMbINxN ? 1 : r.mbKind == kMbI16x16 ? 2 : 0;
    store->StoreMb(kind, r.transform8x8Flag, r.intraModes, m8);
}

void CAvcP16PixelCoding_intra_C::RefreshAvailability(MbCodingRecord& r)
{
    const IntraNeighbours& n = neighbours;
    if (r.mbKind == kMbI16x16) {
        r.intraModes[0] = uint8_t((r.intraModes[1] & 15) == 2 ? IntraFlags16x16(n) : 0);
    } else if (r.mbKind == kMbINxN && r.transform8x8Flag) {
        for (int q = 0; q < 4; ++q)
            r.intraModes[4 * q] = uint8_t((r.intraModes[4 * q] & 15) | IntraWord8x8(n, q));
    } else if (r.mbKind == kMbINxN) {
        for (int b = 0; b < 16; ++b) {
            const uint32_t m = r.intraModes[b] & 15, f = IntraFlags4x4(n, b);
            r.intraModes[b] = uint8_t(m | (m == 2 ? f & 0xC0 : (m == 3 || m == 7) ? f & 0xA0 : 0));
        }
    }
}

namespace {

// Rounding fractions class / 512 of the quantisation step, from the
// macroblock's activity classes (AC and DC offsets of both sets).
void ApplyActivityRounding(CAvcTransformScaling& e, const CMpxFrameVariance_C& analyser, int mbX, int mbY,
                           int sliceType)
{
    const int a = analyser.BlockClass(16 * mbX, 16 * mbY, 16, sliceType == 2, sliceType == 0);
    const int d = analyser.BlockClass2(16 * mbX, 16 * mbY, 16, sliceType == 2, sliceType == 0);
    for (QuantSet* set : {&e.luma, &e.chroma}) {
        set->acOffset = int32_t(a) << (set->qbits - 9);
        set->dcOffset = int32_t(d) << (set->qbits - 9);
    }
}

} // namespace

uint32_t CAvcP16PixelCoding_intra_C::DecideAndCodeMb(MbCodingRecord& r, MacroblockCoefficients& coeffs, int mbX,
                                                     int mbY, int cf, const CMpxFrameVariance_C* analyser)
{
    BeginMacroblock(r, coeffs, mbX, mbY);
    engine->SetMacroblockQp(spsListSet, ppsListSet, r.qp, r.virtualQp, sliceType, 1, qpBdOffsetY, chromaQpOffset);
    if (analyser && (engine->roundingMode & 15) == 2 && sliceType != 1)
        ApplyActivityRounding(*engine, *analyser, mbX, mbY, sliceType);
    CAvcIntraModePredictor16bit& pr = *predictor;
    const IntraNeighbours& n = neighbours;
    const frames::CAvcP16Frame& v = *reconView;
    const int pitch = v.LumaStep();
    const uint16_t* src = sourceView.m_pMbLuma;
    const uint16_t* top = v.m_pMbLuma - pitch;
    const uint16_t* left = v.m_pMbLuma - 1;
    const uint16_t* corner = v.m_pMbLuma - pitch - 1;
    const uint32_t lambda = uint32_t(IntraLambda(r.qp));
    const uint32_t W4 = weights[0], O4 = weights[1], W8 = weights[2], O8 = weights[3], W16 = weights[4],
                   O16 = weights[5];
    const int F = r.restrictionBits ? 0 : redecisionFlags;
    const bool full = (F & 2) != 0;
    if (F == 0) {
        RefreshAvailability(r);
    } else if (full || !(r.transform8x8Flag && r.mbKind == kMbINxN)) {
        uint32_t best = CAvcIntraModePredictor16bit::kUnavailable;
        int type = 0, t8 = 0;
        if (toolFlags & 1) {
            const uint32_t word = (n.b ? 0 : 0x80) | (n.a ? 0 : 0x40) | (n.d ? 0 : 0x200);
            const uint32_t g = O16 + pr.Search16x16(src, top, left, corner, pitch, word, lumaDepthM8) + W16 * lambda;
            if (g < CAvcIntraModePredictor16bit::kUnavailable) {
                r.intraModes[1] = pr.mode16x16;
                r.intraModes[0] = pr.dcFlags16x16;
                type = 2;
                best = g;
            }
        }
        CAvcIntraModePredictor16bit::MbSettings settings;
        if ((toolFlags & 2) && best >= W4 * lambda) {
            store->BlockFlags4x4();
            const uint32_t cost = pr.Search4x4Blocks(src, top, left, corner, 16, pitch, settings, r.qp, 0, lumaDepthM8);
            const uint32_t g = O4 + cost + (uint32_t(int16_t(pr.bits4x4)) + W4) * lambda;
            if (g < best) {
                best = g;
                type = 1;
                std::memcpy(r.intraModes, pr.modes4x4, 16);
            }
        }
        if (full && (toolFlags & 4) && best >= W8 * lambda) {
            store->BlockFlags8x8();
            const uint32_t cost = pr.Search8x8Blocks(src, top, left, corner, 16, pitch, settings, r.qp, 0, lumaDepthM8);
            const uint32_t g = O8 + cost + (uint32_t(int16_t(pr.bits8x8)) + W8) * lambda;
            if (g < best) {
                type = 1;
                t8 = 1;
                for (int k = 0; k < 4; ++k)
                    r.intraModes[4 * k] = pr.modes8x8[k];
            }
        }
        r.transform8x8Flag = t8;
        r.mbKind = type == 2 ? kMbI16x16 : kMbINxN;
    }
    if ((cf == 1 || cf == 2) && F == 0) {
        r.intraChromaPredMode = int32_t((uint32_t(r.intraChromaPredMode) & 15) | IntraChromaCode(n) << 21);
    } else if (cf == 1 || cf == 2) {
        const int cstep = v.ChromaStep();
        const uint32_t flags = (n.b ? 0 : 4) | (n.a ? 0 : 3) | (n.d ? 0 : 8);
        pr.SearchChroma(sourceView.m_pMbCb, v.m_pMbCb - cstep, v.m_pMbCb - 2, v.m_pMbCb - cstep - 2, cstep, flags,
                        lumaDepthM8);
        r.intraChromaPredMode = int32_t(pr.chromaMode == 0 ? IntraChromaCode(n) << 21 : pr.chromaMode);
    }
    const bool residual = !(r.restrictionBits & 4);
    CodeChroma(r, cf, residual);
    const uint32_t refused =
        CodeLuma(r, residual, perBlockSwitch != 0 && r.restrictionBits == 0) ? kStatusUnwritableRecord : 0;
    r.cbp = !residual ? 0
                      : int32_t(engine->codedBlockWord & 15) |
                            ((engine->codedBlockWord & 0x20) ? 0x20 : (engine->codedBlockWord & 0x10) ? 0x10 : 0);
    PublishDeblockingValues(r, coeffs);
    return refused;
}

void CAvcP16PixelCoding_intra_C::SetPictureParams(int constrained, uint32_t w4, uint32_t o4, uint32_t w8,
                                                  uint32_t o8, uint32_t w16, uint32_t o16)
{
    constrainedIntra = constrained;
    const uint32_t w[6] = {w4, o4, w8, o8, w16, o16};
    std::memcpy(weights, w, sizeof weights);
    lumaDepthM8 = qpBdOffsetY / 6;
    if (store)
        store->SetSliceFlags(constrained, fieldPicture);
}

void CAvcP16PixelCoding_intra_C::StartSlice(int firstMb, int type)
{
    sliceType = type;
    if (store)
        store->StartSlice(firstMb);
    // The per-block refinement by refine mode (16: decided once per macroblock).
    perBlockSwitch = refineMode == 16 ? 0 : refineMode == 15 ? (type == 2) : 1;
}

void CAvcP16PixelCoding_intra_C::BeginMacroblock(MbCodingRecord&, MacroblockCoefficients& coeffs, int mbX, int mbY)
{
    sourceView.SetMacroblock(uint32_t(mbX), uint32_t(mbY), 0);
    reconView->SetMacroblock(uint32_t(mbX), uint32_t(mbY), 0);
    std::fill(std::begin(coeffs.lumaNonzeroWords), std::end(coeffs.lumaNonzeroWords), 0xFFFFFFFFu);
    std::fill(std::begin(coeffs.chromaAcNonzeroWords), std::end(coeffs.chromaAcNonzeroWords), 0xFFFFFFFFu);
    engine->Attach(&coeffs);
    engine->codedBlockWord = 0;
}

void CAvcP16PixelCoding_intra_C::CodeChroma(MbCodingRecord& r, int cf, bool residual)
{
    if (cf != 1 && cf != 2)
        return;
    CAvcTransformScaling& e = *engine;
    reconView->PredictIntraChroma(uint32_t(r.intraChromaPredMode));
    if (!residual)
        return;
    e.SelectChroma();
    alignas(32) int32_t res[256];
    if (cf == 2) {
        reconView->FormChromaResidual422(res, sourceView);
        e.ForwardChroma422(res);
    } else {
        reconView->FormChromaResidual420(res, sourceView);
        e.ForwardChroma420(res);
    }
    bool anyAc = false, anyDc = false;
    for (int c = 0; c < 2; ++c) {
        uint16_t results[16] = {};
        int dc;
        if (cf == 2) {
            e.QuantChromaAc422(c, 1, results);
            e.GatherChromaDc422(c);
            e.ForwardChromaDc2x4(c);
            dc = e.QuantChromaDc2x4(c, 1);
            e.InverseChromaDc2x4(c);
            e.DequantChromaDc2x4(c, 1);
        } else {
            e.QuantChromaAc420(16 + 4 * c, c, 1, results);
            e.GatherChromaDc420(c);
            e.ForwardChromaDc2x2(c);
            dc = e.QuantChromaDc2x2(c, 1);
            e.InverseChromaDc2x2(c);
            e.DequantChromaDc2x2(c, 1);
        }
        for (int i = 0; i < 16; ++i)
            anyAc |= (results[i] & 0xFF) != 0;
        anyDc |= dc != 0;
        if (cf == 2) {
            e.DequantChromaAc422(c, 1);
            const int blocks[8] = {16, 17, 18, 19, 24, 25, 26, 27};
            for (int i = 0; i < 8; ++i)
                e.dequant[16 * (blocks[i] + 4 * c)] = e.dequantChromaDc[8 * c + i];
        } else {
            e.DequantChromaAc420(16 + 4 * c, c, 1);
            for (int i = 0; i < 4; ++i) {
                const int b = 16 + 4 * c + i;
                e.dequant[16 * b] = e.dequantChromaDc[4 * c + i];
                if (e.dequantChromaDc[4 * c + i])
                    *e.Mask(b) |= 1;
            }
        }
    }
    // The reconstruction wants both components' masks; a chroma block with
    // only a DC needs its bit 0 in 4:2:2 too.
    uint32_t patterns[32];
    for (int b = 0; b < 32; ++b)
        patterns[b] = *e.Mask(b);
    if (cf == 2) {
        for (int b = 16; b < 32; ++b)
            if (e.dequant[16 * b])
                patterns[b] |= 1;
        reconView->ReconstructChroma422(e.dequant, patterns);
    } else {
        reconView->ReconstructChroma420(e.dequant, patterns);
    }
    if (anyAc)
        e.codedBlockWord |= 0x20;
    else if (anyDc)
        e.codedBlockWord |= 0x10;
}

uint32_t CAvcP16PixelCoding_intra_C::CodeLuma(MbCodingRecord& r, bool residual, bool refine)
{
    CAvcTransformScaling& e = *engine;
    frames::CAvcP16Frame& v = *reconView;
    alignas(32) int32_t res[256];
    refine = refine && predictor && store;
    const int pitch = v.LumaStep();
    // Re-decides one block's mode on its reconstructed neighbours.
    auto refineBlock = [&](int size, uint32_t b) {
        const int x = size == 8 ? 8 * int(b & 1) : 8 * int((b >> 2) & 1) + 4 * int(b & 1);
        const int y = size == 8 ? 8 * int(b >> 1) : 8 * int((b >> 3) & 1) + 4 * int((b >> 1) & 1);
        uint16_t* blk = v.m_pMbLuma + y * pitch + x;
        const uint16_t* src = sourceView.m_pMbLuma + y * pitch + x;
        const uint32_t f = uint32_t(uint16_t(store->blockFlags[b]));
        if (size == 8) {
            predictor->Search8x8Block(int(b), src, blk - pitch, blk - 1, blk - pitch - 1, 16, pitch, f, r.qp, 0,
                                      lumaDepthM8);
            r.intraModes[4 * b] = predictor->modes8x8[b];
        } else {
            predictor->Search4x4Block(int(b), src, blk - pitch, blk - 1, blk - pitch - 1, 16, pitch, f, r.qp, 0,
                                      lumaDepthM8);
            r.intraModes[b] = predictor->modes4x4[b];
        }
    };
    if (r.mbKind == kMbINxN && r.transform8x8Flag) {
        for (int q = 0; q < 4; ++q)
            if ((r.intraModes[4 * q] & 15) > 8)
                return 1;
        if (residual) {
            e.SelectLuma();
            if (!e.Has8x8Entry())
                return 1;
        }
        if (refine) {
            store->BlockFlags8x8();
            predictor->bits8x8 = 0;
        }
        for (uint32_t q = 0; q < 4; ++q) {
            if (refine)
                refineBlock(8, q);
            v.PredictIntra8x8(q, r.intraModes[4 * q]);
            if (!residual)
                continue;
            v.FormLumaResidual8x8(q, res, sourceView);
            e.Forward8x8(res, int(q), 1);
            if (e.Quant8x8(int(q), 1))
                e.codedBlockWord |= 1u << q;
            e.Dequant8x8(int(q), 1);
            v.ReconstructLuma8x8(q, e.dequant + 64 * q, e.Mask(int(4 * q)));
        }
        // The writers read one word per 8x8 block as its gate.
        for (int q = 0; q < 4; ++q)
            *e.Mask(4 * q) = (e.codedBlockWord >> q) & 1;
        return 0;
    }
    if (r.mbKind == kMbINxN) {
        for (int b = 0; b < 16; ++b)
            if ((r.intraModes[b] & 15) > 8)
                return 1;
        if (residual)
            e.SelectLuma();
        const int flat = e.IsFlat(0);
        if (refine) {
            store->BlockFlags4x4();
            predictor->bits4x4 = 0;
        }
        for (uint32_t b = 0; b < 16; ++b) {
            if (refine)
                refineBlock(4, b);
            v.PredictIntra4x4(b, r.intraModes[b]);
            if (!residual)
                continue;
            v.FormLumaResidual4x4(b, res, sourceView);
            e.Forward4x4(res, int(b), 0);
            const uint32_t word = e.QuantLuma4x4(int(b), 0, flat, 0);
            e.DequantLuma4x4(int(b), 0, flat, 0);
            v.ReconstructLuma4x4(b, e.dequant + 16 * b, *e.Mask(int(b)));
            if (word & 0xFFFF)
                e.codedBlockWord |= 1u << (b / 4);
        }
        return 0;
    }
    if (r.mbKind != kMbI16x16)
        return 1;
    e.SelectLuma();
    v.PredictIntra16x16(uint16_t(r.intraModes[1] & 3), r.intraModes[0]);
    v.FormLumaResidual16x16(res, sourceView);
    e.ForwardLuma4x4(res, 0);
    const int flat = e.IsFlat(0);
    for (int b = 0; b < 16; ++b)
        if (e.QuantLumaAc4x4(b, 0, flat, 0) & 0xFFFF)
            e.codedBlockWord |= 15;
    e.GatherLumaDc();
    e.ForwardLumaDc();
    e.QuantLumaDc();
    e.InverseLumaDc();
    e.DequantLumaDc();
    if (residual)
        e.DequantLumaAcAll(0, flat, 0);
    uint32_t patterns[16];
    for (int b = 0; b < 16; ++b) {
        e.dequant[16 * b] = e.dequantLumaDc[b];
        if (e.dequantLumaDc[b])
            *e.Mask(b) |= 1;
        // Without the AC dequantisation only the DC may be added.
        patterns[b] = residual ? *e.Mask(b) : *e.Mask(b) & 1;
    }
    v.ReconstructLumaBlocks4x4(e.dequant, patterns);
    return 0;
}

void CAvcP16PixelCoding_intra_C::PublishDeblockingValues(MbCodingRecord& r, const MacroblockCoefficients& c) const
{
    r.cbQp = int8_t(engine->chroma.qp - chromaQpOffset);
    r.crQp = r.cbQp;
    uint32_t bits = 0;
    bool anyLumaDc = false;
    for (int k = 0; k < 16; ++k)
        anyLumaDc |= c.lumaDcCoeffs[k] != 0;
    for (int b = 0; b < 16; ++b) {
        const int row = 2 * ((b >> 3) & 1) + ((b >> 1) & 1), col = 2 * ((b >> 2) & 1) + (b & 1);
        bool coded;
        if (r.mbKind == kMbINxN && r.transform8x8Flag) {
            coded = (r.cbp >> (b / 4)) & 1;
        } else if (r.mbKind == kMbI16x16) {
            coded = anyLumaDc || ((r.cbp & 15) && (c.lumaNonzeroWords[b] & ~1u));
        } else {
            coded = ((r.cbp >> (b / 4)) & 1) && c.lumaNonzeroWords[b] != 0;
        }
        if (coded)
            bits |= 1u << (8 * row + 2 * col);
    }
    r.nonzeroBits = bits;
}

uint32_t CAvcP16PixelCoding_intra_C::CodeMb(MbCodingRecord& r, MacroblockCoefficients& coeffs, int mbX, int mbY,
                                            int chromaFormatIdc)
{
    BeginMacroblock(r, coeffs, mbX, mbY);
    engine->SetMacroblockQp(spsListSet, ppsListSet, r.qp, r.virtualQp, sliceType, 1, qpBdOffsetY, chromaQpOffset);
    CodeChroma(r, chromaFormatIdc, true);
    const uint32_t refused = CodeLuma(r, true) ? kStatusUnwritableRecord : 0;
    r.cbp = int32_t(engine->codedBlockWord & 15) | ((engine->codedBlockWord & 0x20) ? 0x20 : (engine->codedBlockWord & 0x10) ? 0x10 : 0);
    PublishDeblockingValues(r, coeffs);
    return refused;
}

} // namespace tvcore
