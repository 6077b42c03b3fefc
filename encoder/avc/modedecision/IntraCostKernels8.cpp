#include "IntraCostKernels8.h"

#include <algorithm>
#include <cstdlib>

#include "IntraCostKernelsP16.h"

namespace tvcore {

namespace {

// Sum of magnitudes of the unscaled 2-D 4-point Hadamard transform.
uint32_t Hadamard4x4Sum(const int* d)
{
    int t[16];
    for (int i = 0; i < 4; ++i) {
        const int* r = d + 4 * i;
        const int a = r[0] + r[1], b = r[2] + r[3], c = r[0] - r[1], e = r[2] - r[3];
        t[4 * i + 0] = a + b;
        t[4 * i + 1] = a - b;
        t[4 * i + 2] = c - e;
        t[4 * i + 3] = c + e;
    }
    uint32_t sum = 0;
    for (int j = 0; j < 4; ++j) {
        const int a = t[j] + t[4 + j], b = t[8 + j] + t[12 + j], c = t[j] - t[4 + j], e = t[8 + j] - t[12 + j];
        sum += uint32_t(std::abs(a + b) + std::abs(a - b) + std::abs(c - e) + std::abs(c + e));
    }
    return sum;
}

uint32_t Hadamard8x8Sum(const int* d)
{
    int t[64];
    for (int i = 0; i < 8; ++i) {
        int v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = d[8 * i + k];
        for (int h = 1; h < 8; h <<= 1)
            for (int k = 0; k < 8; k += 2 * h)
                for (int m = k; m < k + h; ++m) {
                    const int a = v[m], b = v[m + h];
                    v[m] = a + b;
                    v[m + h] = a - b;
                }
        for (int k = 0; k < 8; ++k)
            t[8 * i + k] = v[k];
    }
    uint32_t sum = 0;
    for (int j = 0; j < 8; ++j) {
        int v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = t[8 * k + j];
        for (int h = 1; h < 8; h <<= 1)
            for (int k = 0; k < 8; k += 2 * h)
                for (int m = k; m < k + h; ++m) {
                    const int a = v[m], b = v[m + h];
                    v[m] = a + b;
                    v[m + h] = a - b;
                }
        for (int k = 0; k < 8; ++k)
            sum += uint32_t(std::abs(v[k]));
    }
    return sum;
}

// 4x4 SATD of src against a prediction of any sample type.
template <typename T> uint32_t Satd4(const uint8_t* src, int stride, const T* pred, int predStride)
{
    int d[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            d[4 * y + x] = int(src[y * stride + x]) - int(pred[y * predStride + x]);
    return Hadamard4x4Sum(d) >> 1;
}

template <typename T> uint32_t Satd8(const uint8_t* src, int stride, const T* pred, int predStride)
{
    int d[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            d[8 * y + x] = int(src[y * stride + x]) - int(pred[y * predStride + x]);
    return (Hadamard8x8Sum(d) + 2) >> 2;
}

inline int Avg2(int a, int b) { return (a + b + 1) >> 1; }
inline int Avg3(int a, int b, int c) { return (a + 2 * b + c + 2) >> 2; }

// The 4x4 neighbours: t(i) = p[i,-1] for i = -1..7, l(j) = p[-1,j] for
// j = -1..3 (index -1 the corner).
struct Edge4 {
    int t[9], l[5];
    int T(int i) const { return t[i + 1]; }
    int L(int j) const { return l[j + 1]; }
};

void TopWithTopRight(Edge4& e, const uint8_t* top, uint32_t flags, int trOffset)
{
    for (int i = 0; i < 4; ++i)
        e.t[i + 1] = top[i];
    for (int i = 4; i < 8; ++i)
        e.t[i + 1] = (flags & 0x20) ? top[3] : (flags & 0x10) ? top[trOffset - 12 + (i - 4)] : top[i];
}

void Edges4(Edge4& e, const uint8_t* left, const uint8_t* top, int corner, int stride)
{
    e.t[0] = e.l[0] = corner;
    for (int i = 0; i < 4; ++i) {
        e.t[i + 1] = top[i];
        e.l[i + 1] = left[i * stride];
    }
}

template <typename F> uint32_t Cost4x4Of(const uint8_t* src, int stride, F predAt)
{
    alignas(32) uint8_t pred[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pred[4 * y + x] = uint8_t(predAt(x, y));
    return MpxSatd4x4(src, pred, stride, 4);
}

} // namespace

uint32_t MpxSatd4x4(const uint8_t* src, const uint8_t* pred, int srcStride, int predStride)
{
    return Satd4(src, srcStride, pred, predStride);
}

uint32_t MpxSatd4x4Hor(const uint8_t* src, const uint8_t* values, int srcStride)
{
    uint8_t pred[16];
    for (int y = 0; y < 4; ++y)
        std::fill(pred + 4 * y, pred + 4 * y + 4, values[y]);
    return Satd4(src, srcStride, pred, 4);
}

uint32_t MpxSatd8x8(const uint8_t* src, const uint8_t* pred, int srcStride, int predStride)
{
    return Satd8(src, srcStride, pred, predStride);
}

uint32_t MpxSatd8x8Hor(const uint8_t* src, const uint8_t* values, int srcStride)
{
    uint8_t pred[64];
    for (int y = 0; y < 8; ++y)
        std::fill(pred + 8 * y, pred + 8 * y + 8, values[y]);
    return Satd8(src, srcStride, pred, 8);
}

uint32_t MpxSatd8x4(const uint8_t* src, const uint8_t* pred, int srcStride, int predStride)
{
    return Satd4(src, srcStride, pred, predStride) + Satd4(src + 4, srcStride, pred + 4, predStride);
}

uint32_t MpxSatd8x4Ver(const uint8_t* src, const uint8_t* row, int srcStride)
{
    return MpxSatd8x4(src, row, srcStride, 0);
}

uint32_t MpxSatd8x4Hor(const uint8_t* src, const uint8_t* values, int srcStride, int32_t bound)
{
    const uint32_t left = MpxSatd4x4Hor(src, values, srcStride);
    if (int32_t(left) >= bound)
        return left;
    return left + MpxSatd4x4Hor(src + 4, values, srcStride);
}

// ---- Intra 4x4 ----

uint32_t MpxIntra4x4VerCost(const uint8_t* src, const uint8_t* top, int stride)
{
    return MpxSatd4x4(src, top, stride, 0);
}

uint32_t MpxIntra4x4HorCost(const uint8_t* src, const uint8_t* left, int stride)
{
    const uint8_t l[4] = {left[0], left[stride], left[2 * stride], left[3 * stride]};
    return MpxSatd4x4Hor(src, l, stride);
}

uint32_t MpxIntra4x4DcCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint32_t dcFlags, int stride,
                           int bd)
{
    int st = 0, sl = 0;
    if (!(dcFlags & 0x80))
        st = top[0] + top[1] + top[2] + top[3];
    if (!(dcFlags & 0x40))
        sl = left[0] + left[stride] + left[2 * stride] + left[3 * stride];
    int v;
    switch (dcFlags & 0xC0) {
    case 0: v = (st + sl + 4) >> 3; break;
    case 0x80: v = (sl + 2) >> 2; break;
    case 0x40: v = (st + 2) >> 2; break;
    default: v = 1 << (7 + bd); break;
    }
    const int row[4] = {v, v, v, v};
    return Satd4(src, stride, row, 0);
}

uint32_t MpxIntra4x4DdlCost(const uint8_t* src, const uint8_t* top, uint32_t flags, int trOffset, int stride, uint32_t)
{
    Edge4 e{};
    TopWithTopRight(e, top, flags, trOffset);
    return Cost4x4Of(src, stride, [&](int x, int y) {
        if (x == 3 && y == 3)
            return (e.T(6) + 3 * e.T(7) + 2) >> 2;
        return Avg3(e.T(x + y), e.T(x + y + 1), e.T(x + y + 2));
    });
}

uint32_t MpxIntra4x4DdrCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int stride,
                            uint32_t)
{
    Edge4 e{};
    Edges4(e, left, top, corner, stride);
    return Cost4x4Of(src, stride, [&](int x, int y) {
        if (x > y)
            return Avg3(e.T(x - y - 2), e.T(x - y - 1), e.T(x - y));
        if (x < y)
            return Avg3(e.L(y - x - 2), e.L(y - x - 1), e.L(y - x));
        return Avg3(e.T(0), e.T(-1), e.L(0));
    });
}

uint32_t MpxIntra4x4VrCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int stride,
                           uint32_t)
{
    Edge4 e{};
    Edges4(e, left, top, corner, stride);
    return Cost4x4Of(src, stride, [&](int x, int y) {
        const int z = 2 * x - y, i = x - (y >> 1);
        if (z >= 0 && !(z & 1))
            return Avg2(e.T(i - 1), e.T(i));
        if (z > 0)
            return Avg3(e.T(i - 2), e.T(i - 1), e.T(i));
        if (z == -1)
            return Avg3(e.L(0), e.L(-1), e.T(0));
        return Avg3(e.L(y - 1), e.L(y - 2), e.L(y - 3));
    });
}

uint32_t MpxIntra4x4HdCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int stride,
                           uint32_t)
{
    Edge4 e{};
    Edges4(e, left, top, corner, stride);
    return Cost4x4Of(src, stride, [&](int x, int y) {
        const int z = 2 * y - x, j = y - (x >> 1);
        if (z >= 0 && !(z & 1))
            return Avg2(e.L(j - 1), e.L(j));
        if (z > 0)
            return Avg3(e.L(j - 2), e.L(j - 1), e.L(j));
        if (z == -1)
            return Avg3(e.L(0), e.L(-1), e.T(0));
        return Avg3(e.T(x - 1), e.T(x - 2), e.T(x - 3));
    });
}

