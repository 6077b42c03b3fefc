// Source analysis kernels on the blocks whose values are known by hand, and
// one band of a picture through the per-macroblock records and totals.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "CMpxSrcAnalysis.h"
#include "PictureClasses.h"

using namespace tvcore;

namespace {

template <class T>
std::vector<T> Block(int w, int h, const std::function<int(int, int)>& f)
{
    std::vector<T> v(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y * w + x)] = T(f(x, y));
    return v;
}

TEST(SrcAnalysis, EightBitActivityAndVariance)
{
    CMpxSrcAnalysis a;
    struct Case {
        const char* name;
        std::function<int(int, int)> sample;
        int32_t activity8x8, activity4x4, variance;
    } cases[] = {
        {"flat", [](int, int) { return 77; }, 0, 0, 0},
        {"left half bright", [](int x, int) { return x < 8 ? 255 : 0; }, 0, 0, 2080800},
        {"checkerboard", [](int x, int y) { return (x + y) & 1 ? 255 : 0; }, 32640, 32640, 2080800},
    };
    for (const Case& c : cases) {
        const auto b = Block<uint8_t>(16, 16, c.sample);
        EXPECT_EQ(a.CalcMbActivity8x8(b.data(), 16), c.activity8x8) << c.name;
        EXPECT_EQ(a.CalcMbActivity4x4(b.data(), 16), c.activity4x4) << c.name;
        EXPECT_EQ(a.CalcMbVariance(b.data(), 16), c.variance) << c.name;
    }
    // Rows alternating between two values: busy as a frame, flat per field.
    const auto rows = Block<uint8_t>(16, 16, [](int, int y) { return y & 1 ? 200 : 20; });
    EXPECT_EQ(a.CalcMbActivity8x8(rows.data(), 16), 23040);
    EXPECT_EQ(a.CalcMbActivity8x8Field(rows.data(), 32), 0);
}

TEST(SrcAnalysis, SixteenBitMeasures)
{
    CMpxSrcAnalysis a;
    const auto flat = Block<uint16_t>(16, 16, [](int, int) { return 512; });
    const auto halves = Block<uint16_t>(16, 16, [](int x, int) { return x < 8 ? 0 : 1023; });
    const auto checker = Block<int16_t>(16, 16, [](int x, int y) { return (x + y) & 1 ? 1023 : 0; });
    EXPECT_EQ(a.CalcMbVarianceP16(flat.data(), 16), 0);
    EXPECT_EQ(a.CalcMbVarianceP16(halves.data(), 16), 8372232);
    EXPECT_EQ(a.CalcMbActivity8x8P16(halves.data(), 16), 0);
    EXPECT_EQ(a.CalcMbActivity8x8P16(reinterpret_cast<const uint16_t*>(checker.data()), 16), 4 * 64 * 511 + 128);
    EXPECT_EQ(a.CalcLumaHadamardAcP16(checker.data(), 16), 16368);
    EXPECT_EQ(a.CalcLumaHadamardAcP16(reinterpret_cast<const int16_t*>(flat.data()), 16), 0);
}

TEST(SrcAnalysis, ChromaMeasureReadsOneComponentOfTheInterleavedPlane)
{
    CMpxSrcAnalysis a;
    // Cb a checkerboard of its own samples, Cr noise; and the other way.
    const auto cbBusy = Block<int16_t>(16, 8, [](int x, int y) {
        return x % 2 == 0 ? ((x / 2 + y) & 1 ? 1023 : 0) : (x * 37 + y * 11) % 900;
    });
    const auto crBusy = Block<int16_t>(16, 8, [](int x, int y) {
        return x % 2 == 1 ? ((x / 2 + y) & 1 ? 1023 : 0) : (x * 37 + y * 11) % 900;
    });
    const auto cbFlat = Block<int16_t>(16, 8, [](int x, int y) { return x % 2 == 0 ? 300 : (x * 37 + y * 11) % 900; });
    EXPECT_EQ(a.CalcChromaHadamardAcP16(cbBusy.data(), 16), 8184);
    EXPECT_EQ(a.CalcChromaHadamardAcP16(crBusy.data() + 1, 16), 8184);
    EXPECT_EQ(a.CalcChromaHadamardAcP16(cbFlat.data(), 16), 0);
}

TEST(SrcAnalysis, BandFillsRecordsAndTotals)
{
    frames::CMpxFrame copy;
    frames::CMpxP16Frame source;
    ASSERT_EQ(copy.Allocate(32, 32, 16, 32, frames::kChroma420), 0u);
    ASSERT_EQ(source.Allocate(32, 32, 16, 32, frames::kChroma420), 0u);
    auto* luma8 = static_cast<uint8_t*>(copy.m_pLuma);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            luma8[y * copy.m_nLumaPitch + x] = x < 16 && y < 16 && ((x + y) & 1) ? 255 : 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            source.Luma()[y * source.m_nLumaPitch + x] = uint16_t(x >= 16 && y < 16 && ((x + y) & 1) ? 1023 : 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            source.Cb()[y * source.m_nChromaPitch + x] = 512;
    CMpxSrcAnalysis a;
    for (int profile : {66, 100}) {
        std::vector<MpxMbAnalysisRecord> records(4);
        for (auto& r : records)
            r.variance = -7;
        MpxPictureAnalysisTotals totals;
        MpxSrcAnalysisBand band;
        band.firstMbRow = 0;
        band.mbRows = 2;
        band.profileIdc = profile;
        band.acPass = true;
        AnalyseSourceBand(a, copy, source, records.data(), 2, band, totals);
        EXPECT_EQ(records[0].activity, 32640);
        EXPECT_EQ(records[1].activity, 0);
        EXPECT_EQ(totals.activitySum.load(), 32640);
        EXPECT_EQ(records[0].variance, profile == 100 ? 2080800 : -7) << "profile " << profile;
        EXPECT_EQ(totals.lumaAcSum.load(), 16368);
        EXPECT_EQ(totals.chromaAcSum.load(), 0);
    }
}

} // namespace
