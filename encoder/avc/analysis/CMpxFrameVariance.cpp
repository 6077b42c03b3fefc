#include "CMpxFrameVariance.h"

#include "PictureClasses.h"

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

MpxAnalysisPlanes MpxPlanesOf(const frames::CCommonFrame& f)
{
    MpxAnalysisPlanes p;
    p.chromaFormat = int32_t(f.m_nChromaFormat);
    p.luma = f.m_pLuma, p.cb = f.m_pCb, p.cr = f.m_pCr;
    p.lumaPitch = f.m_nLumaPitch, p.chromaPitch = f.m_nChromaPitch;
    p.width = f.m_nWidth, p.height = f.m_nHeight;
    return p;
}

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
    if (extendedStats)
        CalcActivityMaps8(p, startRow, endRow, withLevels);
    return 0;
}

int32_t CMpxFrameVariance_C::CalcVarianceMaps(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                              int32_t withLevels, int32_t /*maxSize*/)
{
    if (sampleFormat == kFormat16Interleaved)
        VarianceLevels<uint16_t>(p, startRow, endRow, withLevels ? 3 : 0);
    else
        VarianceLevels<uint8_t>(p, startRow, endRow, withLevels ? 3 : 0);
    if (extendedStats)
        CalcActivityMaps(p, startRow, endRow, withLevels);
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


namespace {

// The three class tests of one sample position, as the pair counts read them.
void CountPosition(int Y, int B, int R, int32_t out[3])
{
    if (Y < 60)
        return;
    out[0] += B >= 101 && B <= 125 && R >= 140 && R <= 154;
    out[1] += R >= 170 && B >= 60 && B <= 130;
    out[2] += Y >= 100 && Y <= 250 && B >= 125 && B <= 134 && R >= 127 && R <= 133;
}

// Statistics of 8 or 16 lines of 8 or 16 8-bit samples, line step in bytes.
void LineStats(const uint8_t* at, std::ptrdiff_t step, int lines, int cols, int shiftN, int shiftNN, int32_t& var,
               int32_t& mean)
{
    uint64_t s = 0, ss = 0;
    for (int i = 0; i < lines; ++i)
        for (int x = 0; x < cols; ++x) {
            const uint64_t v = at[i * step + x];
            s += v;
            ss += v * v;
        }
    var = int32_t((ss >> shiftN) - ((s * s) >> shiftNN));
    mean = int32_t(s >> shiftN);
}

} // namespace

void CMpxFrameVariance_C::MeasureLineDifferences(int32_t& adjacentSum, int32_t& twoApartSum, const uint8_t* block,
                                                 int32_t pitch) const
{
    adjacentSum = twoApartSum = 0;
    for (int group : {0, 16})
        for (int y = group; y < group + 14; ++y)
            for (int x = 0; x < 16; ++x) {
                const int a = block[std::ptrdiff_t(y) * pitch + x];
                const int d1 = a - block[std::ptrdiff_t(y + 1) * pitch + x];
                const int d2 = a - block[std::ptrdiff_t(y + 2) * pitch + x];
                adjacentSum += d1 * d1;
                twoApartSum += d2 * d2;
            }
}

int32_t CMpxFrameVariance_C::IsFieldPair(const uint8_t* block, int32_t pitch) const
{
    int32_t adjacent = 0, twoApart = 0;
    MeasureLineDifferences(adjacent, twoApart, block, pitch);
    return adjacent > twoApart ? 1 : 0;
}

void CMpxFrameVariance_C::StorePairFlags(int32_t, int32_t mbRow, const uint8_t* flags)
{
    if (!blockFlagMap)
        return;
    std::copy(flags, flags + blocksW[1], blockFlagMap + std::size_t(mbRow >> 1) * blocksStride[1]);
}

void CMpxFrameVariance_C::CalcVarianceMapsMbaff(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                                int32_t)
{
    if (!blockFlagMap)
        return;
    const uint8_t* Y = static_cast<const uint8_t*>(p.luma);
    const std::ptrdiff_t P = p.lumaPitch;
    const int end = std::min<int>(endRow, p.height);
    auto put = [&](int k, int row, int col, const uint8_t* at, std::ptrdiff_t step) {
        if (row >= blocksH[k] || col >= blocksW[k])
            return;
        const std::size_t e = std::size_t(row) * blocksStride[k] + col;
        if (k == 0)
            LineStats(at, step, 8, 8, 6, 12, varMap[0][e], meanMap[0][e]);
        else
            LineStats(at, step, 16, 16, 8, 16, varMap[1][e], meanMap[1][e]);
    };
    for (int a = startRow; a < end; a += 16)
        for (int x = 0; x < p.width; x += 16) {
            const bool field = blockFlagMap[std::size_t(a >> 5) * blocksStride[1] + (x >> 4)] != 0;
            const uint8_t* first = Y + a * P + x;
            const uint8_t* second = field ? first + P : first + 8 * P;
            const std::ptrdiff_t step = field ? 2 * P : P;
            put(0, a >> 3, x >> 3, first, step);
            put(0, a >> 3, (x + 8) >> 3, first + 8, step);
            put(0, (a + 8) >> 3, x >> 3, second, step);
            put(0, (a + 8) >> 3, (x + 8) >> 3, second + 8, step);
            if (a % 32 == 0) {
                put(1, a >> 4, x >> 4, first, step);
                put(1, (a + 16) >> 4, x >> 4, field ? first + P : first + 16 * P, step);
            }
        }
}

void CMpxFrameVariance_C::CountColourClassesField(int32_t fieldPair, const uint8_t* y, const uint8_t* cb,
                                                  const uint8_t* cr, int32_t lumaPitch, int32_t chromaPitch,
                                                  int32_t out[3]) const
{
    static constexpr int kRows[8] = {0, 1, 4, 5, 8, 9, 12, 13};
    out[0] = out[1] = out[2] = 0;
    for (int i = 0; i < 8; ++i) {
        const std::ptrdiff_t lr = std::ptrdiff_t(kRows[i]) * lumaPitch;
        const std::ptrdiff_t cr_ = std::ptrdiff_t(fieldPair ? kRows[i] : i) * chromaPitch;
        for (int k = 0; k < 8; ++k)
            CountPosition(y[lr + 2 * k], cb[cr_ + k], cr[cr_ + k], out);
    }
}

void CMpxFrameVariance_C::CalcColourCountsMbaff(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow)
{
    if (!blockFlagMap || (p.chromaFormat != 1 && p.chromaFormat != 2))
        return;
    const uint8_t* Y = static_cast<const uint8_t*>(p.luma);
    const uint8_t* Cb = static_cast<const uint8_t*>(p.cb);
    const uint8_t* Cr = static_cast<const uint8_t*>(p.cr);
    const std::ptrdiff_t P = p.lumaPitch, Q = p.chromaPitch;
    const bool is420 = p.chromaFormat == 1;
    const int end = std::min(endRow >> 1, p.height >> 1);
    for (int h = startRow >> 1; h < end; h += 16)
        for (int c = 0; 8 * c < (p.width >> 1); ++c) {
            const bool field = blockFlagMap[std::size_t(h >> 4) * blocksStride[1] + c] != 0;
            const uint8_t* y = Y + 2 * h * P + 16 * c;
            const std::ptrdiff_t co = (is420 ? h : 2 * h) * Q + 8 * c;
            int32_t top[3], bottom[3];
            if (field) {
                const std::ptrdiff_t cstep = is420 ? 2 * Q : 4 * Q;
                CountColourClasses(y, Cb + co, Cr + co, int32_t(2 * P), int32_t(cstep), top);
                CountColourClasses(y + P, Cb + co + Q, Cr + co + Q, int32_t(2 * P), int32_t(cstep), bottom);
            } else {
                const int fp = is420 ? 0 : 1;
                const std::ptrdiff_t down = (is420 ? 8 : 16) * Q;
                CountColourClassesField(fp, y, Cb + co, Cr + co, int32_t(P), int32_t(Q), top);
                CountColourClassesField(fp, y + 16 * P, Cb + co + down, Cr + co + down, int32_t(P), int32_t(Q), bottom);
            }
            for (int k = 0; k < 3; ++k) {
                colourCountMap[k][std::size_t(h >> 3) * blocksStride[0] + c] = top[k];
                colourCountMap[k][std::size_t((h + 8) >> 3) * blocksStride[0] + c] = bottom[k];
            }
        }
}

template <typename T>
void CMpxFrameVariance_C::ActivityLevels(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                         int32_t withLevels)
{
    const T* Y = static_cast<const T*>(p.luma);
    const std::ptrdiff_t P = p.lumaPitch;
    auto activity = [&](int row, int col, int n) {
        int64_t a = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int v = Y[(row + y) * P + col + x];
                if (x + 1 < n)
                    a += std::abs(v - int(Y[(row + y) * P + col + x + 1]));
                if (y + 1 < n)
                    a += std::abs(v - int(Y[(row + y + 1) * P + col + x]));
            }
        return int32_t(a);
    };
    const int H = p.height, b = std::min<int>(endRow, H);
    for (int r = startRow; r < b; r += 8)
        for (int bx = 0; bx < blocksW[0]; ++bx)
            extMap[0][std::size_t(r >> 3) * blocksStride[0] + bx] = activity(r, 8 * bx, 8);
    if (!withLevels)
        return;
    for (int k = 1; k <= 3; ++k) {
        const int l = k + 3, n = 1 << l;
        const int G = (startRow + n - 1) & ~(n - 1);
        const int Hf = b == H ? b & ~(n - 1) : (b + n - 1) & ~(n - 1);
        for (int r = G; r < Hf; r += n)
            for (int c = 0; c + n <= p.width; c += n)
                extMap[k][std::size_t(r >> l) * blocksStride[k] + (c >> l)] = activity(r, c, n);
    }
}

