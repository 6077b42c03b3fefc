#include "CHmlP16Deblocking.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "P16EdgeFilters.h"

namespace tvcore {

namespace {

bool IsIntra(const MbCodingRecord& r) { return (r.mbKind & 8) == 0 && (r.mbKind & 7) != 0; }
inline int Clip51(int v) { return std::clamp(v, 0, 51); }
inline bool Coded(const MbCodingRecord& r, int row, int col) { return (r.nonzeroBits >> (8 * row + 2 * col)) & 1; }
inline bool ListUsed(const AvcMvEntry& e) { return e.refIdx >= 0; }

} // namespace

uint32_t CHmlP16Deblocking::SetSize(int w, int h)
{
    widthMbs = w;
    heightMbs = h;
    return status;
}

uint32_t CHmlP16Deblocking::SetPicture(uint16_t* luma, uint16_t* cb, uint16_t*, int lumaStride, int chromaStride,
                                       int fieldPicture, int mbaff, int sliceFilterControl,
                                       const MbCodingRecord* records, int lumaShift, int chromaShift, int chromaFormat)
{
    luma_ = luma;
    cb_ = cb;
    lumaStride_ = lumaStride;
    chromaStride_ = chromaStride;
    fieldPicture_ = fieldPicture;
    mbaffFrame = mbaff && !fieldPicture;
    sliceFilterControl_ = sliceFilterControl;
    records_ = records;
    lumaShift_ = lumaShift;
    chromaShift_ = chromaShift;
    chromaFormat_ = chromaFormat;
    mbHeightC_ = chromaFormat == 1 ? 8 : chromaFormat ? 16 : 0;
    mbWidthC_ = chromaFormat ? 8 : 0;
    return status;
}

uint32_t CHmlP16Deblocking::FilterPicture() { return FilterRange(0, 0, widthMbs * (heightMbs >> fieldPicture_)); }

uint32_t CHmlP16Deblocking::FilterRange(int firstColumn, int firstRow, int count)
{
    const int rows = heightMbs >> fieldPicture_;
    int visited = 0;
    if (mbaffFrame) {
        // Pair order: the top macroblock, then the bottom one, column by column.
        for (int y0 = firstRow; y0 + 1 < rows && visited < count; y0 += 2)
            for (int x = y0 == firstRow ? firstColumn : 0; x < widthMbs && visited < count; ++x)
                for (int y = y0; y < y0 + 2 && visited < count; ++y, ++visited) {
                    const int idc = sliceFilterControl_ ? Rec(x, y).deblockIdc : 0;
                    if (idc == 0 || idc == 2)
                        FilterMbaffMb(x, y, idc == 2);
                }
        return status;
    }
    for (int y = firstRow; y < rows && visited < count; ++y)
        for (int x = y == firstRow ? firstColumn : 0; x < widthMbs && visited < count; ++x, ++visited) {
            const int idc = sliceFilterControl_ ? Rec(x, y).deblockIdc : 0;
            if (idc == 0 || idc == 2)
                FilterMb(x, y, idc == 2);
        }
    return status;
}

void CHmlP16Deblocking::SetIndices(const MbCodingRecord* p, const MbCodingRecord& q, bool edge)
{
    const int qq[3] = {q.qp, q.cbQp, q.crQp};
    for (int c = 0; c < 3; ++c) {
        const int qpP = p ? (c == 0 ? p->qp : c == 1 ? p->cbQp : p->crQp) : qq[c];
        const int av = (qpP + qq[c] + 1) >> 1;
        EdgeParameterSet::Plane& pl = edges.plane[c];
        if (edge) {
            pl.indexAEdge = uint8_t(Clip51(av + q.filterOffsetA));
            pl.indexBEdge = uint8_t(Clip51(av + q.filterOffsetB));
        } else {
            pl.indexAInner = uint8_t(Clip51(av + q.filterOffsetA));
            pl.indexBInner = uint8_t(Clip51(av + q.filterOffsetB));
        }
    }
}

int CHmlP16Deblocking::MotionDiffers(const MbCodingRecord& a, int ea, const MbCodingRecord& b, int eb) const
{
    const int s = fieldPicture_ || (mbaffFrame && currentField);
    auto vecDiff = [&](const AvcMvEntry& u, const AvcMvEntry& v) {
        return std::abs(u.mvx - v.mvx) >= 4 || std::abs((u.mvy - v.mvy) * (1 << s)) >= 4;
    };
    const AvcMvEntry& p0 = a.motion[0][ea];
    const AvcMvEntry& p1 = a.motion[1][ea];
    const AvcMvEntry& q0 = b.motion[0][eb];
    const AvcMvEntry& q1 = b.motion[1][eb];
    const int np = ListUsed(p0) + ListUsed(p1), nq = ListUsed(q0) + ListUsed(q1);
    if (np != nq)
        return 1;
    if (np == 1) {
        const AvcMvEntry& p = ListUsed(p0) ? p0 : p1;
        const AvcMvEntry& q = ListUsed(q0) ? q0 : q1;
        return p.aux != q.aux || vecDiff(p, q);
    }
    if (np == 0)
        return 0;
    int result = 1;
    bool any = false;
    if (p0.aux == q0.aux && p1.aux == q1.aux) {
        result = vecDiff(p0, q0) || vecDiff(p1, q1);
        any = true;
    }
    if (p0.aux == q1.aux && p1.aux == q0.aux) {
        const int cross = vecDiff(p0, q1) || vecDiff(p1, q0);
        result = any ? (result && cross) : cross;
        any = true;
    }
    return any ? result : 1;
}

// Inner edges, coefficient raise, chroma copy, 8x8 masking and tC0 of all
// planes; intra inner edges are 3 throughout.
void CHmlP16Deblocking::FinishEdges(int x, int y, bool vertical, bool intra, bool)
{
    const MbCodingRecord& q = Rec(x, y);
    for (int k = 1; k < 4; ++k)
        for (int s = 0; s < 4; ++s) {
            uint8_t v;
            if (intra) {
                v = 3;
            } else {
                const int rowA = vertical ? s : k - 1, colA = vertical ? k - 1 : s;
                const int rowB = vertical ? s : k, colB = vertical ? k : s;
                if (Coded(q, rowA, colA) || Coded(q, rowB, colB))
                    v = 2;
                else
                    v = uint8_t(MotionDiffers(q, 4 * rowA + colA, q, 4 * rowB + colB));
            }
            edges.lumaBs[k][s] = v;
        }
    std::memcpy(edges.chromaBs, edges.lumaBs, sizeof edges.lumaBs);
    if (q.transform8x8Flag)
        for (int s = 0; s < 4; ++s)
            edges.lumaBs[1][s] = edges.lumaBs[3][s] = 0;
    SetIndices(nullptr, q, false);
    for (int c = 0; c < 3; ++c) {
        EdgeParameterSet::Plane& pl = edges.plane[c];
        for (int k = 0; k < 4; ++k) {
            const int ia = k == 0 ? pl.indexAEdge : pl.indexAInner;
            for (int s = 0; s < 4; ++s) {
                const int bs = c == 0 || chromaFormat_ == 1 ? edges.lumaBs[k][s] : edges.chromaBs[k][s];
                pl.tc0[k][s] = bs >= 1 && bs <= 3 ? kHmlTc0[ia][bs] : 0;
            }
        }
    }
}

void CHmlP16Deblocking::DeriveIntraVerticalEdges(int x, int y)
{
    const MbCodingRecord& q = Rec(x, y);
    for (int s = 0; s < 4; ++s)
        edges.lumaBs[0][s] = x == 0 ? 0 : 4;
    if (x > 0)
        SetIndices(&Rec(x - 1, y), q, true);
    FinishEdges(x, y, true, true, false);
}

void CHmlP16Deblocking::DeriveIntraHorizontalEdges(int x, int y)
{
    const MbCodingRecord& q = Rec(x, y);
    for (int s = 0; s < 4; ++s)
        edges.lumaBs[0][s] = y == 0 ? 0 : fieldPicture_ ? 3 : 4;
    if (y > 0)
        SetIndices(&Rec(x, y - 1), q, true);
    FinishEdges(x, y, false, true, false);
}

void CHmlP16Deblocking::DeriveInterVerticalEdges(int x, int y)
{
    const MbCodingRecord& q = Rec(x, y);
    if (x == 0) {
        for (int s = 0; s < 4; ++s)
            edges.lumaBs[0][s] = 0;
    } else {
        const MbCodingRecord& p = Rec(x - 1, y);
        SetIndices(&p, q, true);
        for (int s = 0; s < 4; ++s) {
            if (IsIntra(p))
                edges.lumaBs[0][s] = 4;
            else if (Coded(q, s, 0) || Coded(p, s, 3))
                edges.lumaBs[0][s] = 2;
            else
                edges.lumaBs[0][s] = uint8_t(MotionDiffers(p, 4 * s + 3, q, 4 * s));
        }
    }
    FinishEdges(x, y, true, false, false);
}

void CHmlP16Deblocking::DeriveInterHorizontalEdges(int x, int y)
{
    const MbCodingRecord& q = Rec(x, y);
    if (y == 0) {
        for (int s = 0; s < 4; ++s)
            edges.lumaBs[0][s] = 0;
    } else {
        const MbCodingRecord& p = Rec(x, y - 1);
        SetIndices(&p, q, true);
        for (int s = 0; s < 4; ++s) {
            if (IsIntra(p))
                edges.lumaBs[0][s] = fieldPicture_ ? 3 : 4;
            else if (Coded(q, 0, s) || Coded(p, 3, s))
                edges.lumaBs[0][s] = 2;
            else
                edges.lumaBs[0][s] = uint8_t(MotionDiffers(p, 12 + s, q, s));
        }
    }
    FinishEdges(x, y, false, false, false);
}

void CHmlP16Deblocking::FilterLuma(int x, int y, bool vertical)
{
    const int stride = lumaStride_;
    uint16_t* mb = luma_ + (16 * y) * stride + 16 * x;
    const EdgeParameterSet::Plane& pl = edges.plane[0];
    for (int k = 0; k < 4; ++k) {
        const uint8_t* bs = edges.lumaBs[k];
        if (!(bs[0] | bs[1] | bs[2] | bs[3]))
            continue;
        const int ia = k ? pl.indexAInner : pl.indexAEdge, ib = k ? pl.indexBInner : pl.indexBEdge;
        uint16_t* q = vertical ? mb + 4 * k : mb + 4 * k * stride;
        uint16_t* p = vertical ? q - 4 : q - 4 * stride;
        if (k == 0 && (bs[0] & 4)) {
            if (vertical)
                HmlP16LumaVerEdgeBs4(p, q, stride, ia, ib, uint32_t(lumaShift_));
            else
                HmlP16LumaHorEdgeBs4(p, q, stride, ia, ib, uint32_t(lumaShift_));
        } else if (vertical) {
            HmlP16LumaVerEdgeBsLt4(p, q, stride, ia, ib, bs, pl.tc0[k], uint32_t(lumaShift_));
        } else {
            HmlP16LumaHorEdgeBsLt4(p, q, stride, ia, ib, bs, pl.tc0[k], uint32_t(lumaShift_));
        }
    }
}

void CHmlP16Deblocking::FilterChroma(int x, int y, bool vertical)
{
    if (!chromaFormat_)
        return;
    const int stride = chromaStride_;
    for (int c = 0; c < 2; ++c) {
        uint16_t* mb = cb_ + c + (mbHeightC_ * y) * stride + 16 * x;
        const EdgeParameterSet::Plane& pl = edges.plane[1 + c];
        // Chroma edges: vertical at pairs 0 and 4 (luma edges 0 and 2);
        // horizontal at lines 0 and 4 (4:2:0, luma edges 0 and 2) or 0, 4, 8,
        // 12 (4:2:2, chroma edges 0..3).
        const bool c422 = chromaFormat_ != 1;
        const int n = vertical || !c422 ? 2 : 4;
        for (int i = 0; i < n; ++i) {
            const int k = vertical || !c422 ? 2 * i : i; // edge whose values apply
            const uint8_t* bs = c422 ? edges.chromaBs[k] : edges.lumaBs[k];
            if (!(bs[0] | bs[1] | bs[2] | bs[3]))
                continue;
            const int ia = k ? pl.indexAInner : pl.indexAEdge, ib = k ? pl.indexBInner : pl.indexBEdge;
            uint16_t* q = vertical ? mb + 8 * i : mb + 4 * i * stride;
            uint16_t* p = vertical ? q - 8 : q - 4 * stride;
            const bool strong = i == 0 && (bs[0] & 4);
            if (vertical) {
                if (strong)
                    HmlP16ChromaVerEdgeBs4(p, q, stride, ia, ib, uint32_t(chromaShift_), mbHeightC_);
                else
                    HmlP16ChromaVerEdgeBsLt4(p, q, stride, ia, ib, bs, pl.tc0[k], uint32_t(chromaShift_), mbHeightC_);
            } else {
                if (strong)
                    HmlP16ChromaHorEdgeBs4(p, q, stride, ia, ib, uint32_t(chromaShift_), mbWidthC_);
                else
                    HmlP16ChromaHorEdgeBsLt4(p, q, stride, ia, ib, bs, pl.tc0[k], uint32_t(chromaShift_), mbWidthC_);
            }
        }
    }
}

void CHmlP16Deblocking::FilterMb(int x, int y, bool sliceBounded)
{
    const MbCodingRecord& q = Rec(x, y);
    const bool intra = IsIntra(q);
    if (intra)
        DeriveIntraVerticalEdges(x, y);
    else
        DeriveInterVerticalEdges(x, y);
    if (sliceBounded && x > 0 && Rec(x - 1, y).sliceNumber != q.sliceNumber) {
        std::memset(edges.lumaBs[0], 0, 4);
        std::memset(edges.chromaBs[0], 0, 4);
    }
    FilterLuma(x, y, true);
    FilterChroma(x, y, true);
    if (intra)
        DeriveIntraHorizontalEdges(x, y);
    else
        DeriveInterHorizontalEdges(x, y);
    if (sliceBounded && y > 0 && Rec(x, y - 1).sliceNumber != q.sliceNumber) {
        std::memset(edges.lumaBs[0], 0, 4);
        std::memset(edges.chromaBs[0], 0, 4);
    }
    FilterLuma(x, y, false);
    FilterChroma(x, y, false);
}

// ---- MBAFF frames ----

void CHmlP16Deblocking::SetMixedIndices(int half, const MbCodingRecord& p, const MbCodingRecord& q)
{
    const int qp[3] = {p.qp, p.cbQp, p.crQp}, qq[3] = {q.qp, q.cbQp, q.crQp};
    for (int c = 0; c < 3; ++c) {
        const int av = (qp[c] + qq[c] + 1) >> 1;
        mixed.plane[c].indexA[half] = uint8_t(Clip51(av + q.filterOffsetA));
        mixed.plane[c].indexB[half] = uint8_t(Clip51(av + q.filterOffsetB));
    }
}

void CHmlP16Deblocking::FinishMixed()
{
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 2; ++h)
            for (int s = 0; s < 4; ++s) {
                const int bs = mixed.bs[h][s];
                mixed.plane[c].tc0[h][s] = bs >= 1 && bs <= 3 ? kHmlTc0[mixed.plane[c].indexA[h]][bs] : 0;
            }
}

