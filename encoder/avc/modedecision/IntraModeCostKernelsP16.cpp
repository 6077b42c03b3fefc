#include "IntraModeCostKernelsP16.h"

#include <algorithm>

#include "IntraCostKernelsP16.h"
#include "P16IntraPred.h"

namespace tvcore {

namespace {

// A scratch picture around a block: the neighbours are copied to their
// places so that the picture's prediction routines run on it.
template <int kPitch, int kRows> struct Scratch {
    alignas(32) uint16_t s[kPitch * kRows] = {};
    uint16_t* Block() { return s + kPitch + 1; }
};

using Scratch4 = Scratch<16, 5>;

void PutTop4(uint16_t* blk, const uint16_t* top, int n)
{
    for (int i = 0; i < n; ++i)
        blk[-16 + i] = top[i];
}

void PutLeft(uint16_t* blk, int pitch, const uint16_t* left, int stride, int n)
{
    for (int i = 0; i < n; ++i)
        blk[i * pitch - 1] = left[i * stride];
}

uint32_t Predicted4x4Cost(const uint16_t* src, int stride, uint16_t* blk, uint32_t modeByte, int bd)
{
    AvcPredIntra4x4P16(blk, 16, modeByte, bd);
    return uint32_t(MpxSatd4x4P16(src, blk, stride, 16));
}

// A..D and E..H by the top-right rule of the diagonal modes.
void PutTopWithTopRight(uint16_t* blk, const uint16_t* top, uint32_t flags, int trOffset)
{
    PutTop4(blk, top, 4);
    for (int i = 4; i < 8; ++i)
        blk[-16 + i] = (flags & 0x20) ? top[3] : (flags & 0x10) ? top[trOffset - 12 + (i - 4)] : top[i];
}

void PutCornerEdges(uint16_t* blk, const uint16_t* left, const uint16_t* top, uint16_t corner, int stride)
{
    PutTop4(blk, top, 4);
    PutLeft(blk, 16, left, stride, 4);
    blk[-17] = corner;
}

} // namespace

// ---- Intra 4x4 ----

uint32_t MpxIntra4x4VerCostP16(const uint16_t* src, const uint16_t* top, int stride)
{
    return uint32_t(MpxSatd4x4P16(src, top, stride, 0));
}

uint32_t MpxIntra4x4HorCostP16(const uint16_t* src, const uint16_t* left, int stride)
{
    const uint16_t l[4] = {left[0], left[stride], left[2 * stride], left[3 * stride]};
    return uint32_t(MpxSatd4x4HorP16(src, l, stride));
}

uint32_t MpxIntra4x4DcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint32_t dcFlags,
                              int stride, int bd)
{
    Scratch4 w;
    uint16_t* blk = w.Block();
    if (!(dcFlags & 0x80))
        PutTop4(blk, top, 4);
    if (!(dcFlags & 0x40))
        PutLeft(blk, 16, left, stride, 4);
    return Predicted4x4Cost(src, stride, blk, 2 | (dcFlags & 0xC0), bd);
}

uint32_t MpxIntra4x4DdlCostP16(const uint16_t* src, const uint16_t* top, uint32_t flags, int trOffset, int stride,
                               uint32_t)
{
    Scratch4 w;
    PutTopWithTopRight(w.Block(), top, flags, trOffset);
    return Predicted4x4Cost(src, stride, w.Block(), 3, 0);
}

uint32_t MpxIntra4x4DdrCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                               int stride, uint32_t)
{
    Scratch4 w;
    PutCornerEdges(w.Block(), left, top, corner, stride);
    return Predicted4x4Cost(src, stride, w.Block(), 4, 0);
}

uint32_t MpxIntra4x4VrCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                              int stride, uint32_t)
{
    Scratch4 w;
    PutCornerEdges(w.Block(), left, top, corner, stride);
    return Predicted4x4Cost(src, stride, w.Block(), 5, 0);
}

uint32_t MpxIntra4x4HdCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                              int stride, uint32_t)
{
    Scratch4 w;
    PutCornerEdges(w.Block(), left, top, corner, stride);
    return Predicted4x4Cost(src, stride, w.Block(), 6, 0);
}

uint32_t MpxIntra4x4VlCostP16(const uint16_t* src, const uint16_t* top, uint32_t flags, int trOffset, int stride,
                              uint32_t)
{
    Scratch4 w;
    PutTopWithTopRight(w.Block(), top, flags, trOffset);
    return Predicted4x4Cost(src, stride, w.Block(), 7, 0);
}

uint32_t MpxIntra4x4HuCostP16(const uint16_t* src, const uint16_t* left, int stride, uint32_t)
{
    Scratch4 w;
    PutLeft(w.Block(), 16, left, stride, 4);
    return Predicted4x4Cost(src, stride, w.Block(), 8, 0);
}

// ---- Intra 8x8 ----

