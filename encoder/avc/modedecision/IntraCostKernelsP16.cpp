#include "IntraCostKernelsP16.h"

#include <cstdlib>

namespace tvcore {

namespace {

void Hadamard4(int32_t* v, int step)
{
    const int32_t a = v[0] + v[step], b = v[0] - v[step], c = v[2 * step] + v[3 * step], d = v[2 * step] - v[3 * step];
    v[0] = a + c;
    v[step] = b + d;
    v[2 * step] = a - c;
    v[3 * step] = b - d;
}

int32_t SumAbs4x4(int32_t* d)
{
    for (int r = 0; r < 4; ++r)
        Hadamard4(d + 4 * r, 1);
    for (int c = 0; c < 4; ++c)
        Hadamard4(d + c, 4);
    int32_t s = 0;
    for (int i = 0; i < 16; ++i)
        s += std::abs(d[i]);
    return s;
}

void Hadamard8(int32_t* v, int step)
{
    for (int half = 4; half >= 1; half >>= 1)
        for (int i = 0; i < 8; ++i)
            if (!(i & half)) {
                const int32_t a = v[i * step], b = v[(i + half) * step];
                v[i * step] = a + b;
                v[(i + half) * step] = a - b;
            }
}

inline int32_t Diff(uint16_t a, uint16_t b) { return int32_t(int16_t(uint16_t(a - b))); }

} // namespace

int32_t MpxSatd4x4P16(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride)
{
    int32_t d[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d[4 * r + c] = Diff(src[r * srcStride + c], pred[r * predStride + c]);
    return SumAbs4x4(d) >> 1;
}

int32_t MpxSatd4x4HorP16(const uint16_t* src, const uint16_t* left, int srcStride)
{
    int32_t d[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d[4 * r + c] = Diff(src[r * srcStride + c], left[r]);
    return SumAbs4x4(d) >> 1;
}

int32_t MpxSatd8x8P16(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride)
{
    int32_t d[64];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            d[8 * r + c] = Diff(src[r * srcStride + c], pred[r * predStride + c]);
    for (int r = 0; r < 8; ++r)
        Hadamard8(d + 8 * r, 1);
    for (int c = 0; c < 8; ++c)
        Hadamard8(d + c, 8);
    int32_t s = 0;
    for (int32_t v : d)
        s += std::abs(v);
    return (s + 2) >> 2;
}

int32_t MpxSatd8x8HorP16(const uint16_t* src, const uint16_t* left, int srcStride)
{
    uint16_t pred[64];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            pred[8 * r + c] = left[r];
    return MpxSatd8x8P16(src, pred, srcStride, 8);
}

namespace {
int32_t ChromaHalf(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride, int half)
{
    int32_t d[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d[4 * r + c] = Diff(src[r * srcStride + 2 * (4 * half + c)], pred[r * predStride + 4 * half + c]);
    return SumAbs4x4(d) >> 1;
}
} // namespace

int32_t MpxSatdChroma8x4P16(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride)
{
    return ChromaHalf(src, pred, srcStride, predStride, 0) + ChromaHalf(src, pred, srcStride, predStride, 1);
}

int32_t MpxSatdChroma8x4VerP16(const uint16_t* src, const uint16_t* top, int srcStride)
{
    uint16_t row[8];
    for (int c = 0; c < 8; ++c)
        row[c] = top[2 * c];
    return MpxSatdChroma8x4P16(src, row, srcStride, 0);
}

int32_t MpxSatdChroma8x4HorP16(const uint16_t* src, const uint16_t* left, int srcStride, int32_t bound)
{
    uint16_t pred[32];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            pred[8 * r + c] = left[r];
    const int32_t l = ChromaHalf(src, pred, srcStride, 8, 0);
    if (l >= bound)
        return l;
    return l + ChromaHalf(src, pred, srcStride, 8, 1);
}

int32_t MpxSatdIntra16x16(const int16_t* e, int32_t)
{
    int32_t ac = 0, g[16];
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            int32_t d[16];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    d[4 * r + c] = e[(4 * by + r) * 16 + 4 * bx + c];
            int32_t dc = 0;
            for (int32_t v : d)
                dc += v;
            ac += SumAbs4x4(d) - std::abs(d[0]);
            g[4 * by + bx] = dc >> 2;
        }
    const int32_t dcCost = SumAbs4x4(g);
    return (ac + dcCost) >> 1;
}

} // namespace tvcore