uint32_t MpxIntra4x4VlCost(const uint8_t* src, const uint8_t* top, uint32_t flags, int trOffset, int stride, uint32_t)
{
    Edge4 e{};
    TopWithTopRight(e, top, flags, trOffset);
    return Cost4x4Of(src, stride, [&](int x, int y) {
        const int i = x + (y >> 1);
        if (!(y & 1))
            return Avg2(e.T(i), e.T(i + 1));
        return Avg3(e.T(i), e.T(i + 1), e.T(i + 2));
    });
}

uint32_t MpxIntra4x4HuCost(const uint8_t* src, const uint8_t* left, int stride, uint32_t)
{
    Edge4 e{};
    for (int i = 0; i < 4; ++i)
        e.l[i + 1] = left[i * stride];
    return Cost4x4Of(src, stride, [&](int x, int y) {
        const int z = x + 2 * y, j = y + (x >> 1);
        if (z > 5)
            return e.L(3);
        if (z == 5)
            return (e.L(2) + 3 * e.L(3) + 2) >> 2;
        if (!(z & 1))
            return Avg2(e.L(j), e.L(j + 1));
        return Avg3(e.L(j), e.L(j + 1), e.L(j + 2));
    });
}

// ---- Intra 16x16 ----

namespace {

template <typename F> uint32_t Cost16x16Of(const uint8_t* src, int stride, F predAt)
{
    alignas(32) int16_t res[256];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            res[16 * y + x] = int16_t(int(src[y * stride + x]) - predAt(x, y));
    return uint32_t(MpxSatdIntra16x16(res, 0));
}

} // namespace