void AvcIntra8x8FilterRefsP16(uint16_t* T, uint16_t* L, const uint16_t* top, const uint16_t* left,
                              const uint16_t* topLeft, int stride, int trOffset, uint32_t f)
{
    constexpr int P = 32;
    Scratch<P, 18> sc;
    uint16_t* blk = sc.Block();
    if (!(f & 0x80))
        for (int i = 0; i < 16; ++i)
            blk[-P + i] = (i >= 8 && (f & 0x20)) ? top[7] : (i >= 8 && (f & 0x10)) ? top[trOffset - 8 + (i - 8)] : top[i];
    if (!(f & 0x40))
        PutLeft(blk, P, left, stride, 8);
    if (!(f & 0x200) && topLeft)
        blk[-P - 1] = *topLeft;
    // The picture's filters take the corner as 0x100.
    const uint32_t bits = (f & 0xE0) | ((f & 0x200) ? 0x100 : 0);
    alignas(32) uint16_t topArr[17] = {}, leftArr[9] = {};
    if (!(f & 0x80))
        AvcFilterIntra8x8TopP16(topArr + 1, blk, P, bits);
    if (!(f & 0x40))
        AvcFilterIntra8x8LeftP16(leftArr + 1, blk, P, bits);
    std::copy(topArr + 1, topArr + 17, T);
    std::copy(leftArr + 1, leftArr + 9, L);
    // The left filter gives the corner; it is read only with both sides.
    T[-1] = L[-1] = leftArr[0];
}

uint32_t MpxIntra8x8VerCostP16(const uint16_t* src, const uint16_t* top, int stride)
{
    return uint32_t(MpxSatd8x8P16(src, top, stride, 0));
}

uint32_t MpxIntra8x8HorCostP16(const uint16_t* src, const uint16_t* left, int stride)
{
    return uint32_t(MpxSatd8x8HorP16(src, left, stride));
}

uint32_t MpxIntra8x8DcCostP16(const uint16_t* src, const uint16_t* L, const uint16_t* T, uint32_t f, int stride,
                              int bd)
{
    int st = 0, sl = 0;
    for (int i = 0; i < 8; ++i) {
        st += T[i];
        sl += L[i];
    }
    const uint32_t fl = f & 0xC0;
    const int v = fl == 0 ? (st + sl + 8) >> 4 : fl == 0x80 ? (sl + 4) >> 3 : fl == 0x40 ? (st + 4) >> 3 : 1 << (7 + bd);
    uint16_t row[8];
    std::fill(row, row + 8, uint16_t(v));
    return uint32_t(MpxSatd8x8P16(src, row, stride, 0));
}

namespace {
template <typename Writer> uint32_t Predicted8x8Cost(const uint16_t* src, int stride, Writer write)
{
    alignas(32) uint16_t pred[64];
    write(pred);
    return uint32_t(MpxSatd8x8P16(src, pred, stride, 8));
}
} // namespace

uint32_t MpxIntra8x8DdlCostP16(const uint16_t* src, const uint16_t* T, int stride)
{
    return Predicted8x8Cost(src, stride, [&](uint16_t* p) { AvcPredIntra8x8DiagDownLeftP16(p, 8, T); });
}

uint32_t MpxIntra8x8DdrCostP16(const uint16_t* src, const uint16_t* L, const uint16_t* T, int stride)
{
    return Predicted8x8Cost(src, stride, [&](uint16_t* p) { AvcPredIntra8x8DiagDownRightP16(p, 8, T, L); });
}

uint32_t MpxIntra8x8VrCostP16(const uint16_t* src, const uint16_t* L, const uint16_t* T, int stride)
{
    return Predicted8x8Cost(src, stride, [&](uint16_t* p) { AvcPredIntra8x8VerticalRightP16(p, 8, T, L); });
}

uint32_t MpxIntra8x8HdCostP16(const uint16_t* src, const uint16_t* L, const uint16_t* T, int stride)
{
    return Predicted8x8Cost(src, stride, [&](uint16_t* p) { AvcPredIntra8x8HorizontalDownP16(p, 8, T, L); });
}

uint32_t MpxIntra8x8VlCostP16(const uint16_t* src, const uint16_t* T, int stride)
{
    return Predicted8x8Cost(src, stride, [&](uint16_t* p) { AvcPredIntra8x8VerticalLeftP16(p, 8, T); });
}

uint32_t MpxIntra8x8HuCostP16(const uint16_t* src, const uint16_t* L, int stride)
{
    return Predicted8x8Cost(src, stride, [&](uint16_t* p) { AvcPredIntra8x8HorizontalUpP16(p, 8, L); });
}

// ---- Intra 16x16 ----

namespace {

using Scratch16 = Scratch<17, 17>;

uint32_t Predicted16x16Cost(const uint16_t* src, int stride, uint16_t* blk, uint32_t mode, uint32_t availability,
                            int bd)
{
    AvcPredIntra16x16P16(blk, 17, mode, availability, bd);
    alignas(32) int16_t res[256];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            res[16 * y + x] = int16_t(uint16_t(src[y * stride + x] - blk[y * 17 + x]));
    return uint32_t(MpxSatdIntra16x16(res, 0));
}

void PutTop16(uint16_t* blk, const uint16_t* top)
{
    for (int i = 0; i < 16; ++i)
        blk[-17 + i] = top[i];
}

} // namespace