void CHmlP16Deblocking::DeriveMbaffVerticalEdges(int x, int y)
{
    const MbCodingRecord& q = Rec(x, y);
    const bool intra = IsIntra(q);
    currentField = q.fieldFlag != 0;
    mixedEdge = 0;
    std::memset(&mixed, 0, sizeof mixed);
    const int pairTop = y - (y & 1);
    if (x == 0) {
        std::memset(edges.lumaBs[0], 0, 4);
    } else if ((Rec(x - 1, pairTop).fieldFlag != 0) != currentField) {
        // The left pair is of the other kind: each half meets one of its
        // macroblocks.
        mixedEdge = 1;
        std::memset(edges.lumaBs[0], 0, 4);
        for (int h = 0; h < 2; ++h) {
            const MbCodingRecord& p = Rec(x - 1, pairTop + h);
            SetMixedIndices(h, p, q);
            for (int s = 0; s < 4; ++s) {
                uint8_t v;
                if (intra || IsIntra(p)) {
                    v = 4;
                } else {
                    const bool coded = currentField ? Coded(p, s, 3) || Coded(q, 2 * h + s / 2, 0)
                                                    : Coded(p, 2 * (y & 1) + s / 2, 3) || Coded(q, s, 0);
                    v = coded ? 2 : 1;
                }
                mixed.bs[h][s] = v;
            }
        }
        FinishMixed();
    } else {
        const MbCodingRecord& p = Rec(x - 1, y);
        SetIndices(&p, q, true);
        for (int s = 0; s < 4; ++s) {
            if (intra || IsIntra(p))
                edges.lumaBs[0][s] = 4;
            else if (Coded(q, s, 0) || Coded(p, s, 3))
                edges.lumaBs[0][s] = 2;
            else
                edges.lumaBs[0][s] = uint8_t(MotionDiffers(p, 4 * s + 3, q, 4 * s));
        }
    }
    FinishEdges(x, y, true, intra, false);
}

