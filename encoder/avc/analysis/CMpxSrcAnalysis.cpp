#include "CMpxSrcAnalysis.h"

#include <cstdlib>

#include "PictureClasses.h"

namespace tvcore {

namespace {

// Sum of |sample - mean| over a w x h block whose mean is (S + r) >> s.
template <class T>
int32_t Deviation(const T* p, int pitch, int w, int h, int round, int shift, bool clamp)
{
    int32_t s = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s += int32_t(p[y * pitch + x]);
    int32_t m = (s + round) >> shift;
    if (clamp)
        m = m < 0 ? 0 : m > 255 ? 255 : m;
    int32_t sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += std::abs(int32_t(p[y * pitch + x]) - m);
    return sum;
}

// Sum of absolute coefficients of the unnormalised n x n Walsh-Hadamard
// transform of a block (n = 4 or 8); dc receives the plain sum.
int32_t HadamardSad(const int32_t* block, int n, int32_t& dc)
{
    int32_t a[64];
    for (int i = 0; i < n * n; ++i)
        a[i] = block[i];
    auto butterfly = [n](int32_t* v, int stride) {
        for (int len = 1; len < n; len <<= 1)
            for (int i = 0; i < n; i += 2 * len)
                for (int j = i; j < i + len; ++j) {
                    const int32_t x = v[j * stride], y = v[(j + len) * stride];
                    v[j * stride] = x + y;
                    v[(j + len) * stride] = x - y;
                }
    };
    for (int r = 0; r < n; ++r)
        butterfly(a + r * n, 1);
    for (int c = 0; c < n; ++c)
        butterfly(a + c, n);
    dc = a[0];
    int32_t s = 0;
    for (int i = 0; i < n * n; ++i)
        s += std::abs(a[i]);
    return s;
}

} // namespace

CMpxSrcAnalysis::~CMpxSrcAnalysis()
{
    if (workBuffer)
        MpxAlignedFree(workBuffer);
    workBuffer = nullptr;
}

int32_t CMpxSrcAnalysis::CalcMbActivity8x8(const uint8_t* p, int pitch) const
{
    int32_t sum = 0;
    for (int q = 0; q < 4; ++q)
        sum += Deviation(p + (q >> 1) * 8 * pitch + (q & 1) * 8, pitch, 8, 8, 32, 6, true);
    return sum;
}

int32_t CMpxSrcAnalysis::CalcMbActivity8x8Field(const uint8_t* p, int pitch) const
{
    int32_t sum = 0;
    const uint8_t* fields[2] = {p, p + pitch / 2};
    for (const uint8_t* f : fields)
        for (int half = 0; half < 2; ++half)
            sum += Deviation(f + half * 8, pitch, 8, 8, 32, 6, true);
    return sum;
}

int32_t CMpxSrcAnalysis::CalcMbActivity4x4(const uint8_t* p, int pitch) const
{
    int32_t sum = 0;
    for (int b = 0; b < 16; ++b)
        sum += Deviation(p + (b >> 2) * 4 * pitch + (b & 3) * 4, pitch, 4, 4, 8, 4, false);
    return sum;
}

int32_t CMpxSrcAnalysis::CalcMbVariance(const uint8_t* p, int pitch) const
{
    int32_t s = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s += p[y * pitch + x];
    const int32_t m = (s * 128) >> 8;
    int32_t t = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int32_t d = int32_t(p[y * pitch + x]) * 128 - m;
            t += (d * d + 64) >> 7;
        }
    return (t + 128) >> 8;
}

int32_t CMpxSrcAnalysis::CalcMbActivity8x8P16(const uint16_t* p, int pitch) const
{
    int32_t sum = 0;
    for (int q = 0; q < 4; ++q) {
        const uint16_t* b = p + (q >> 1) * 8 * pitch + (q & 1) * 8;
        int32_t s = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                s += b[y * pitch + x];
        const uint16_t m = uint16_t((s + 32) >> 6);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                sum += std::abs(int32_t(b[y * pitch + x]) - int32_t(m));
    }
    return sum;
}

int32_t CMpxSrcAnalysis::CalcMbVarianceP16(const uint16_t* p, int pitch) const
{
    int32_t s = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s += p[y * pitch + x];
    const int32_t m = (s * 32) >> 8;
    int32_t t = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int32_t d = int32_t(p[y * pitch + x]) * 32 - m;
            t += (d * d + 16) >> 5;
        }
    return (t + 32) >> 8;
}