uint32_t MpxIntra16x16VerCost(const uint8_t* src, const uint8_t* top, int stride, uint32_t)
{
    return Cost16x16Of(src, stride, [&](int x, int) { return int(top[x]); });
}

uint32_t MpxIntra16x16HorCost(const uint8_t* src, const uint8_t* left, int stride, uint32_t)
{
    return Cost16x16Of(src, stride, [&](int, int y) { return int(left[y * stride]); });
}

uint32_t MpxIntra16x16DcCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, int stride,
                             uint32_t dcFlags, uint32_t, int bd)
{
    int st = 0, sl = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(dcFlags & 0x80))
            st += top[i];
        if (!(dcFlags & 0x40))
            sl += left[i * stride];
    }
    int v;
    switch (dcFlags & 0xC0) {
    case 0: v = (st + sl + 16) >> 5; break;
    case 0x80: v = (sl + 8) >> 4; break;
    case 0x40: v = (st + 8) >> 4; break;
    default: v = 1 << (7 + bd); break;
    }
    return Cost16x16Of(src, stride, [v](int, int) { return v; });
}

uint32_t MpxIntra16x16PlaneCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner,
                                int stride, uint32_t, int bd)
{
    auto t = [&](int x) { return x < 0 ? int(corner) : int(top[x]); };
    auto l = [&](int y) { return y < 0 ? int(corner) : int(left[y * stride]); };
    int H = 0, V = 0;
    for (int k = 0; k < 8; ++k) {
        H += (k + 1) * (t(8 + k) - t(6 - k));
        V += (k + 1) * (l(8 + k) - l(6 - k));
    }
    const int b = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6, a = 16 * (l(15) + t(15));
    const int maxV = (1 << (8 + bd)) - 1;
    return Cost16x16Of(src, stride, [&](int x, int y) {
        return std::clamp((a + b * (x - 7) + c * (y - 7) + 16) >> 5, 0, maxV);
    });
}

