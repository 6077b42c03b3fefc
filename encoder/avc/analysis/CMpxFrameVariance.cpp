#include "CMpxFrameVariance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace tvcore {

namespace {
int GridOf(int size) { return size == 16 ? 1 : 0; }
} // namespace

bool CMpxFrameVariance_C::AllocateClassMaps(int w, int h)
{
    for (int k = 0; k < 2; ++k) {
        const int s = 8 << k;
        blocksW[k] = w > 0 ? (w + s - 1) / s : 0;
        blocksH[k] = h > 0 ? (h + s - 1) / s : 0;
        blocksStride[k] = blocksW[k];
    }
    const std::size_t n0 = std::size_t(blocksStride[0]) * std::size_t(blocksH[0]);
    const std::size_t n1 = std::size_t(blocksStride[1]) * std::size_t(blocksH[1]);
    try {
        ownedClassMaps_.assign(6 * (n0 + n1), 0);
    } catch (const std::bad_alloc&) {
        ownedClassMaps_.clear();
        for (auto& m : classMap)
            m = nullptr;
        blocksW[0] = blocksW[1] = blocksH[0] = blocksH[1] = 0;
        return false;
    }
    int32_t* at = ownedClassMaps_.data();
    for (int m = 0; m < 12; ++m) {
        classMap[m] = at;
        at += (m & 1) ? n1 : n0;
    }
    return true;
}

int CMpxFrameVariance_C::BlockInGrid(int size, int x, int y) const
{
    const int k = GridOf(size);
    return x + size <= blocksW[k] * size && y + size <= blocksH[k] * size ? 1 : 0;
}

void CMpxFrameVariance_C::SetBlockClasses(int size, int x, int y, int32_t activity, int32_t cost, int useCost)
{
    const int k = GridOf(size);
    if (!BlockInGrid(size, x, y))
        return;
    if (!useCost)
        cost = 0;
    int32_t offsetI = 0, offsetP = 0, classP = 192;
    if (!(useCost && cost >= 5000) && activity > 50 && activity < 9000) {
        classP = activity < 2500 ? 192 : 127;
        if (cost < 1500 && activity < 1500) {
            offsetI = 5;
            offsetP = 3;
        } else {
            offsetI = 3;
            offsetP = 1;
        }
    }
    const std::size_t e = std::size_t(x >> (k + 3)) + std::size_t(y >> (k + 3)) * std::size_t(blocksStride[k]);
    const int32_t values[6] = {offsetI, offsetP, 96, classP, 192, 160};
    for (int p = 0; p < 6; ++p)
        classMap[2 * p + k][e] = values[p];
}

int32_t CMpxFrameVariance_C::ReadClass(ClassPair pair, int x, int y, int size) const
{
    int k = GridOf(size);
    if (!BlockInGrid(size, x, y) && k == 1)
        k = 0;
    const std::size_t e = std::size_t(x >> (k + 3)) + std::size_t(y >> (k + 3)) * std::size_t(blocksStride[k]);
    const int32_t* map = classMap[2 * pair + k];
    // Outside both grids (or before the maps exist) the block has no class.
    return map && e < std::size_t(blocksStride[k]) * std::size_t(blocksH[k]) ? map[e] : 0;
}

int32_t CMpxFrameVariance_C::BlockClass(int x, int y, int size, int forI, int forP) const
{
    if (forI)
        return ReadClass(kBlockClassI, x, y, size);
    return forP ? ReadClass(kBlockClassP, x, y, size) : 0;
}

int32_t CMpxFrameVariance_C::BlockClass2(int x, int y, int size, int forI, int forP) const
{
    if (forI)
        return ReadClass(kBlockClass2I, x, y, size);
    return forP ? ReadClass(kBlockClass2P, x, y, size) : 0;
}

int32_t CMpxFrameVariance_C::ClassQpOffset(int x, int y, int size, int forI, int forP) const
{
    if (forI)
        return -ReadClass(kOffsetClassI, x, y, size);
    return forP ? -ReadClass(kOffsetClassP, x, y, size) : 0;
}


namespace {

int64_t Round32(int64_t v) { return (v + 31) & ~int64_t(31); }

struct Grids {
    int32_t w[4], h[4];
    int64_t size[4], flagSize;
};

Grids MakeGrids(int32_t W, int32_t H, int32_t heightShift)
{
    Grids g;
    for (int k = 0; k < 4; ++k) {
        const int l = k + 3, n = 1 << l;
        g.w[k] = (W + n - 1) >> l;
        g.h[k] = ((H >> heightShift) + n - 1) >> l;
        g.size[k] = Round32(int64_t(g.w[k]) * g.h[k] * 4);
    }
    g.flagSize = Round32(int64_t((W + 15) >> 4) * ((H + 31) >> 5));
    return g;
}

// Colour classes: Y low, Y high, Cb low, Cb high, Cr low, Cr high (bounds included).
constexpr int kClassRanges[3][6] = {
    {60, 255, 101, 125, 140, 154},
    {60, 255, 60, 130, 170, 255},
    {100, 250, 125, 134, 127, 133},
};

} // namespace