void CHmlP16Deblocking::DeriveMbaffHorizontalEdges(int x, int y)
{
    const MbCodingRecord& q = Rec(x, y);
    const bool intra = IsIntra(q);
    currentField = q.fieldFlag != 0;
    mixedEdge = 0;
    topIsFrame = 0;
    std::memset(&mixed, 0, sizeof mixed);
    std::memset(edges.lumaBs[0], 0, 4);
    if (!currentField) {
        if (y > 0 && !(y & 1) && Rec(x, y - 1).fieldFlag) {
            // A frame pair under a field pair: each half meets one field.
            mixedEdge = 1;
            for (int h = 0; h < 2; ++h) {
                const MbCodingRecord& p = Rec(x, y - 2 + h);
                SetMixedIndices(h, p, q);
                for (int s = 0; s < 4; ++s)
                    mixed.bs[h][s] = intra || IsIntra(p) ? 3 : Coded(q, 0, s) || Coded(p, 3, s) ? 2 : 1;
            }
            FinishMixed();
        } else if (y > 0) {
            const MbCodingRecord& p = Rec(x, y - 1);
            SetIndices(&p, q, true);
            for (int s = 0; s < 4; ++s) {
                if (intra || IsIntra(p))
                    edges.lumaBs[0][s] = 4;
                else if (Coded(q, 0, s) || Coded(p, 3, s))
                    edges.lumaBs[0][s] = 2;
                else
                    edges.lumaBs[0][s] = uint8_t(MotionDiffers(p, 12 + s, q, s));
            }
        }
    } else if (y >= 2) {
        // A field macroblock meets the same-parity rows above its pair.
        const MbCodingRecord* p = &Rec(x, y - 1);
        if (p->fieldFlag)
            p = &Rec(x, y - 2);
        topIsFrame = p->fieldFlag == 0;
        SetIndices(p, q, true);
        for (int s = 0; s < 4; ++s) {
            if (intra || IsIntra(*p))
                edges.lumaBs[0][s] = 3;
            else if (Coded(q, 0, s) || Coded(*p, 3, s))
                edges.lumaBs[0][s] = 2;
            else
                edges.lumaBs[0][s] = uint8_t(topIsFrame ? 1 : MotionDiffers(*p, 12 + s, q, s));
        }
    }
    FinishEdges(x, y, false, intra, false);
}