// ---- Intra 8x8 ----

void AvcIntra8x8FilterRefs(uint8_t* T, uint8_t* L, const uint8_t* top, const uint8_t* left, const uint8_t* topLeft,
                           int stride, int trOffset, uint32_t f)
{
    const bool hasTop = !(f & 0x80), hasLeft = !(f & 0x40), hasCorner = !(f & 0x200);
    if (hasTop) {
        int p[16];
        for (int x = 0; x < 8; ++x)
            p[x] = top[x];
        for (int k = 0; k < 8; ++k)
            p[8 + k] = (f & 0x20) ? p[7] : (f & 0x10) ? top[trOffset - 8 + k] : top[8 + k];
        T[0] = uint8_t(hasCorner ? Avg3(*topLeft, p[0], p[1]) : (3 * p[0] + p[1] + 2) >> 2);
        for (int x = 1; x < 15; ++x)
            T[x] = uint8_t(Avg3(p[x - 1], p[x], p[x + 1]));
        T[15] = uint8_t((p[14] + 3 * p[15] + 2) >> 2);
    }
    if (hasLeft) {
        int p[8];
        for (int y = 0; y < 8; ++y)
            p[y] = left[y * stride];
        L[0] = uint8_t(hasCorner ? Avg3(*topLeft, p[0], p[1]) : (3 * p[0] + p[1] + 2) >> 2);
        for (int y = 1; y < 7; ++y)
            L[y] = uint8_t(Avg3(p[y - 1], p[y], p[y + 1]));
        L[7] = uint8_t((p[6] + 3 * p[7] + 2) >> 2);
    }
    if (hasCorner && (hasTop || hasLeft)) {
        const int m = *topLeft;
        int v;
        if (hasTop && hasLeft)
            v = Avg3(top[0], m, left[0]);
        else if (hasTop)
            v = (3 * m + top[0] + 2) >> 2;
        else
            v = (3 * m + left[0] + 2) >> 2;
        T[-1] = L[-1] = uint8_t(v);
    }
}