CMpxFrameVariance_C::CMpxFrameVariance_C()
{
    static constexpr int kTwelfths[12] = {11, 9, 7, 5, 3, 1, -1, -3, -5, -7, -9, -11};
    for (int i = 0; i < 12; ++i)
        qpStepThresholds[i] = std::pow(2.0, kTwelfths[i] / 12.0);
    qpStepThresholdExtra = std::pow(2.0, 8.0 / 12.0);
}

int64_t CMpxFrameVariance_C::GetBufferSize(int32_t W, int32_t H, int32_t withExtended, int32_t withFlagMap,
                                           int32_t heightShift)
{
    const Grids g = MakeGrids(W, H, heightShift);
    int64_t total = 12 * g.size[0] + 8 * g.size[1] + 2 * g.size[2] + 2 * g.size[3];
    if (withExtended)
        total += g.size[0] + g.size[1] + g.size[2] + g.size[3];
    if (withFlagMap)
        total += g.flagSize;
    return total;
}

CMpxFrameVariance_C* CMpxFrameVariance_C::Bind(void* memory, uint32_t format, const MpxAnalysisPlanes& picture,
                                               int32_t withExtended, int32_t withFlagMap, int32_t shift)
{
    heightShift = shift;
    sampleFormat = format;
    extendedStats = withExtended;
    const Grids g = MakeGrids(picture.width, picture.height, shift);
    for (int k = 0; k < 4; ++k) {
        blocksW[k] = g.w[k];
        blocksH[k] = g.h[k];
        blocksStride[k] = g.w[k];
    }
    uint8_t* at = static_cast<uint8_t*>(memory);
    auto take = [&at](int64_t bytes) {
        uint8_t* p = at;
        at += bytes;
        return p;
    };
    for (int k = 0; k < 4; ++k)
        varMap[k] = reinterpret_cast<int32_t*>(take(g.size[k]));
    for (int k = 0; k < 4; ++k)
        meanMap[k] = reinterpret_cast<int32_t*>(take(g.size[k]));
    for (int k = 0; k < 4; ++k)
        extMap[k] = withExtended ? reinterpret_cast<int32_t*>(take(g.size[k])) : nullptr;
    chromaHitMap = reinterpret_cast<int32_t*>(take(g.size[0]));
    for (int c = 0; c < 3; ++c)
        colourCountMap[c] = reinterpret_cast<int32_t*>(take(g.size[0]));
    blockFlagMap = withFlagMap ? take(g.flagSize) : nullptr;
    for (int m = 0; m < 12; ++m)
        classMap[m] = reinterpret_cast<int32_t*>(take(g.size[m & 1]));
    ownedClassMaps_.clear();
    return this;
}

template <typename T>
void CMpxFrameVariance_C::BlockStats(const MpxAnalysisPlanes& p, int row, int col, int rows, int cols,
                                     int32_t& var, int32_t& mean) const
{
    const T* plane = static_cast<const T*>(p.luma);
    uint64_t s = 0, ss = 0;
    for (int y = 0; y < rows; ++y) {
        const T* line = plane + std::ptrdiff_t(row + y) * p.lumaPitch + col;
        for (int x = 0; x < cols; ++x) {
            s += line[x];
            ss += uint64_t(line[x]) * line[x];
        }
    }
    const uint64_t n = uint64_t(rows) * uint64_t(cols);
    var = int32_t(ss / n - (s * s) / (n * n));
    mean = int32_t(s / n);
}

template <typename T>
void CMpxFrameVariance_C::VarianceLevels(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int lastLevel)
{
    const int W = p.width, H = p.height, b = std::min<int>(endRow, H);
    // 8x8: whole blocks, reading padding at the right and bottom edges.
    for (int r = startRow; r < b; r += 8)
        for (int bx = 0; bx < blocksW[0]; ++bx) {
            const std::size_t e = std::size_t(r >> 3) * blocksStride[0] + bx;
            BlockStats<T>(p, r, bx * 8, 8, 8, varMap[0][e], meanMap[0][e]);
        }
    for (int k = 1; k <= lastLevel; ++k) {
        const int l = k + 3, n = 1 << l;
        const int G = (startRow + n - 1) & ~(n - 1);
        const bool last = b == H;
        const int Hf = last ? H & ~(n - 1) : (b + n - 1) & ~(n - 1);
        const int Wf = W & ~(n - 1), d = W - Wf;
        auto put = [&](int r, int c, int rows, int cols) {
            const std::size_t e = std::size_t(r >> l) * blocksStride[k] + (c >> l);
            BlockStats<T>(p, r, c, rows, cols, varMap[k][e], meanMap[k][e]);
        };
        for (int r = G; r < Hf; r += n) {
            for (int c = 0; c < Wf; c += n)
                put(r, c, n, n);
            if (d)
                put(r, Wf, n, d);
        }
        if (last && H != Hf) {
            const int h = H - Hf;
            for (int c = 0; c < Wf; c += n)
                put(Hf, c, h, n);
            if (d)
                put(Hf, Wf, h, d);
        }
    }
}