void CHmlP16Deblocking::FilterLumaMbaff(int x, int y, bool vertical)
{
    const int stride = lumaStride_;
    const int pairRow = 16 * (y - (y & 1));
    const int first = currentField ? pairRow + (y & 1) : 16 * y;
    const int step = currentField ? 2 * stride : stride;
    uint16_t* mb = luma_ + int64_t(first) * stride + 16 * x;
    const EdgeParameterSet::Plane& pl = edges.plane[0];
    const uint32_t sh = uint32_t(lumaShift_);
    int k0 = 0;
    if (mixedEdge) {
        k0 = 1;
        const MixedEdgeSet::Plane& mp = mixed.plane[0];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* bs = mixed.bs[h];
            if (!(bs[0] | bs[1] | bs[2] | bs[3]))
                continue;
            if (vertical) {
                const int row = currentField ? pairRow + 16 * h + (y & 1) : 16 * y + h;
                uint16_t* q = luma_ + int64_t(row) * stride + 16 * x;
                if (bs[0] & 4)
                    HmlP16LumaVerEdgeFieldBs4(q - 4, q, stride, mp.indexA[h], mp.indexB[h], sh);
                else
                    HmlP16LumaVerEdgeFieldBsLt4(q - 4, q, stride, mp.indexA[h], mp.indexB[h], bs, mp.tc0[h], sh);
            } else {
                uint16_t* q = luma_ + int64_t(16 * y + h) * stride + 16 * x;
                HmlP16LumaHorEdgeBsLt4(q - 8 * stride, q, 2 * stride, mp.indexA[h], mp.indexB[h], bs, mp.tc0[h], sh);
            }
        }
    }
    for (int k = k0; k < 4; ++k) {
        const uint8_t* bs = edges.lumaBs[k];
        if (!(bs[0] | bs[1] | bs[2] | bs[3]))
            continue;
        const int ia = k ? pl.indexAInner : pl.indexAEdge, ib = k ? pl.indexBInner : pl.indexBEdge;
        uint16_t* q = vertical ? mb + 4 * k : mb + 4 * k * step;
        uint16_t* p = vertical ? q - 4 : q - 4 * step;
        if (k == 0 && (bs[0] & 4)) {
            if (vertical)
                HmlP16LumaVerEdgeBs4(p, q, step, ia, ib, sh);
            else
                HmlP16LumaHorEdgeBs4(p, q, step, ia, ib, sh);
        } else if (vertical) {
            HmlP16LumaVerEdgeBsLt4(p, q, step, ia, ib, bs, pl.tc0[k], sh);
        } else {
            HmlP16LumaHorEdgeBsLt4(p, q, step, ia, ib, bs, pl.tc0[k], sh);
        }
    }
}