namespace {

template <typename F> uint32_t Cost8x8Of(const uint8_t* src, int stride, F predAt)
{
    alignas(32) uint8_t pred[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pred[8 * y + x] = uint8_t(predAt(x, y));
    return MpxSatd8x8(src, pred, stride, 8);
}

// p'[x,-1] for x = -1..15 and p'[-1,y] for y = -1..7.
inline int Tp(const uint8_t* T, int x) { return T[x]; }
inline int Lp(const uint8_t* L, int y) { return L[y]; }

uint32_t Cost8x8Ver(const uint8_t* src, const uint8_t* T, const uint8_t*, int stride, uint32_t, int)
{
    return MpxSatd8x8(src, T, stride, 0);
}

uint32_t Cost8x8Hor(const uint8_t* src, const uint8_t*, const uint8_t* L, int stride, uint32_t, int)
{
    return MpxSatd8x8Hor(src, L, stride);
}

uint32_t Cost8x8Dc(const uint8_t* src, const uint8_t* T, const uint8_t* L, int stride, uint32_t f, int bd)
{
    int st = 0, sl = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(f & 0x80))
            st += T[i];
        if (!(f & 0x40))
            sl += L[i];
    }
    int v;
    switch (f & 0xC0) {
    case 0: v = (st + sl + 8) >> 4; break;
    case 0x80: v = (sl + 4) >> 3; break;
    case 0x40: v = (st + 4) >> 3; break;
    default: v = 1 << (7 + bd); break;
    }
    const int row[8] = {v, v, v, v, v, v, v, v};
    return Satd8(src, stride, row, 0);
}

uint32_t Cost8x8Ddl(const uint8_t* src, const uint8_t* T, const uint8_t*, int stride, uint32_t, int)
{
    return Cost8x8Of(src, stride, [&](int x, int y) {
        if (x == 7 && y == 7)
            return (Tp(T, 14) + 3 * Tp(T, 15) + 2) >> 2;
        return Avg3(Tp(T, x + y), Tp(T, x + y + 1), Tp(T, x + y + 2));
    });
}

uint32_t Cost8x8Ddr(const uint8_t* src, const uint8_t* T, const uint8_t* L, int stride, uint32_t, int)
{
    return Cost8x8Of(src, stride, [&](int x, int y) {
        if (x > y)
            return Avg3(Tp(T, x - y - 2), Tp(T, x - y - 1), Tp(T, x - y));
        if (x < y)
            return Avg3(Lp(L, y - x - 2), Lp(L, y - x - 1), Lp(L, y - x));
        return Avg3(Tp(T, 0), Tp(T, -1), Lp(L, 0));
    });
}

uint32_t Cost8x8Vr(const uint8_t* src, const uint8_t* T, const uint8_t* L, int stride, uint32_t, int)
{
    return Cost8x8Of(src, stride, [&](int x, int y) {
        const int z = 2 * x - y, i = x - (y >> 1);
        if (z >= 0 && !(z & 1))
            return Avg2(Tp(T, i - 1), Tp(T, i));
        if (z > 0)
            return Avg3(Tp(T, i - 2), Tp(T, i - 1), Tp(T, i));
        if (z == -1)
            return Avg3(Lp(L, 0), Lp(L, -1), Tp(T, 0));
        return Avg3(Lp(L, y - 2 * x - 1), Lp(L, y - 2 * x - 2), Lp(L, y - 2 * x - 3));
    });
}

uint32_t Cost8x8Hd(const uint8_t* src, const uint8_t* T, const uint8_t* L, int stride, uint32_t, int)
{
    return Cost8x8Of(src, stride, [&](int x, int y) {
        const int z = 2 * y - x, j = y - (x >> 1);
        if (z >= 0 && !(z & 1))
            return Avg2(Lp(L, j - 1), Lp(L, j));
        if (z > 0)
            return Avg3(Lp(L, j - 2), Lp(L, j - 1), Lp(L, j));
        if (z == -1)
            return Avg3(Lp(L, 0), Lp(L, -1), Tp(T, 0));
        return Avg3(Tp(T, x - 2 * y - 1), Tp(T, x - 2 * y - 2), Tp(T, x - 2 * y - 3));
    });
}

uint32_t Cost8x8Vl(const uint8_t* src, const uint8_t* T, const uint8_t*, int stride, uint32_t, int)
{
    return Cost8x8Of(src, stride, [&](int x, int y) {
        const int i = x + (y >> 1);
        if (!(y & 1))
            return Avg2(Tp(T, i), Tp(T, i + 1));
        return Avg3(Tp(T, i), Tp(T, i + 1), Tp(T, i + 2));
    });
}