int32_t CMpxFrameVariance_C::CalcVarianceMaps8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                               int32_t withLevels, int32_t maxSize)
{
    int last = 0;
    if (withLevels)
        while (last < 3 && (16 << last) <= maxSize)
            ++last;
    VarianceLevels<uint8_t>(p, startRow, endRow, last);
    return 0;
}

int32_t CMpxFrameVariance_C::CalcVarianceMaps(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                              int32_t withLevels, int32_t /*maxSize*/)
{
    if (sampleFormat == kFormat16Interleaved)
        VarianceLevels<uint16_t>(p, startRow, endRow, withLevels ? 3 : 0);
    else
        VarianceLevels<uint8_t>(p, startRow, endRow, withLevels ? 3 : 0);
    return 0;
}

// cls -1: the chroma window into map; 0..2: that class into map; 3: all
// three classes into the colour maps.
template <typename T>
void CMpxFrameVariance_C::CountMacroblocks(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                           int32_t* map, int bitShift, int cls)
{
    if (p.chromaFormat != 1 && p.chromaFormat != 2)
        return;
    const bool interleaved = sizeof(T) == 2;
    const int step = interleaved ? 2 : 1;
    const int cw = p.width >> 1, ch = p.height >> 1;
    const int s = startRow >> 1, e = std::min(endRow >> 1, ch);
    const T* Y = static_cast<const T*>(p.luma);
    const T* Cb = static_cast<const T*>(p.cb);
    const T* Cr = static_cast<const T*>(p.cr);
    const int rowsPerMb = p.chromaFormat == 1 ? 8 : 16;
    const int lo[2] = {100 << bitShift, 132 << bitShift}, hi[2] = {130 << bitShift, 163 << bitShift};
    for (int my = s / 8; 8 * my < e; ++my)
        for (int mx = 0; mx < (cw + 7) / 8; ++mx) {
            int count[3] = {0, 0, 0};
            for (int i = 0; i < 8; ++i) {
                const std::ptrdiff_t crow = std::ptrdiff_t(rowsPerMb * my + i) * p.chromaPitch;
                const T* yl = Y + std::ptrdiff_t(16 * my + 2 * i) * p.lumaPitch;
                for (int x = 8 * mx; x < 8 * mx + 8; ++x) {
                    const int cb = Cb[crow + step * x], cr = Cr[crow + step * x];
                    if (cls < 0) {
                        count[0] += cb > lo[0] && cb < hi[0] && cr > lo[1] && cr < hi[1];
                        continue;
                    }
                    const int y = yl[2 * x];
                    for (int c = 0; c < 3; ++c) {
                        if (cls != 3 && c != cls)
                            continue;
                        const int* r = kClassRanges[c];
                        count[c] += y >= (r[0] << bitShift) && y <= (r[1] << bitShift) && cb >= (r[2] << bitShift) &&
                                    cb <= (r[3] << bitShift) && cr >= (r[4] << bitShift) && cr <= (r[5] << bitShift);
                    }
                }
            }
            const std::size_t at = std::size_t(my) * blocksStride[0] + mx;
            if (cls == 3)
                for (int c = 0; c < 3; ++c)
                    colourCountMap[c][at] = count[c];
            else
                map[at] = count[cls < 0 ? 0 : cls];
        }
}

void CMpxFrameVariance_C::CountChromaHits(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                          int32_t bitShift)
{
    if (sampleFormat == kFormat16Interleaved)
        CountMacroblocks<uint16_t>(p, startRow, endRow, chromaHitMap, bitShift, -1);
    else
        CountMacroblocks<uint8_t>(p, startRow, endRow, chromaHitMap, 0, -1);
}

void CMpxFrameVariance_C::CountChromaHits8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow)
{
    CountMacroblocks<uint8_t>(p, startRow, endRow, chromaHitMap, 0, -1);
}