uint32_t MpxIntra16x16VerCostP16(const uint16_t* src, const uint16_t* top, int stride, uint32_t)
{
    Scratch16 sc;
    PutTop16(sc.Block(), top);
    return Predicted16x16Cost(src, stride, sc.Block(), 0, 0, 0);
}

uint32_t MpxIntra16x16HorCostP16(const uint16_t* src, const uint16_t* left, int stride, uint32_t)
{
    Scratch16 sc;
    PutLeft(sc.Block(), 17, left, stride, 16);
    return Predicted16x16Cost(src, stride, sc.Block(), 1, 0, 0);
}

uint32_t MpxIntra16x16DcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride,
                                uint32_t dcFlags, uint32_t, int bd)
{
    Scratch16 sc;
    if (!(dcFlags & 0x80))
        PutTop16(sc.Block(), top);
    if (!(dcFlags & 0x40))
        PutLeft(sc.Block(), 17, left, stride, 16);
    return Predicted16x16Cost(src, stride, sc.Block(), 2, dcFlags & 0xC0, bd);
}

uint32_t MpxIntra16x16PlaneCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                                   int stride, uint32_t, int bd)
{
    Scratch16 sc;
    PutTop16(sc.Block(), top);
    PutLeft(sc.Block(), 17, left, stride, 16);
    sc.Block()[-18] = corner;
    return Predicted16x16Cost(src, stride, sc.Block(), 3, 0, bd);
}

// ---- Chroma ----

uint32_t MpxIntraChromaDcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride,
                                 uint32_t type, uint32_t, uint32_t, int bd)
{
    auto T = [&](int a) { return top[2 * a] + top[2 * a + 2] + top[2 * a + 4] + top[2 * a + 6]; };
    auto L = [&](int a) { return left[a * stride] + left[(a + 1) * stride] + left[(a + 2) * stride] + left[(a + 3) * stride]; };
    int q[4];
    switch (type) {
    case 0:
        q[0] = (T(0) + L(0) + 4) >> 3;
        q[1] = (T(4) + 2) >> 2;
        q[2] = (L(4) + 2) >> 2;
        q[3] = (T(4) + L(4) + 4) >> 3;
        break;
    case 3:
        q[0] = q[2] = (T(0) + 2) >> 2;
        q[1] = q[3] = (T(4) + 2) >> 2;
        break;
    case 4:
        q[0] = q[1] = (L(0) + 2) >> 2;
        q[2] = q[3] = (L(4) + 2) >> 2;
        break;
    default: q[0] = q[1] = q[2] = q[3] = 1 << (7 + bd); break;
    }
    uint16_t up[8], low[8];
    for (int c = 0; c < 4; ++c) {
        up[c] = uint16_t(q[0]);
        up[4 + c] = uint16_t(q[1]);
        low[c] = uint16_t(q[2]);
        low[4 + c] = uint16_t(q[3]);
    }
    return uint32_t(MpxSatdChroma8x4P16(src, up, stride, 0) + MpxSatdChroma8x4P16(src + 4 * stride, low, stride, 0));
}

uint32_t MpxIntraChromaHorCostP16(const uint16_t* src, const uint16_t* left, int stride, uint32_t, uint32_t bound)
{
    uint16_t l0[4], l1[4];
    for (int i = 0; i < 4; ++i) {
        l0[i] = left[i * stride];
        l1[i] = left[(4 + i) * stride];
    }
    return uint32_t(MpxSatdChroma8x4HorP16(src, l0, stride, int32_t(bound)) +
                    MpxSatdChroma8x4HorP16(src + 4 * stride, l1, stride, int32_t(bound)));
}

uint32_t MpxIntraChromaVerCostP16(const uint16_t* src, const uint16_t* top, int stride, uint32_t)
{
    return uint32_t(MpxSatdChroma8x4VerP16(src, top, stride) + MpxSatdChroma8x4VerP16(src + 4 * stride, top, stride));
}

uint32_t MpxIntraChromaPlaneCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                                    int stride, uint32_t soFar, uint32_t bound, int bd)
{
    auto p = [&](int x) { return x < 0 ? int(corner) : int(top[2 * x]); };
    auto l = [&](int y) { return y < 0 ? int(corner) : int(left[y * stride]); };
    int H = 0, V = 0;
    for (int k = 1; k <= 4; ++k) {
        H += k * (p(3 + k) - p(3 - k));
        V += k * (l(3 + k) - l(3 - k));
    }
    const int a = 16 * (l(7) + p(7)), b = (17 * H + 16) >> 5, c = (17 * V + 16) >> 5;
    const int maxV = (1 << (8 + bd)) - 1;
    uint16_t pred[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pred[8 * y + x] = uint16_t(std::clamp((a + b * (x - 3) + c * (y - 3) + 16) >> 5, 0, maxV));
    const uint32_t upper = uint32_t(MpxSatdChroma8x4P16(src, pred, stride, 8));
    if (soFar + upper >= bound)
        return upper;
    return upper + uint32_t(MpxSatdChroma8x4P16(src + 4 * stride, pred + 32, stride, 8));
}

} // namespace tvcore