uint32_t Cost8x8Hu(const uint8_t* src, const uint8_t*, const uint8_t* L, int stride, uint32_t, int)
{
    return Cost8x8Of(src, stride, [&](int x, int y) {
        const int z = x + 2 * y, j = y + (x >> 1);
        if (z > 13)
            return Lp(L, 7);
        if (z == 13)
            return (Lp(L, 6) + 3 * Lp(L, 7) + 2) >> 2;
        if (!(z & 1))
            return Avg2(Lp(L, j), Lp(L, j + 1));
        return Avg3(Lp(L, j), Lp(L, j + 1), Lp(L, j + 2));
    });
}

} // namespace

const AvcIntra8x8ModeCostFn AvcIntra8x8ModeCost[9] = {Cost8x8Ver, Cost8x8Hor, Cost8x8Dc, Cost8x8Ddl, Cost8x8Ddr,
                                                      Cost8x8Vr,  Cost8x8Hd,  Cost8x8Vl, Cost8x8Hu};

// ---- Chroma ----

uint32_t AvcChromaModeCostDc(const uint8_t* src, const uint8_t* left, const uint8_t* top, int pitch, uint32_t v,
                             int bd)
{
    auto T = [&](int a) { return top[a] + top[a + 1] + top[a + 2] + top[a + 3]; };
    auto L = [&](int a) { return left[a * pitch] + left[(a + 1) * pitch] + left[(a + 2) * pitch] + left[(a + 3) * pitch]; };
    int q[4];
    switch (v) {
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
    const int up[8] = {q[0], q[0], q[0], q[0], q[1], q[1], q[1], q[1]};
    const int low[8] = {q[2], q[2], q[2], q[2], q[3], q[3], q[3], q[3]};
    const uint8_t* s4 = src + 4 * pitch;
    return Satd4(src, pitch, up, 0) + Satd4(src + 4, pitch, up + 4, 0) + Satd4(s4, pitch, low, 0) +
           Satd4(s4 + 4, pitch, low + 4, 0);
}

uint32_t AvcChromaModeCostHor(const uint8_t* src, const uint8_t* left, int pitch, int32_t bound)
{
    const uint8_t l0[4] = {left[0], left[pitch], left[2 * pitch], left[3 * pitch]};
    const uint8_t l1[4] = {left[4 * pitch], left[5 * pitch], left[6 * pitch], left[7 * pitch]};
    return MpxSatd8x4Hor(src, l0, pitch, bound) + MpxSatd8x4Hor(src + 4 * pitch, l1, pitch, bound);
}

uint32_t AvcChromaModeCostVer(const uint8_t* src, const uint8_t* top, int pitch)
{
    return MpxSatd8x4Ver(src, top, pitch) + MpxSatd8x4Ver(src + 4 * pitch, top, pitch);
}

uint32_t AvcChromaModeCostPlane(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int pitch,
                                uint32_t soFar, uint32_t bound, int bd)
{
    auto t = [&](int x) { return x < 0 ? int(corner) : int(top[x]); };
    auto l = [&](int y) { return y < 0 ? int(corner) : int(left[y * pitch]); };
    int H = 0, V = 0;
    for (int k = 1; k <= 4; ++k) {
        H += k * (t(3 + k) - t(3 - k));
        V += k * (l(3 + k) - l(3 - k));
    }
    const int a = 16 * (l(7) + t(7)), b = (17 * H + 16) >> 5, c = (17 * V + 16) >> 5;
    const int maxV = (1 << (8 + bd)) - 1;
    auto half = [&](int y0) {
        int pred[32];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                pred[8 * y + x] = std::clamp((a + b * (x - 3) + c * (y0 + y - 3) + 16) >> 5, 0, maxV);
        const uint8_t* s = src + y0 * pitch;
        return Satd4(s, pitch, pred, 8) + Satd4(s + 4, pitch, pred + 4, 8);
    };
    const uint32_t upper = half(0);
    if (soFar + upper >= bound)
        return upper;
    return upper + half(4);
}

} // namespace tvcore