void CMpxFrameVariance_C::CalcActivityMaps(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                           int32_t withLevels)
{
    if (!extMap[0])
        return;
    if (sampleFormat == kFormat16Interleaved)
        ActivityLevels<uint16_t>(p, startRow, endRow, withLevels);
    else
        ActivityLevels<uint8_t>(p, startRow, endRow, withLevels);
}

void CMpxFrameVariance_C::CalcActivityMaps8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                            int32_t withLevels)
{
    if (extMap[0])
        ActivityLevels<uint8_t>(p, startRow, endRow, withLevels);
}


int32_t CMpxFrameVariance_C::MbVarianceQpOffset(int x, int y, int mode) const
{
    if (x > 16 * blocksW[1] - 16 || y > 16 * blocksH[1] - 16 || !varMap[0])
        return 0;
    const int32_t d = avgMinVar8Plus1;
    const double e = mode != 2 ? qpStepThresholdExtra : std::min(8.0, double(d / 8) + 1.0);
    const int32_t m = MacroblockMinimum(x >> 3, y >> 3);
    const double ratio = (e * (m + 1.0) + d) / (e * d + (m + 1.0));
    for (int q = 6; q >= 1; --q)
        if (ratio < qpStepThresholds[5 + q]) // 2^(-(2q - 1)/12)
            return -q;
    return 0;
}

