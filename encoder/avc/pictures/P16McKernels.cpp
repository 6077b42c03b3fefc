#include "P16McKernels.h"

namespace tvcore {

namespace {

inline int Clip1(int v, uint32_t depth)
{
    const int maxV = (1 << depth) - 1;
    return v < 0 ? 0 : v > maxV ? maxV : v;
}

// Unclipped 6-tap sums along a row (b1) or a column (h1) at sample p.
inline int Tap6(const uint16_t* p, int step)
{
    return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

inline int HalfH(const uint16_t* p, int, uint32_t d) { return Clip1((Tap6(p, 1) + 16) >> 5, d); }
inline int HalfV(const uint16_t* p, int pitch, uint32_t d) { return Clip1((Tap6(p, pitch) + 16) >> 5, d); }
inline int Centre(const uint16_t* p, int pitch, uint32_t d)
{
    int rows[6];
    for (int k = -2; k <= 3; ++k)
        rows[k + 2] = Tap6(p + k * pitch, 1);
    const int j1 = rows[0] - 5 * rows[1] + 20 * rows[2] + 20 * rows[3] - 5 * rows[4] + rows[5];
    return Clip1((j1 + 512) >> 10, d);
}
inline int Mean(int a, int b) { return (a + b + 1) >> 1; }

template <int FX, int FY, bool AVG>
void LumaKernel(uint16_t* dst, const uint16_t* src, int pitch, uint32_t depth)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int v = AvcLumaMcSampleP16(src + y * pitch + x, pitch, FX, FY, depth);
            uint16_t& o = dst[y * pitch + x];
            o = uint16_t(AVG ? Mean(o, v) : v);
        }
}

template <bool AVG, int I>
constexpr AvcLumaMcKernel KernelAt()
{
    return &LumaKernel<(I >> 2) & 3, I & 3, AVG>;
}

AvcLumaMcKernelTable MakeTable()
{
    AvcLumaMcKernelTable t{};
    const AvcLumaMcKernel put[16] = {KernelAt<false, 0>(),  KernelAt<false, 1>(),  KernelAt<false, 2>(),
                                     KernelAt<false, 3>(),  KernelAt<false, 4>(),  KernelAt<false, 5>(),
                                     KernelAt<false, 6>(),  KernelAt<false, 7>(),  KernelAt<false, 8>(),
                                     KernelAt<false, 9>(),  KernelAt<false, 10>(), KernelAt<false, 11>(),
                                     KernelAt<false, 12>(), KernelAt<false, 13>(), KernelAt<false, 14>(),
                                     KernelAt<false, 15>()};
    const AvcLumaMcKernel avg[16] = {KernelAt<true, 0>(),  KernelAt<true, 1>(),  KernelAt<true, 2>(),
                                     KernelAt<true, 3>(),  KernelAt<true, 4>(),  KernelAt<true, 5>(),
                                     KernelAt<true, 6>(),  KernelAt<true, 7>(),  KernelAt<true, 8>(),
                                     KernelAt<true, 9>(),  KernelAt<true, 10>(), KernelAt<true, 11>(),
                                     KernelAt<true, 12>(), KernelAt<true, 13>(), KernelAt<true, 14>(),
                                     KernelAt<true, 15>()};
    for (int i = 0; i < 16; ++i) {
        t.entry[i] = put[i];
        t.entry[16 + i] = avg[i];
    }
    return t;
}

template <int W, int H, bool AVG>
void ChromaOne(uint16_t* dst, const uint16_t* ref, int pitch, int xf, int yf)
{
    const int w00 = (8 - xf) * (8 - yf), w10 = xf * (8 - yf), w01 = (8 - xf) * yf, w11 = xf * yf;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint16_t* r = ref + y * pitch + 2 * x;
            const int v = (w00 * r[0] + w10 * r[2] + w01 * r[pitch] + w11 * r[pitch + 2] + 32) >> 6;
            uint16_t& o = dst[y * pitch + 2 * x];
            o = uint16_t(AVG ? Mean(o, v) : v);
        }
}

} // namespace

