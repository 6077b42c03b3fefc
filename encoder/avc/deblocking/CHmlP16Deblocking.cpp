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
    // Macroblock pairs of an MBAFF frame need the mixed-edge drivers, which
    // this filter has not got: it says so instead of filtering them wrongly.
    if (mbaffFrame)
        return status | kStatusUnwritableRecord;
    const int rows = heightMbs >> fieldPicture_;
    int visited = 0;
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
    const int s = fieldPicture_;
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
