#include "CAvcIntraModePredictor.h"

#include <algorithm>
#include <cstring>

#include "IntraCostKernels8.h"

namespace tvcore {

namespace {

const int kX4[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
const int kY4[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
const uint32_t kMask8x8[9] = {0x80, 0x40, 0xC0, 0x80, 0x2C0, 0x2C0, 0x2C0, 0x80, 0x40};


// Sample (x, y) of an 8-bit plane whose start holds sample (ox, oy).
inline const uint8_t* At(const void* plane, int pitch, uint32_t ox, uint32_t oy, int x, int y)
{
    return static_cast<const uint8_t*>(plane) + int64_t(y - int(oy)) * pitch + (x - int(ox));
}

} // namespace

uint32_t CAvcIntraModePredictor::Init(CAvcIntraNeighbourStore* s, int rule)
{
    store = s;
    topRightMask = rule ? 0xFFFFFFDFu : 0xFFFFFFFFu;
    mode16x16 = 2;
    dcFlags16x16 = 0;
    chromaMode = 0;
    std::memset(modes4x4, 2, sizeof modes4x4);
    return 0;
}

int CAvcIntraModePredictor::MostProbableMode(int b, bool is8x8) const
{
    // Without a store every neighbouring macroblock is missing.
    static const CAvcIntraNeighbourStore kNoNeighbours;
    return (store ? *store : kNoNeighbours).MostProbableMode(modes4x4, modes8x8, b, is8x8);
}

uint32_t CAvcIntraModePredictor::Search4x4Block(int b, const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                                const uint8_t* topLeft, int trOffset, int stride, uint32_t f, int qp,
                                                int limit, int bd)
{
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
    const uint32_t diagFlags = (f & 0xA0) | (b == 5 ? 0x10 : 0);
    auto cost = [&](int m, uint32_t bound) -> uint32_t {
        switch (m) {
        case 0: return MpxIntra4x4VerCost(src, top, stride);
        case 1: return MpxIntra4x4HorCost(src, left, stride);
        case 2: return MpxIntra4x4DcCost(src, left, top, f & 0xC0, stride, bd);
        case 3: return MpxIntra4x4DdlCost(src, top, diagFlags, trOffset, stride, bound);
        case 4: return MpxIntra4x4DdrCost(src, left, top, *topLeft, stride, bound);
        case 5: return MpxIntra4x4VrCost(src, left, top, *topLeft, stride, bound);
        case 6: return MpxIntra4x4HdCost(src, left, top, *topLeft, stride, bound);
        case 7: return MpxIntra4x4VlCost(src, top, diagFlags, trOffset, stride, bound);
        default: return MpxIntra4x4HuCost(src, left, stride, bound);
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

uint32_t CAvcIntraModePredictor::Search4x4Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                                 const uint8_t* topLeft, int trOffset, int stride, MbSettings& st,
                                                 int qp, int limit, int bd)
{
    cost4x4 = 0;
    bits4x4 = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = kX4[i], y = kY4[i];
        const uint32_t f = uint32_t(store ? uint16_t(store->blockFlags[i]) : 0) | st.extraFlags4x4;
        st.currentBlockFlags = f;
        const uint8_t* blk = src + x + y * stride;
        const uint8_t* top = y > 0 ? blk - stride : topEdge + x;
        const uint8_t* left = x > 0 ? blk - 1 : leftEdge + y * stride;
        const uint8_t* tl = y > 0 ? left - stride : x > 0 ? topEdge + x - 1 : topLeft;
        cost4x4 += Search4x4Block(i, blk, top, left, tl, trOffset, stride, f, qp, limit, bd);
    }
    return cost4x4;
}

uint32_t CAvcIntraModePredictor::Estimate4x4Blocks(const uint8_t* src, int leftDist, int stride, MbSettings& st,
                                                   int qp, int limit, int bd)
{
    cost4x4 = 0;
    bits4x4 = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = kX4[i], y = kY4[i];
        const uint32_t f = uint32_t(store ? uint16_t(store->blockFlags[i]) : 0) | st.extraFlags4x4;
        st.currentBlockFlags = f;
        const uint8_t* blk = src + x + y * stride;
        const uint8_t* left = x > 0 ? blk - 1 : blk - leftDist + 15;
        cost4x4 += Search4x4Block(i, blk, blk - stride, left, left - stride, 16, stride, f, qp, limit, bd);
    }
    return cost4x4;
}

uint32_t CAvcIntraModePredictor::Search16x16(const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                             const uint8_t* topLeft, int stride, uint32_t f, int bd)
{
    const uint32_t V = (f & 0x80) ? kUnavailable : MpxIntra16x16VerCost(src, top, stride, kUnavailable);
    const uint32_t H = (f & 0x40) ? kUnavailable : MpxIntra16x16HorCost(src, left, stride, kUnavailable);
    const uint32_t D = MpxIntra16x16DcCost(src, left, top, stride, f & 0xC0, kUnavailable, bd);
    const uint32_t Q =
        (f & 0x2C0) ? kUnavailable : MpxIntra16x16PlaneCost(src, left, top, *topLeft, stride, kUnavailable, bd);
    const uint32_t A = H < V ? H : V;
    const uint32_t B = Q < D ? Q : D;
    if (B < A) {
        cost16x16 = B;
        mode16x16 = uint8_t(Q < D ? 3 : 2);
    } else {
        cost16x16 = A;
        mode16x16 = uint8_t(H < V ? 1 : 0);
    }
    dcFlags16x16 = uint8_t(D <= Q ? (f & 0xC0) : 0);
    return cost16x16;
}

uint32_t CAvcIntraModePredictor::SearchChroma(const uint8_t* const src[2], const uint8_t* const top[2],
                                              const uint8_t* const left[2], const uint8_t* const topLeft[2], int pitch,
                                              uint32_t f, int bd)
{
    uint32_t best = AvcChromaModeCostDc(src[0], left[0], top[0], pitch, f & 7, bd) +
                    AvcChromaModeCostDc(src[1], left[1], top[1], pitch, f & 7, bd);
    uint32_t word = (f & 7) << 21;
    if (!(f & 3)) {
        const uint32_t c1 = AvcChromaModeCostHor(src[0], left[0], pitch, int32_t(best));
        if (c1 < best) {
            const uint32_t c2 = AvcChromaModeCostHor(src[1], left[1], pitch, int32_t(best));
            if (c1 + c2 < best) {
                best = c1 + c2;
                word = 1;
            }
        }
    }
    if (!(f & 4)) {
        const uint32_t c1 = AvcChromaModeCostVer(src[0], top[0], pitch);
        if (c1 < best) {
            const uint32_t c2 = AvcChromaModeCostVer(src[1], top[1], pitch);
            if (c1 + c2 < best) {
                best = c1 + c2;
                word = 2;
            }
        }
    }
    if (!(f & 15)) {
        const uint32_t c1 = AvcChromaModeCostPlane(src[0], left[0], top[0], *topLeft[0], pitch, 0, best, bd);
        if (c1 < best) {
            const uint32_t c2 = AvcChromaModeCostPlane(src[1], left[1], top[1], *topLeft[1], pitch, c1, best, bd);
            if (c1 + c2 < best) {
                best = c1 + c2;
                word = 3;
            }
        }
    }
    chromaMode = word;
    return best;
}

uint32_t CAvcIntraModePredictor::Search8x8Block(int k, const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                                const uint8_t* topLeft, int trOffset, int stride, uint32_t f, int qp,
                                                int limit, int bd)
{
    const uint32_t lambda4 = 4 * uint32_t(IntraLambda(qp));
    alignas(32) uint8_t topBuf[17] = {}, leftBuf[9] = {};
    uint8_t* T = topBuf + 1;
    uint8_t* L = leftBuf + 1;
    AvcIntra8x8FilterRefs(T, L, top, left, topLeft, stride, trOffset, k == 1 ? (f | 0x10) : f);
    auto cost = [&](int m) { return AvcIntra8x8ModeCost[m](src, T, L, stride, f & 0xC0, bd); };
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

uint32_t CAvcIntraModePredictor::Search8x8Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                                 const uint8_t* topLeft, int trOffset, int stride, MbSettings& st,
                                                 int qp, int limit, int bd)
{
    cost8x8 = 0;
    bits8x8 = 0;
    for (int k = 0; k < 4; ++k) {
        const int x = 8 * (k & 1), y = 8 * (k >> 1);
        const uint32_t f = uint32_t(store ? uint16_t(store->blockFlags[k]) : 0) | st.extraFlags8x8;
        st.currentBlockFlags = f;
        const uint8_t* blk = src + x + y * stride;
        const uint8_t* top = y > 0 ? blk - stride : topEdge + x;
        const uint8_t* left = x > 0 ? blk - 1 : leftEdge + y * stride;
        const uint8_t* tl = y > 0 ? left - stride : x > 0 ? topEdge + x - 1 : topLeft;
        cost8x8 += Search8x8Block(k, blk, top, left, tl, trOffset, stride, f, qp, limit, bd);
    }
    return cost8x8;
}

uint32_t CAvcIntraModePredictor::Estimate8x8Blocks(const uint8_t* src, int leftDist, int stride, MbSettings& st,
                                                   int qp, int limit, int bd)
{
    cost8x8 = 0;
    bits8x8 = 0;
    for (int k = 0; k < 4; ++k) {
        const int x = 8 * (k & 1), y = 8 * (k >> 1);
        const uint32_t f = uint32_t(store ? uint16_t(store->blockFlags[k]) : 0) | st.extraFlags8x8;
        st.currentBlockFlags = f;
        const uint8_t* blk = src + x + y * stride;
        const uint8_t* left = x > 0 ? blk - 1 : blk - leftDist + 15;
        cost8x8 += Search8x8Block(k, blk, blk - stride, left, left - stride, 16, stride, f, qp, limit, bd);
    }
    return cost8x8;
}

uint32_t CAvcIntraModePredictor::SearchMb16x16(int mbX, int mbY, const frames::CMpxFrame& ref,
                                               const frames::CMpxFrame& src, uint32_t flags, int bd)
{
    const int x0 = 16 * mbX, y0 = 16 * mbY;
    const uint8_t* s = At(src.m_pLuma, src.m_nLumaPitch, src.m_nTag[0], src.m_nTag[1], x0, y0);
    const uint8_t* top = At(ref.m_pLuma, ref.m_nLumaPitch, ref.m_nTag[0], ref.m_nTag[1], x0, y0 - 1);
    const uint8_t* left = At(ref.m_pLuma, ref.m_nLumaPitch, ref.m_nTag[0], ref.m_nTag[1], x0 - 1, y0);
    return Search16x16(s, top, left, top - 1, src.m_nLumaPitch, flags, bd);
}

uint32_t CAvcIntraModePredictor::SearchMb4x4(int mbX, int mbY, const frames::CMpxFrame& ref,
                                             const frames::CMpxFrame& src, MbSettings& st, int qp, int limit, int bd)
{
    const int x0 = 16 * mbX, y0 = 16 * mbY;
    const uint8_t* s = At(src.m_pLuma, src.m_nLumaPitch, src.m_nTag[0], src.m_nTag[1], x0, y0);
    const uint8_t* top = At(ref.m_pLuma, ref.m_nLumaPitch, ref.m_nTag[0], ref.m_nTag[1], x0, y0 - 1);
    const uint8_t* left = At(ref.m_pLuma, ref.m_nLumaPitch, ref.m_nTag[0], ref.m_nTag[1], x0 - 1, y0);
    return Search4x4Blocks(s, top, left, top - 1, 16, src.m_nLumaPitch, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::EstimateMb4x4(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& st, int qp,
                                               int limit, int bd)
{
    const uint8_t* s = At(pic.m_pLuma, pic.m_nLumaPitch, pic.m_nTag[0], pic.m_nTag[1], 16 * mbX, 16 * mbY);
    return Estimate4x4Blocks(s, 16, pic.m_nLumaPitch, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::EstimateMb8x8(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& st, int qp,
                                               int limit, int bd)
{
    const uint8_t* s = At(pic.m_pLuma, pic.m_nLumaPitch, pic.m_nTag[0], pic.m_nTag[1], 16 * mbX, 16 * mbY);
    return Estimate8x8Blocks(s, 16, pic.m_nLumaPitch, st, qp, limit, bd);
}

uint32_t CAvcIntraModePredictor::SearchMbChroma(int mbX, int mbY, const frames::CMpxFrame& ref,
                                                const frames::CMpxFrame& src, uint32_t flags, int bd)
{
    const int x0 = 8 * mbX, y0 = 8 * mbY;
    const void* srcPlanes[2] = {src.m_pCb, src.m_pCr};
    const void* refPlanes[2] = {ref.m_pCb, ref.m_pCr};
    const uint8_t *s[2], *top[2], *left[2], *tl[2];
    for (int c = 0; c < 2; ++c) {
        s[c] = At(srcPlanes[c], src.m_nChromaPitch, src.m_nTag[2], src.m_nTag[3], x0, y0);
        top[c] = At(refPlanes[c], ref.m_nChromaPitch, ref.m_nTag[2], ref.m_nTag[3], x0, y0 - 1);
        left[c] = At(refPlanes[c], ref.m_nChromaPitch, ref.m_nTag[2], ref.m_nTag[3], x0 - 1, y0);
        tl[c] = top[c] - 1;
    }
    return SearchChroma(s, top, left, tl, src.m_nChromaPitch, flags, bd);
}

} // namespace tvcore
