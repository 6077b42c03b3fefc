#include "CAvcIntraModePredictor16bit.h"

#include <algorithm>
#include <cstring>

#include "IntraModeCostKernelsP16.h"

namespace tvcore {

namespace {

const int kX4[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
const int kY4[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
const uint32_t kMask8x8[9] = {0x80, 0x40, 0xC0, 0x80, 0x2C0, 0x2C0, 0x2C0, 0x80, 0x40};

} // namespace

int IntraLambda(int qp)
{
    static const uint8_t kHigh[36] = {2,  2,  2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11,
                                      13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};
    if (qp < 16)
        return 1;
    return kHigh[std::min(qp, 51) - 16];
}

uint32_t CAvcIntraModePredictor16bit::Init(CAvcIntraNeighbourStore* s, int rule)
{
    store = s;
    topRightMask = rule ? 0xFFFFFFDFu : 0xFFFFFFFFu;
    mode16x16 = 2;
    dcFlags16x16 = 0;
    chromaMode = 0;
    std::memset(modes4x4, 2, sizeof modes4x4);
    return 0;
}

int CAvcIntraModePredictor16bit::MostProbableMode(int b, bool is8x8) const
{
    // Without a store every neighbouring macroblock is missing.
    static const CAvcIntraNeighbourStore kNoNeighbours;
    return (store ? *store : kNoNeighbours).MostProbableMode(modes4x4, modes8x8, b, is8x8);
}


uint32_t CAvcIntraModePredictor16bit::Search4x4Block(int b, const uint16_t* src, const uint16_t* top,
                                                     const uint16_t* left, const uint16_t* topLeft, int trOffset,
                                                     int stride, uint32_t f, int qp, int limit, int s)
{
    if (b == 5)
        f |= 0x10;
    const uint32_t lambda4 = 4 * uint32_t(IntraLambda(qp));
    auto available = [&](int m) {
        switch (m) {
        case 0: return !(f & 0x80);
        case 1: case 8: return !(f & 0x40);
        case 2: return true;
        case 3: case 7: return (f & 0xA0 & topRightMask) == 0;
        default: return (f & 0x2C0) == 0;
        }
    };
    auto byteOf = [&](int m) {
        if (m == 2)
            return uint8_t(2 | (f & 0xC0));
        if (m == 3 || m == 7)
            return uint8_t(m | (f & 0xA0));
        return uint8_t(m);
    };
    const uint32_t diagFlags = (f & 0xB0);
    auto cost = [&](int m, uint32_t bound) -> uint32_t {
        switch (m) {
        case 0: return MpxIntra4x4VerCostP16(src, top, stride);
        case 1: return MpxIntra4x4HorCostP16(src, left, stride);
        case 2: return MpxIntra4x4DcCostP16(src, left, top, f & 0xC0, stride, s);
        case 3: return MpxIntra4x4DdlCostP16(src, top, diagFlags, trOffset, stride, bound);
        case 4: return MpxIntra4x4DdrCostP16(src, left, top, *topLeft, stride, bound);
        case 5: return MpxIntra4x4VrCostP16(src, left, top, *topLeft, stride, bound);
        case 6: return MpxIntra4x4HdCostP16(src, left, top, *topLeft, stride, bound);
        case 7: return MpxIntra4x4VlCostP16(src, top, diagFlags, trOffset, stride, bound);
        default: return MpxIntra4x4HuCostP16(src, left, stride, bound);
        }
    };
    const int P = MostProbableMode(b, false);
    uint32_t costP = kUnavailable;
    uint8_t candidate = 2;
    if (available(P)) {
        costP = cost(P, kUnavailable);
        candidate = byteOf(P);
    }
    uint32_t best = costP;
    if (costP > lambda4) {
        best = costP - lambda4;
        for (int m = 0; m <= (limit ? 2 : 8); ++m) {
            if (m == P || !available(m))
                continue;
            const uint32_t c = cost(m, best);
            if (c < best) {
                best = c;
                candidate = byteOf(m);
            }
        }
    }
    modes4x4[b] = candidate;
    if ((candidate & 15) == P)
        return costP;
    bits4x4 = uint16_t(bits4x4 + 4);
    return best;
}

uint32_t CAvcIntraModePredictor16bit::Search4x4Blocks(const uint16_t* src, const uint16_t* topEdge,
                                                      const uint16_t* leftEdge, const uint16_t* topLeft, int trOffset,
                                                      int stride, MbSettings& st, int qp, int limit, int s)
{
    cost4x4 = 0;
    bits4x4 = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = kX4[i], y = kY4[i];
        const uint32_t f = uint32_t(store ? uint16_t(store->blockFlags[i]) : 0) | st.extraFlags4x4;
        st.currentBlockFlags = f;
        const uint16_t* blk = src + x + y * stride;
        const uint16_t* left = x > 0 ? blk - 1 : leftEdge + y * stride;
        const uint16_t* top = y > 0 ? blk - stride : topEdge + x;
        const uint16_t* tl = x > 0 ? top - 1 : y > 0 ? left - stride : topLeft;
        cost4x4 += Search4x4Block(i, blk, top, left, tl, trOffset, stride, f, qp, limit, s);
    }
    return cost4x4;
}

uint32_t CAvcIntraModePredictor16bit::Search16x16(const uint16_t* src, const uint16_t* top, const uint16_t* left,
                                                  const uint16_t* topLeft, int stride, uint32_t f, int s)
{
    const uint32_t V = (f & 0x80) ? kUnavailable : MpxIntra16x16VerCostP16(src, top, stride, kUnavailable);
    const uint32_t H = (f & 0x40) ? kUnavailable : MpxIntra16x16HorCostP16(src, left, stride, kUnavailable);
    const uint32_t D = MpxIntra16x16DcCostP16(src, left, top, stride, f & 0xC0, kUnavailable, s);
    const uint32_t Q =
        (f & 0x2C0) ? kUnavailable : MpxIntra16x16PlaneCostP16(src, left, top, *topLeft, stride, kUnavailable, s);
    const uint32_t A = H < V ? H : V;
    const int am = H < V ? 1 : 0;
    const uint32_t B = Q < D ? Q : D;
    const int bm = Q < D ? 3 : 2;
    if (B < A) {
        cost16x16 = B;
        mode16x16 = uint8_t(bm);
    } else {
        cost16x16 = A;
        mode16x16 = uint8_t(am);
    }
    dcFlags16x16 = uint8_t(D <= Q ? (f & 0xC0) : 0);
    return cost16x16;
}


uint32_t CAvcIntraModePredictor16bit::SearchChroma(const uint16_t* src, const uint16_t* top, const uint16_t* left,
                                                   const uint16_t* topLeft, int stride, uint32_t f, int s)
{
    uint32_t best = MpxIntraChromaDcCostP16(src, left, top, stride, f & 7, 0, kUnavailable, s) +
                    MpxIntraChromaDcCostP16(src + 1, left + 1, top + 1, stride, f & 7, 0, kUnavailable, s);
    uint32_t word = (f & 7) << 21;
    if (!(f & 3)) {
        const uint32_t c1 = MpxIntraChromaHorCostP16(src, left, stride, 0, best);
        if (c1 < best) {
            const uint32_t c2 = MpxIntraChromaHorCostP16(src + 1, left + 1, stride, c1, best);
            if (c1 + c2 < best) {
                best = c1 + c2;
                word = 1;
            }
        }
    }
    if (!(f & 4)) {
        const uint32_t c =
            MpxIntraChromaVerCostP16(src, top, stride, 0) + MpxIntraChromaVerCostP16(src + 1, top + 1, stride, 0);
        if (c < best) {
            best = c;
            word = 2;
        }
    }
    if (!(f & 15)) {
        const uint32_t c1 = MpxIntraChromaPlaneCostP16(src, left, top, topLeft[0], stride, 0, best, s);
        if (c1 < best) {
            const uint32_t c2 = MpxIntraChromaPlaneCostP16(src + 1, left + 1, top + 1, topLeft[1], stride, c1, best, s);
            if (c1 + c2 < best) {
                best = c1 + c2;
                word = 3;
            }
        }
    }
    chromaMode = word;
    return best;
}

uint32_t CAvcIntraModePredictor16bit::Search8x8Block(int k, const uint16_t* src, const uint16_t* top,
                                                     const uint16_t* left, const uint16_t* topLeft, int trOffset,
                                                     int stride, uint32_t f, int qp, int limit, int s)
{
    if (k == 1)
        f |= 0x10;
    const uint32_t lambda4 = 4 * uint32_t(IntraLambda(qp));
    alignas(32) uint16_t topArr[17] = {}, leftArr[9] = {};
    uint16_t* T = topArr + 1;
    uint16_t* L = leftArr + 1;
    AvcIntra8x8FilterRefsP16(T, L, top, left, topLeft, stride, trOffset, f);
    auto cost = [&](int m) -> uint32_t {
        switch (m) {
        case 0: return MpxIntra8x8VerCostP16(src, T, stride);
        case 1: return MpxIntra8x8HorCostP16(src, L, stride);
        case 2: return MpxIntra8x8DcCostP16(src, L, T, f & 0xC0, stride, s);
        case 3: return MpxIntra8x8DdlCostP16(src, T, stride);
        case 4: return MpxIntra8x8DdrCostP16(src, L, T, stride);
        case 5: return MpxIntra8x8VrCostP16(src, L, T, stride);
        case 6: return MpxIntra8x8HdCostP16(src, L, T, stride);
        case 7: return MpxIntra8x8VlCostP16(src, T, stride);
        default: return MpxIntra8x8HuCostP16(src, L, stride);
        }
    };
    const int P = MostProbableMode(4 * k, true);
    const bool pOk = P == 2 || !(kMask8x8[P] & f);
    const uint32_t costP = pOk ? cost(P) : kUnavailable;
    uint32_t best = costP, result = costP;
    int chosen = P;
    for (int i = 0; i <= (limit == 1 ? 2 : 8); ++i) {
        if (i == P || (kMask8x8[i] & f))
            continue;
        const uint32_t c = cost(i), J = c + lambda4;
        if (J < best || (J == best && i < P && i < chosen)) {
            best = J;
            result = c;
            chosen = i;
        }
    }
    uint8_t bits = 0;
    switch (k) {
    case 0: bits = uint8_t(((f & 0x200) ? 0x80 : 0) | ((f & 0x40) ? 0x40 : 0) | ((f & 0xA0) ? 0x20 : 0)); break;
    case 1: bits = uint8_t(((f & 0x280) ? 0x80 : 0) | ((f & 0x20) ? 0x20 : 0)); break;
    case 2: bits = uint8_t(((f & 0x200) ? 0x80 : 0) | ((f & 0x40) ? 0x40 : 0)); break;
    default: bits = 0x20; break;
    }
    modes8x8[k] = uint8_t(chosen | bits);
    if (chosen != P)
        bits8x8 = uint16_t(bits8x8 + 4);
    return result;
}

uint32_t CAvcIntraModePredictor16bit::Search8x8Blocks(const uint16_t* src, const uint16_t* topEdge,
                                                      const uint16_t* leftEdge, const uint16_t* topLeft, int trOffset,
                                                      int stride, MbSettings& st, int qp, int limit, int s)
{
    cost8x8 = 0;
    bits8x8 = 0;
    for (int k = 0; k < 4; ++k) {
        const int x = 8 * (k & 1), y = 8 * (k >> 1);
        const uint32_t f = uint32_t(store ? uint16_t(store->blockFlags[k]) : 0) | st.extraFlags8x8;
        st.currentBlockFlags = f;
        const uint16_t* blk = src + x + y * stride;
        const uint16_t* left = x > 0 ? blk - 1 : leftEdge + y * stride;
        const uint16_t* top = y > 0 ? blk - stride : topEdge + x;
        const uint16_t* tl = x > 0 ? top - 1 : y > 0 ? left - stride : topLeft;
        cost8x8 += Search8x8Block(k, blk, top, left, tl, trOffset, stride, f, qp, limit, s);
    }
    return cost8x8;
}

} // namespace tvcore