void CMpxFrameVariance_C::CalcColourCounts8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow)
{
    CountMacroblocks<uint8_t>(p, startRow, endRow, nullptr, 0, 3);
}

void CMpxFrameVariance_C::CountColourClass(int32_t cls, const MpxAnalysisPlanes& p, int32_t startRow,
                                           int32_t endRow, int32_t bitShift)
{
    if (cls < 0 || cls > 2)
        return;
    if (sampleFormat == kFormat16Interleaved)
        CountMacroblocks<uint16_t>(p, startRow, endRow, colourCountMap[cls], bitShift, cls);
    else
        CountMacroblocks<uint8_t>(p, startRow, endRow, colourCountMap[cls], 0, cls);
}

void CMpxFrameVariance_C::CountColourClass8(int32_t cls, const MpxAnalysisPlanes& p, int32_t startRow,
                                            int32_t endRow)
{
    if (cls >= 0 && cls <= 2)
        CountMacroblocks<uint8_t>(p, startRow, endRow, colourCountMap[cls], 0, cls);
}

void CMpxFrameVariance_C::CountColourClasses(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                             int32_t lumaPitch, int32_t chromaPitch, int32_t out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < 8; ++x) {
            const int Y = y[std::ptrdiff_t(2 * i) * lumaPitch + 2 * x];
            const int B = cb[std::ptrdiff_t(i) * chromaPitch + x], R = cr[std::ptrdiff_t(i) * chromaPitch + x];
            for (int c = 0; c < 3; ++c) {
                const int* r = kClassRanges[c];
                out[c] += Y >= r[0] && Y <= r[1] && B >= r[2] && B <= r[3] && R >= r[4] && R <= r[5];
            }
        }
}

int32_t CMpxFrameVariance_C::MacroblockMinimum(int bx, int by) const
{
    int32_t m = varMap[0][std::size_t(by) * blocksStride[0] + bx];
    for (int y = by & ~1; y <= (by | 1) && y < blocksH[0]; ++y)
        for (int x = bx & ~1; x <= (bx | 1) && x < blocksW[0]; ++x)
            m = std::min(m, varMap[0][std::size_t(y) * blocksStride[0] + x]);
    return m;
}

int32_t CMpxFrameVariance_C::CalcAverageMinVariance(int32_t withLevels)
{
    const int64_t B0 = int64_t(blocksW[0]) * blocksH[0];
    int64_t sum = 0;
    for (int by = 0; by < blocksH[0]; ++by)
        for (int bx = 0; bx < blocksW[0]; ++bx)
            sum += MacroblockMinimum(bx, by);
    avgMinVar8 = B0 > 0 ? int32_t(sum / B0) : 0;
    if (!withLevels)
        return avgMinVar8;
    int32_t* out[3] = {&avgVar16, &avgVar32, &avgVar64};
    for (int k = 1; k <= 3; ++k) {
        const int64_t Bk = int64_t(blocksW[k]) * blocksH[k];
        int64_t s = 0;
        for (int by = 0; by < blocksH[k]; ++by)
            for (int bx = 0; bx < blocksW[k]; ++bx)
                s += varMap[k][std::size_t(by) * blocksStride[k] + bx];
        *out[k - 1] = Bk > 0 ? int32_t(s / Bk) : 0;
    }
    return avgVar64;
}

int32_t CMpxFrameVariance_C::CalcAverageVariance16()
{
    const int64_t B = int64_t(blocksW[1]) * blocksH[1];
    int64_t s = 0;
    for (int by = 0; by < blocksH[1]; ++by)
        for (int bx = 0; bx < blocksW[1]; ++bx)
            s += varMap[1][std::size_t(by) * blocksStride[1] + bx];
    return avgVar16 = B > 0 ? int32_t(s / B) : 0;
}

int32_t CMpxFrameVariance_C::CalcAverageMean8()
{
    const int64_t B = int64_t(blocksW[0]) * blocksH[0];
    int64_t s = 0;
    for (int by = 0; by < blocksH[0]; ++by)
        for (int bx = 0; bx < blocksW[0]; ++bx)
            s += meanMap[0][std::size_t(by) * blocksStride[0] + bx];
    return avgMean8 = B > 0 ? int32_t(s / B) : 0;
}

int32_t CMpxFrameVariance_C::CalcAverageMinVariancePlus1()
{
    const int64_t B0 = int64_t(blocksW[0]) * blocksH[0];
    int64_t sum = 0;
    for (int by = 0; by < blocksH[0]; ++by)
        for (int bx = 0; bx < blocksW[0]; ++bx)
            sum += MacroblockMinimum(bx, by) + 1;
    return avgMinVar8Plus1 = B0 > 0 ? int32_t(sum / B0) : 0;
}

} // namespace tvcore