uint16_t AvcLumaMcSampleP16(const uint16_t* G, int pitch, int fx, int fy, uint32_t d)
{
    switch (4 * fx + fy) {
    case 0: return G[0];
    case 1: return uint16_t(Mean(G[0], HalfV(G, pitch, d)));                              // d
    case 2: return uint16_t(HalfV(G, pitch, d));                                          // h
    case 3: return uint16_t(Mean(G[pitch], HalfV(G, pitch, d)));                          // n
    case 4: return uint16_t(Mean(G[0], HalfH(G, pitch, d)));                              // a
    case 5: return uint16_t(Mean(HalfH(G, pitch, d), HalfV(G, pitch, d)));                // e
    case 6: return uint16_t(Mean(HalfV(G, pitch, d), Centre(G, pitch, d)));               // i
    case 7: return uint16_t(Mean(HalfV(G, pitch, d), HalfH(G + pitch, pitch, d)));        // p
    case 8: return uint16_t(HalfH(G, pitch, d));                                          // b
    case 9: return uint16_t(Mean(HalfH(G, pitch, d), Centre(G, pitch, d)));               // f
    case 10: return uint16_t(Centre(G, pitch, d));                                        // j
    case 11: return uint16_t(Mean(Centre(G, pitch, d), HalfH(G + pitch, pitch, d)));      // q
    case 12: return uint16_t(Mean(G[1], HalfH(G, pitch, d)));                             // c
    case 13: return uint16_t(Mean(HalfH(G, pitch, d), HalfV(G + 1, pitch, d)));           // g
    case 14: return uint16_t(Mean(Centre(G, pitch, d), HalfV(G + 1, pitch, d)));          // k
    default: return uint16_t(Mean(HalfV(G + 1, pitch, d), HalfH(G + pitch, pitch, d)));  // r
    }
}

const AvcLumaMcKernelTable& AvcLumaMcPlainTable()
{
    static const AvcLumaMcKernelTable table = MakeTable();
    return table;
}

void AvcChromaMc2x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y) { ChromaOne<2, 2, false>(d, r, p, x, y); }
void AvcChromaMc4x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y) { ChromaOne<4, 2, false>(d, r, p, x, y); }
void AvcChromaMc8x4P16(uint16_t* d, const uint16_t* r, int p, int x, int y) { ChromaOne<8, 4, false>(d, r, p, x, y); }
void AvcChromaMcAvg2x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y) { ChromaOne<2, 2, true>(d, r, p, x, y); }
void AvcChromaMcAvg4x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y) { ChromaOne<4, 2, true>(d, r, p, x, y); }
void AvcChromaMcAvg8x4P16(uint16_t* d, const uint16_t* r, int p, int x, int y) { ChromaOne<8, 4, true>(d, r, p, x, y); }

void AvcChromaMcPair2x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y)
{
    AvcChromaMc2x2P16(d, r, p, x, y);
    AvcChromaMc2x2P16(d + 1, r + 1, p, x, y);
}
void AvcChromaMcPair4x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y)
{
    AvcChromaMc4x2P16(d, r, p, x, y);
    AvcChromaMc4x2P16(d + 1, r + 1, p, x, y);
}
void AvcChromaMcPair8x4P16(uint16_t* d, const uint16_t* r, int p, int x, int y)
{
    AvcChromaMc8x4P16(d, r, p, x, y);
    AvcChromaMc8x4P16(d + 1, r + 1, p, x, y);
}
void AvcChromaMcAvgPair2x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y)
{
    AvcChromaMcAvg2x2P16(d, r, p, x, y);
    AvcChromaMcAvg2x2P16(d + 1, r + 1, p, x, y);
}
void AvcChromaMcAvgPair4x2P16(uint16_t* d, const uint16_t* r, int p, int x, int y)
{
    AvcChromaMcAvg4x2P16(d, r, p, x, y);
    AvcChromaMcAvg4x2P16(d + 1, r + 1, p, x, y);
}
void AvcChromaMcAvgPair8x4P16(uint16_t* d, const uint16_t* r, int p, int x, int y)
{
    AvcChromaMcAvg8x4P16(d, r, p, x, y);
    AvcChromaMcAvg8x4P16(d + 1, r + 1, p, x, y);
}

} // namespace tvcore