void CHmlP16Deblocking::FilterChromaMbaff(int x, int y, bool vertical)
{
    if (!chromaFormat_)
        return;
    const int stride = chromaStride_, hC = mbHeightC_;
    const int pairRow = hC * (y - (y & 1));
    const int first = currentField ? pairRow + (y & 1) : hC * y;
    const int step = currentField ? 2 * stride : stride;
    const uint32_t sh = uint32_t(chromaShift_);
    const bool c422 = chromaFormat_ != 1;
    for (int c = 0; c < 2; ++c) {
        uint16_t* plane = cb_ + c;
        uint16_t* mb = plane + int64_t(first) * stride + 16 * x;
        const EdgeParameterSet::Plane& pl = edges.plane[1 + c];
        if (mixedEdge) {
            const MixedEdgeSet::Plane& mp = mixed.plane[1 + c];
            for (int h = 0; h < 2; ++h) {
                const uint8_t* bs = mixed.bs[h];
                if (!(bs[0] | bs[1] | bs[2] | bs[3]))
                    continue;
                if (vertical) {
                    const int row = currentField ? pairRow + hC * h + (y & 1) : hC * y + h;
                    uint16_t* q = plane + int64_t(row) * stride + 16 * x;
                    if (bs[0] & 4)
                        HmlP16ChromaVerEdgeFieldBs4(q - 8, q, stride, mp.indexA[h], mp.indexB[h], sh, hC);
                    else
                        HmlP16ChromaVerEdgeFieldBsLt4(q - 8, q, stride, mp.indexA[h], mp.indexB[h], bs, mp.tc0[h],
                                                      sh, hC);
                } else {
                    uint16_t* q = plane + int64_t(hC * y + h) * stride + 16 * x;
                    HmlP16ChromaHorEdgeBsLt4(q - 8 * stride, q, 2 * stride, mp.indexA[h], mp.indexB[h], bs,
                                             mp.tc0[h], sh, mbWidthC_);
                }
            }
        }
        const int n = vertical || !c422 ? 2 : 4;
        for (int i = mixedEdge ? 1 : 0; i < n; ++i) {
            const int k = vertical || !c422 ? 2 * i : i;
            const uint8_t* bs = c422 ? edges.chromaBs[k] : edges.lumaBs[k];
            if (!(bs[0] | bs[1] | bs[2] | bs[3]))
                continue;
            const int ia = k ? pl.indexAInner : pl.indexAEdge, ib = k ? pl.indexBInner : pl.indexBEdge;
            uint16_t* q = vertical ? mb + 8 * i : mb + 4 * i * step;
            uint16_t* p = vertical ? q - 8 : q - 4 * step;
            const bool strong = i == 0 && (bs[0] & 4);
            if (vertical) {
                if (strong)
                    HmlP16ChromaVerEdgeBs4(p, q, step, ia, ib, sh, hC);
                else
                    HmlP16ChromaVerEdgeBsLt4(p, q, step, ia, ib, bs, pl.tc0[k], sh, hC);
            } else {
                if (strong)
                    HmlP16ChromaHorEdgeBs4(p, q, step, ia, ib, sh, mbWidthC_);
                else
                    HmlP16ChromaHorEdgeBsLt4(p, q, step, ia, ib, bs, pl.tc0[k], sh, mbWidthC_);
            }
        }
    }
}