int32_t CMpxFrameVariance_C::FlatMbQpOffset(int x, int y) const
{
    if (x > 16 * blocksW[1] - 16 || y > 16 * blocksH[1] - 16 || !varMap[1])
        return 0;
    const int32_t v = varMap[1][std::size_t(y >> 4) * blocksStride[1] + (x >> 4)];
    if (v > 100)
        return 0;
    return blocksW[1] > 128 ? -2 : -4;
}

int32_t CMpxFrameVariance_C::ColourQpOffset(int x, int y, int mode) const
{
    if (x > 16 * blocksW[1] - 16 || y > 16 * blocksH[1] - 16 || !colourCountMap[0])
        return 0;
    const std::size_t at = std::size_t(y >> 4) * blocksStride[0] + (x >> 4);
    int32_t f = std::max(std::max(colourCountMap[0][at], 0), colourCountMap[1][at]);
    if (mode == 2) {
        f = std::max(f, colourCountMap[2][at]);
        static constexpr int32_t kBounds[6] = {51, 43, 39, 31, 22, 12};
        for (int i = 0; i < 6; ++i)
            if (f > kBounds[i])
                return -(6 - i);
        return 0;
    }
    return f > 43 ? -3 : f > 31 ? -2 : f > 12 ? -1 : 0;
}

} // namespace tvcore