int32_t CMpxSrcAnalysis::CalcChromaHadamardAcP16(const int16_t* p, int pitch) const
{
    int32_t halves = 0, dcs = 0;
    for (int b = 0; b < 4; ++b) {
        int32_t block[16];
        const int16_t* origin = p + (b >> 1) * 4 * pitch + (b & 1) * 8;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                block[y * 4 + x] = origin[y * pitch + 2 * x];
        int32_t dc = 0;
        halves += HadamardSad(block, 4, dc) >> 1;
        dcs += std::abs(dc);
    }
    return ((halves + 1) >> 1) - ((dcs + 2) >> 2);
}

int32_t CMpxSrcAnalysis::CalcLumaHadamardAcP16(const int16_t* p, int pitch) const
{
    int32_t quarters = 0, dcs = 0;
    for (int b = 0; b < 4; ++b) {
        int32_t block[64];
        const int16_t* origin = p + (b >> 1) * 8 * pitch + (b & 1) * 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                block[y * 8 + x] = origin[y * pitch + x];
        int32_t dc = 0;
        quarters += (HadamardSad(block, 8, dc) + 2) >> 2;
        dcs += std::abs(dc);
    }
    return ((quarters + 1) >> 1) - ((dcs + 4) >> 3);
}

void AnalyseSourceBand(const CMpxSrcAnalysis& a, const frames::CMpxFrame& copy8, const frames::CMpxP16Frame& source,
                       MpxMbAnalysisRecord* records, int mbWidth, const MpxSrcAnalysisBand& band,
                       MpxPictureAnalysisTotals& totals)
{
    const int p = band.profileIdc;
    const bool withVariance = p == 44 || p == 100 || p == 110 || p == 122 || p == 244;
    const auto* luma8 = static_cast<const uint8_t*>(copy8.m_pLuma);
    const int pitch8 = copy8.m_nLumaPitch;
    int32_t activitySum = 0;
    for (int row = band.firstMbRow; row < band.firstMbRow + band.mbRows; ++row)
        for (int col = 0; col < mbWidth; ++col) {
            const uint8_t* mb = luma8 + int64_t(row) * 16 * pitch8 + col * 16;
            MpxMbAnalysisRecord& r = records[int64_t(row) * mbWidth + col];
            r.activity = a.CalcMbActivity8x8(mb, pitch8);
            activitySum += r.activity;
            if (withVariance)
                r.variance = a.CalcMbVariance(mb, pitch8);
        }
    int64_t lumaAc = 0, chromaAc = 0;
    if (band.acPass) {
        const auto* luma = reinterpret_cast<const int16_t*>(source.m_pLuma);
        const auto* chroma = reinterpret_cast<const int16_t*>(source.m_pCb);
        const int pitch = source.m_nLumaPitch, chromaPitch = source.m_nChromaPitch;
        const int originX = int(source.m_nTag[0]), originY = int(source.m_nTag[1]);
        const int chromaX = int(source.m_nTag[2]), chromaY = int(source.m_nTag[3]);
        for (int row = band.firstMbRow; row < band.firstMbRow + band.mbRows; ++row)
            for (int col = 0; col < mbWidth; ++col) {
                lumaAc += a.CalcLumaHadamardAcP16(
                    luma + int64_t(row * 16 - originY) * pitch + col * 16 - originX, pitch);
                int blocks = 0, firstRow = 0;
                if (band.chromaFormatIdc == 2) {
                    blocks = 2;
                    firstRow = row * 16;
                } else if (band.chromaFormatIdc == 1) {
                    blocks = 1;
                    firstRow = row * 8;
                }
                for (int b = 0; b < blocks && chroma; ++b) {
                    const int16_t* cb =
                        chroma + int64_t(firstRow + 8 * b - chromaY) * chromaPitch + col * 16 - 2 * chromaX;
                    chromaAc += a.CalcChromaHadamardAcP16(cb, chromaPitch);
                    chromaAc += a.CalcChromaHadamardAcP16(cb + 1, chromaPitch);
                }
            }
    }
    totals.activitySum.fetch_add(activitySum);
    totals.lumaAcSum.fetch_add(lumaAc);
    totals.chromaAcSum.fetch_add(chromaAc);
}

} // namespace tvcore