void CHmlP16Deblocking::FilterMbaffMb(int x, int y, bool sliceBounded)
{
    const MbCodingRecord& q = Rec(x, y);
    DeriveMbaffVerticalEdges(x, y);
    if (sliceBounded && x > 0 && Rec(x - 1, y).sliceNumber != q.sliceNumber) {
        std::memset(edges.lumaBs[0], 0, 4);
        std::memset(edges.chromaBs[0], 0, 4);
        std::memset(mixed.bs, 0, sizeof mixed.bs);
    }
    FilterLumaMbaff(x, y, true);
    FilterChromaMbaff(x, y, true);
    DeriveMbaffHorizontalEdges(x, y);
    if (sliceBounded && y >= 2 && Rec(x, y - (q.fieldFlag ? 2 : 1)).sliceNumber != q.sliceNumber) {
        std::memset(edges.lumaBs[0], 0, 4);
        std::memset(edges.chromaBs[0], 0, 4);
        std::memset(mixed.bs, 0, sizeof mixed.bs);
    }
    FilterLumaMbaff(x, y, false);
    FilterChromaMbaff(x, y, false);
}

uint32_t CHmlP16Deblocking::PadLeftRight(int lumaWidth, int chromaWidthPairs, int lumaLines, int chromaLines,
                                         int padChroma)
{
    HmlP16PadLeftRight(lumaWidth, lumaLines, lumaStride_, chromaWidthPairs, chromaLines, chromaStride_, luma_, cb_,
                       padChroma);
    return status;
}

