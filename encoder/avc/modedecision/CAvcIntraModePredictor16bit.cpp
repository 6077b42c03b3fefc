#include "CAvcIntraModePredictor16bit.h"

#include <algorithm>
#include <cstring>

#include "IntraCostKernelsP16.h"
#include "P16IntraPred.h"

namespace tvcore {

namespace {

const int kX4[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
const int kY4[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
const uint32_t kMask8x8[9] = {0x80, 0x40, 0xC0, 0x80, 0x2C0, 0x2C0, 0x2C0, 0x80, 0x40};

// A scratch picture around an n x n block: the neighbours are copied to
// their places so the picture's prediction routines can run on it.
struct Scratch {
    static constexpr int kPitch = 32;
    alignas(32) uint16_t s[kPitch * 18] = {};
    uint16_t* Block() { return s + kPitch + 1; }
};

// Kernel availability bits from the search's flags (0x200 corner -> 0x100).
uint32_t KernelBits(uint32_t f) { return (f & 0xE0) | ((f & 0x200) ? 0x100 : 0); }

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

namespace {

// Cost of one 4x4 mode on the neighbours as given.
uint32_t Cost4x4(int mode, const uint16_t* src, const uint16_t* top, const uint16_t* left, const uint16_t* topLeft,
                 int topRightOffset, int stride, uint32_t f, int s)
{
    Scratch sc;
    uint16_t* blk = sc.Block();
    const int P = Scratch::kPitch;
    const bool needTop = !(f & 0x80), needLeft = !(f & 0x40);
    if (needTop) {
        for (int i = 0; i < 4; ++i)
            blk[-P + i] = top[i];
        for (int i = 4; i < 8; ++i)
            blk[-P + i] = (f & 0x20) ? top[3] : (f & 0x10) ? top[topRightOffset - 12 + (i - 4)] : top[i];
    }
    if (needLeft)
        for (int i = 0; i < 4; ++i)
            blk[i * P - 1] = left[i * stride];
    if (!(f & 0x200) && topLeft)
        blk[-P - 1] = *topLeft;
    if (mode == 1) {
        const uint16_t l[4] = {blk[-1], blk[P - 1], blk[2 * P - 1], blk[3 * P - 1]};
        return uint32_t(MpxSatd4x4HorP16(src, l, stride));
    }
    AvcPredIntra4x4P16(blk, P, uint32_t(mode) | (f & 0xE0), s);
    return uint32_t(MpxSatd4x4P16(src, blk, stride, P));
}

} // namespace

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
    const int P = MostProbableMode(b, false);
    uint32_t costP = kUnavailable;
    uint8_t candidate = 2;
    if (available(P)) {
        costP = Cost4x4(P, src, top, left, topLeft, trOffset, stride, f, s);
        candidate = byteOf(P);
    }
    uint32_t best = costP;
    if (costP > lambda4) {
        best = costP - lambda4;
        for (int m = 0; m <= (limit ? 2 : 8); ++m) {
            if (m == P || !available(m))
                continue;
            const uint32_t c = Cost4x4(m, src, top, left, topLeft, trOffset, stride, f, s);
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
    alignas(32) uint16_t sc[17 * 17] = {};
    uint16_t* blk = sc + 17 + 1;
    if (!(f & 0x80))
        for (int i = 0; i < 16; ++i)
            blk[-17 + i] = top[i];
    if (!(f & 0x40))
        for (int i = 0; i < 16; ++i)
            blk[i * 17 - 1] = left[i * stride];
    if (!(f & 0x200) && topLeft)
        blk[-18] = *topLeft;
    auto cost = [&](int mode) {
        AvcPredIntra16x16P16(blk, 17, uint32_t(mode), mode == 2 ? (f & 0xC0) : 0, s);
        alignas(32) int16_t res[256];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                res[16 * y + x] = int16_t(uint16_t(src[y * stride + x] - blk[y * 17 + x]));
        return uint32_t(MpxSatdIntra16x16(res, 0));
    };
    const uint32_t V = (f & 0x80) ? kUnavailable : cost(0);
    const uint32_t H = (f & 0x40) ? kUnavailable : cost(1);
    const uint32_t D = cost(2);
    const uint32_t Q = (f & 0x2C0) ? kUnavailable : cost(3);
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

namespace {

// Chroma costs of one component (src, top at the component's samples).
uint32_t ChromaDcCost(const uint16_t* src, const uint16_t* top, const uint16_t* left, int stride, uint32_t type, int s)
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
    default: q[0] = q[1] = q[2] = q[3] = 1 << (7 + s); break;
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

uint32_t ChromaHorCost(const uint16_t* src, const uint16_t* left, int stride, int32_t bound)
{
    uint16_t l0[4], l1[4];
    for (int i = 0; i < 4; ++i) {
        l0[i] = left[i * stride];
        l1[i] = left[(4 + i) * stride];
    }
    return uint32_t(MpxSatdChroma8x4HorP16(src, l0, stride, bound) +
                    MpxSatdChroma8x4HorP16(src + 4 * stride, l1, stride, bound));
}

uint32_t ChromaPlaneCost(const uint16_t* src, const uint16_t* top, const uint16_t* left, uint16_t corner, int stride,
                         uint32_t soFar, uint32_t bound, int s)
{
    auto p = [&](int x) { return x < 0 ? int(corner) : int(top[2 * x]); };
    auto l = [&](int y) { return y < 0 ? int(corner) : int(left[y * stride]); };
    int H = 0, V = 0;
    for (int k = 1; k <= 4; ++k) {
        H += k * (p(3 + k) - p(3 - k));
        V += k * (l(3 + k) - l(3 - k));
    }
    const int a = 16 * (l(7) + p(7)), b = (17 * H + 16) >> 5, c = (17 * V + 16) >> 5;
    const int maxV = (1 << (8 + s)) - 1;
    uint16_t pred[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pred[8 * y + x] = uint16_t(std::clamp((a + b * (x - 3) + c * (y - 3) + 16) >> 5, 0, maxV));
    const uint32_t upper = uint32_t(MpxSatdChroma8x4P16(src, pred, stride, 8));
    if (soFar + upper >= bound)
        return upper;
    return upper + uint32_t(MpxSatdChroma8x4P16(src + 4 * stride, pred + 32, stride, 8));
}

} // namespace

uint32_t CAvcIntraModePredictor16bit::SearchChroma(const uint16_t* src, const uint16_t* top, const uint16_t* left,
                                                   const uint16_t* topLeft, int stride, uint32_t f, int s)
{
    uint32_t best = ChromaDcCost(src, top, left, stride, f & 7, s) + ChromaDcCost(src + 1, top + 1, left + 1, stride, f & 7, s);
    uint32_t word = (f & 7) << 21;
    if (!(f & 3)) {
        const uint32_t c1 = ChromaHorCost(src, left, stride, int32_t(best));
        if (c1 < best) {
            const uint32_t c2 = ChromaHorCost(src + 1, left + 1, stride, int32_t(best));
            if (c1 + c2 < best) {
                best = c1 + c2;
                word = 1;
            }
        }
    }
    if (!(f & 4)) {
        const uint32_t c = uint32_t(MpxSatdChroma8x4VerP16(src, top, stride) +
                                    MpxSatdChroma8x4VerP16(src + 4 * stride, top, stride) +
                                    MpxSatdChroma8x4VerP16(src + 1, top + 1, stride) +
                                    MpxSatdChroma8x4VerP16(src + 1 + 4 * stride, top + 1, stride));
        if (c < best) {
            best = c;
            word = 2;
        }
    }
    if (!(f & 15)) {
        const uint32_t c1 = ChromaPlaneCost(src, top, left, topLeft[0], stride, 0, best, s);
        if (c1 < best) {
            const uint32_t c2 = ChromaPlaneCost(src + 1, top + 1, left + 1, topLeft[1], stride, c1, best, s);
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
    // The neighbours in a scratch picture, then the picture's filter.
    Scratch sc;
    uint16_t* blk = sc.Block();
    const int PP = Scratch::kPitch;
    if (!(f & 0x80))
        for (int i = 0; i < 16; ++i)
            blk[-PP + i] = (i >= 8 && (f & 0x20)) ? top[7] : (i >= 8 && (f & 0x10)) ? top[trOffset - 8 + (i - 8)] : top[i];
    if (!(f & 0x40))
        for (int i = 0; i < 8; ++i)
            blk[i * PP - 1] = left[i * stride];
    if (!(f & 0x200) && topLeft)
        blk[-PP - 1] = *topLeft;
    const uint32_t kb = KernelBits(f);
    alignas(32) uint16_t topArr[17] = {}, leftArr[9] = {};
    uint16_t* T = topArr + 1;
    uint16_t* L = leftArr + 1;
    if (!(f & 0x80))
        AvcFilterIntra8x8TopP16(T, blk, PP, kb);
    if (!(f & 0x40))
        AvcFilterIntra8x8LeftP16(L, blk, PP, kb);
    T[-1] = L[-1];
    auto cost = [&](int m) -> uint32_t {
        alignas(32) uint16_t pred[64];
        switch (m) {
        case 0: return uint32_t(MpxSatd8x8P16(src, T, stride, 0));
        case 1: return uint32_t(MpxSatd8x8HorP16(src, L, stride));
        case 2: {
            int st = 0, sl = 0;
            for (int i = 0; i < 8; ++i) {
                st += T[i];
                sl += L[i];
            }
            const uint32_t fl = f & 0xC0;
            const int v = fl == 0 ? (st + sl + 8) >> 4 : fl == 0x80 ? (sl + 4) >> 3 : fl == 0x40 ? (st + 4) >> 3 : 1 << (7 + s);
            uint16_t row[8];
            std::fill(row, row + 8, uint16_t(v));
            return uint32_t(MpxSatd8x8P16(src, row, stride, 0));
        }
        case 3: AvcPredIntra8x8DiagDownLeftP16(pred, 8, T); break;
        case 4: AvcPredIntra8x8DiagDownRightP16(pred, 8, T, L); break;
        case 5: AvcPredIntra8x8VerticalRightP16(pred, 8, T, L); break;
        case 6: AvcPredIntra8x8HorizontalDownP16(pred, 8, T, L); break;
        case 7: AvcPredIntra8x8VerticalLeftP16(pred, 8, T); break;
        default: AvcPredIntra8x8HorizontalUpP16(pred, 8, L); break;
        }
        return uint32_t(MpxSatd8x8P16(src, pred, stride, 8));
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