uint32_t CHmlP16Deblocking::PadTopBottom(int lumaWidth, int chromaWidthPairs, int lumaLines, int chromaLines,
                                         int lumaPadX, int chromaPadX, int lumaPadY, int chromaPadY)
{
    HmlP16PadTopBottom(lumaWidth, lumaLines, lumaStride_, lumaPadX, lumaPadY, chromaWidthPairs, chromaLines,
                       chromaStride_, chromaPadX, chromaPadY, luma_, cb_);
    return status;
}

void HmlP16PadLeftRight(int lumaWidth, int lumaLines, int lumaStride, int chromaWidthPairs, int chromaLines,
                        int chromaStride, uint16_t* luma, uint16_t* chroma, int padChroma)
{
    for (int y = 0; y < lumaLines; ++y) {
        uint16_t* row = luma + int64_t(y) * lumaStride;
        std::fill(row - 16, row, row[0]);
        std::fill(row + lumaWidth, row + lumaWidth + 16, row[lumaWidth - 1]);
    }
    if (!padChroma || !chroma)
        return;
    for (int y = 0; y < chromaLines; ++y) {
        uint16_t* row = chroma + int64_t(y) * chromaStride;
        const uint16_t cb0 = row[0], cr0 = row[1];
        const uint16_t cbN = row[2 * chromaWidthPairs - 2], crN = row[2 * chromaWidthPairs - 1];
        for (int i = 1; i <= 8; ++i) {
            row[-2 * i] = cb0;
            row[-2 * i + 1] = cr0;
            row[2 * (chromaWidthPairs - 1 + i)] = cbN;
            row[2 * (chromaWidthPairs - 1 + i) + 1] = crN;
        }
    }
}

void HmlP16PadTopBottom(int lumaWidth, int lumaLines, int lumaStride, int lumaPadX, int lumaPadY, int chromaWidthPairs,
                        int chromaLines, int chromaStride, int chromaPadX, int chromaPadY, uint16_t* luma,
                        uint16_t* chroma)
{
    auto extend = [](uint16_t* plane, int lines, int stride, int from, int span, int padY) {
        const uint16_t* first = plane + from;
        const uint16_t* last = plane + int64_t(lines - 1) * stride + from;
        for (int i = 1; i <= padY; ++i) {
            std::memcpy(plane - int64_t(i) * stride + from, first, size_t(span) * 2);
            std::memcpy(plane + int64_t(lines - 1 + i) * stride + from, last, size_t(span) * 2);
        }
    };
    extend(luma, lumaLines, lumaStride, -lumaPadX, lumaWidth + 2 * lumaPadX, lumaPadY);
    if (chroma && chromaLines > 0)
        extend(chroma, chromaLines, chromaStride, -2 * chromaPadX, 2 * (chromaWidthPairs + 2 * chromaPadX), chromaPadY);
}

} // namespace tvcore
