// Frame-variance analyser: map block layout, variance and mean maps, colour
// counts and picture averages on small pictures computed by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "CMpxFrameVariance.h"
#include "PictureClasses.h"

using namespace tvcore;

namespace {

// An 8-bit picture with 16 samples of padding right and below, filled with
// `pad` so that any read outside the picture shows in the results.
struct Picture8 {
    int w, h, pitch, cpitch, chromaFormat;
    std::vector<uint8_t> y, cb, cr;
    Picture8(int width, int height, int cf = 1, uint8_t pad = 200)
        : w(width), h(height), pitch(width + 16), cpitch(width / 2 + 16), chromaFormat(cf)
    {
        y.assign(size_t(pitch) * (h + 16), pad);
        const int ch = cf == 2 ? h : h / 2;
        cb.assign(size_t(cpitch) * (ch + 16), pad);
        cr.assign(size_t(cpitch) * (ch + 16), pad);
    }
    void FillLuma(int x0, int y0, int x1, int y1, uint8_t v)
    {
        for (int r = y0; r < y1; ++r)
            for (int c = x0; c < x1; ++c)
                y[size_t(r) * pitch + c] = v;
    }
    void FillChroma(int rows, uint8_t b, uint8_t r, int from = 0)
    {
        for (int i = from; i < rows; ++i)
            for (int c = 0; c < w / 2; ++c) {
                cb[size_t(i) * cpitch + c] = b;
                cr[size_t(i) * cpitch + c] = r;
            }
    }
    MpxAnalysisPlanes Planes() const
    {
        MpxAnalysisPlanes p;
        p.chromaFormat = chromaFormat;
        p.luma = y.data(), p.cb = cb.data(), p.cr = cr.data();
        p.lumaPitch = int16_t(pitch), p.chromaPitch = int16_t(cpitch);
        p.width = int16_t(w), p.height = int16_t(h);
        return p;
    }
};

struct Bound {
    std::vector<uint64_t> memory;
    CMpxFrameVariance_C a;
    Bound(const MpxAnalysisPlanes& p, uint32_t format = CMpxFrameVariance_C::kFormat8Planar, int flagMap = 0)
    {
        const int64_t bytes = CMpxFrameVariance_C::GetBufferSize(p.width, p.height, 0, flagMap, 0);
        memory.assign(size_t(bytes / 8 + 4), 0x7777777777777777ull);
        a.Bind(memory.data(), format, p, 0, flagMap, 0);
    }
};

} // namespace

TEST(VarianceMaps, BlockLayout)
{
    struct Case {
        int w, h, ext, flag, shift;
        int64_t bytes;
    } cases[] = {
        // 240 x 135 size-8 blocks (129600 bytes), 120 x 68, 60 x 34, 30 x 17.
        {1916, 1080, 0, 0, 0, 12 * 129600 + 8 * 32640 + 2 * 8160 + 2 * 2048},
        {1916, 1080, 0, 1, 0, 12 * 129600 + 8 * 32640 + 2 * 8160 + 2 * 2048 + 4096}, // 120 x 34 flag bytes, rounded
        {1916, 1080, 1, 0, 0, 13 * 129600 + 9 * 32640 + 3 * 8160 + 3 * 2048},
        // Fields: 540 lines, 68 rows of 8x8 blocks: 240 x 68 x 4 = 65280.
        {1920, 1080, 0, 0, 1, 12 * 65280 + 8 * 16320 + 2 * 4096 + 2 * 1088},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CMpxFrameVariance_C::GetBufferSize(k.w, k.h, k.ext, k.flag, k.shift), k.bytes) << k.w << " " << k.flag;

    MpxAnalysisPlanes p;
    p.width = 1916, p.height = 1080;
    for (int flag : {0, 1}) {
        std::vector<uint64_t> mem(size_t(CMpxFrameVariance_C::GetBufferSize(1916, 1080, 0, flag, 0) / 8));
        CMpxFrameVariance_C a;
        a.Bind(mem.data(), CMpxFrameVariance_C::kFormat8Planar, p, 0, flag, 0);
        EXPECT_EQ(a.blocksW[0], 240);
        EXPECT_EQ(a.blocksStride[0], 240);
        const auto gap = reinterpret_cast<uint8_t*>(a.classMap[0]) - reinterpret_cast<uint8_t*>(a.colourCountMap[2]);
        EXPECT_EQ(gap, 129600 + (flag ? 4096 : 0));
        // The last class map ends exactly at the end of the block.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(a.classMap[11]) + 32640, reinterpret_cast<uint8_t*>(mem.data() + mem.size()));
    }
}

TEST(VarianceMaps, VarianceAndMeanClippedToThePicture)
{
    // 20 x 24: 10 everywhere, columns 16..19 at 50, one 8x8 block half 0 / half 255.
    Picture8 pic(20, 24);
    pic.FillLuma(0, 0, 20, 24, 10);
    pic.FillLuma(16, 0, 20, 24, 50);
    pic.FillLuma(0, 8, 8, 12, 0);
    pic.FillLuma(0, 12, 8, 16, 255);
    Bound b(pic.Planes());
    CMpxFrameVariance_C& a = b.a;
    a.CalcVarianceMaps8(pic.Planes(), 0, 16, 1, 16);
    a.CalcVarianceMaps8(pic.Planes(), 16, 32, 1, 16);
    struct Entry {
        int level, bx, by, var, mean;
    } entries[] = {
        {0, 0, 0, 0, 10},
        {0, 0, 1, 16256, 127}, // S 8160, SS 2080800
        {0, 2, 0, 5625, 125},  // 4 columns of 50 and 4 of padding (200)
        {0, 2, 2, 5625, 125},
        // 16x16: the half-and-half block among 192 samples of 10.
        {1, 0, 0, (192 * 100 + 32 * 65025) / 256 - (1920 + 8160) * (1920 + 8160) / 65536, (1920 + 8160) / 256},
        {1, 1, 0, 0, 50},      // right edge: 16 rows x 4 columns, no padding
        {1, 0, 1, 0, 10},      // bottom edge: 8 rows x 16
        {1, 1, 1, 0, 50},      // corner 8 x 4
    };
    for (const Entry& e : entries) {
        const size_t at = size_t(e.by) * a.blocksStride[e.level] + e.bx;
        EXPECT_EQ(a.varMap[e.level][at], e.var) << e.level << " " << e.bx << "," << e.by;
        EXPECT_EQ(a.meanMap[e.level][at], e.mean) << e.level << " " << e.bx << "," << e.by;
    }
    // Without levels only the 8x8 maps change; maxSize 16 leaves 32 untouched.
    const int32_t before16 = a.varMap[1][0], before32 = a.varMap[2][0];
    pic.FillLuma(0, 0, 20, 24, 90);
    a.CalcVarianceMaps8(pic.Planes(), 0, 32, 0, 64);
    EXPECT_EQ(a.meanMap[0][0], 90);
    EXPECT_EQ(a.varMap[1][0], before16);
    a.CalcVarianceMaps8(pic.Planes(), 0, 32, 1, 16);
    EXPECT_EQ(a.varMap[2][0], before32);
    // All levels: the one 32x32 block is the whole 20 x 24 picture, clipped
    // (16 columns of 90, 4 of 50).
    pic.FillLuma(16, 0, 20, 24, 50);
    a.CalcVarianceMaps(pic.Planes(), 0, 32, 1, 16);
    EXPECT_EQ(a.meanMap[2][0], 82);
    EXPECT_EQ(a.varMap[2][0], 6980 - 6724);
}

TEST(VarianceMaps, SixteenBitSamples)
{
    std::vector<uint16_t> y(size_t(32) * 32, 1023);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c)
            y[size_t(r) * 32 + c] = 0;
    MpxAnalysisPlanes p;
    p.luma = y.data(), p.lumaPitch = 32, p.width = 16, p.height = 16;
    Bound b(p, CMpxFrameVariance_C::kFormat16Interleaved);
    b.a.CalcVarianceMaps(p, 0, 16, 0, 16);
    // 32 of 0 and 32 of 1023: S 32736, SS 33488928.
    EXPECT_EQ(b.a.varMap[0][0], 33488928 / 64 - int64_t(32736) * 32736 / 4096);
    EXPECT_EQ(b.a.meanMap[0][0], 511);
}

TEST(VarianceMaps, ColourCounts)
{
    struct Case {
        int cf;
        uint8_t y, cb, cr;
        int hits, c0, c1, c2;
    } cases[] = {
        {1, 128, 110, 150, 64, 64, 0, 0},
        {1, 60, 101, 140, 64, 64, 0, 0},
        {1, 59, 110, 150, 64, 0, 0, 0},
        {1, 128, 100, 150, 0, 0, 0, 0}, // Cb 100: outside the window and class 0; Cr 150 outside class 1
        {1, 200, 130, 132, 0, 0, 0, 64},
        {1, 128, 129, 163, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Picture8 pic(16, 16, k.cf);
        pic.FillLuma(0, 0, 16, 16, k.y);
        pic.FillChroma(8, k.cb, k.cr);
        Bound b(pic.Planes());
        b.a.CountChromaHits8(pic.Planes(), 0, 16);
        b.a.CalcColourCounts8(pic.Planes(), 0, 16);
        EXPECT_EQ(b.a.chromaHitMap[0], k.hits) << int(k.y) << " " << int(k.cb) << " " << int(k.cr);
        EXPECT_EQ(b.a.colourCountMap[0][0], k.c0) << int(k.y) << " " << int(k.cb) << " " << int(k.cr);
        EXPECT_EQ(b.a.colourCountMap[1][0], k.c1) << int(k.y) << " " << int(k.cb) << " " << int(k.cr);
        EXPECT_EQ(b.a.colourCountMap[2][0], k.c2) << int(k.y) << " " << int(k.cb) << " " << int(k.cr);
        for (int c = 0; c < 3; ++c) {
            b.a.colourCountMap[c][0] = -1;
            b.a.CountColourClass8(c, pic.Planes(), 0, 16);
        }
        EXPECT_EQ(b.a.colourCountMap[0][0], k.c0);
        EXPECT_EQ(b.a.colourCountMap[2][0], k.c2);
    }
    // 4:2:2: only the upper eight of the macroblock's sixteen chroma rows count.
    Picture8 p422(16, 16, 2);
    p422.FillLuma(0, 0, 16, 16, 128);
    p422.FillChroma(16, 128, 128);
    p422.FillChroma(8, 110, 150);
    Bound b422(p422.Planes());
    b422.a.CountChromaHits8(p422.Planes(), 0, 16);
    EXPECT_EQ(b422.a.chromaHitMap[0], 64);
    p422.FillChroma(16, 110, 150, 8);
    p422.FillChroma(8, 128, 128);
    b422.a.CountChromaHits8(p422.Planes(), 0, 16);
    EXPECT_EQ(b422.a.chromaHitMap[0], 0);
    // Other chroma formats leave the maps as they were.
    MpxAnalysisPlanes mono = p422.Planes();
    mono.chromaFormat = 4;
    b422.a.chromaHitMap[0] = 33;
    b422.a.CountChromaHits8(mono, 0, 16);
    EXPECT_EQ(b422.a.chromaHitMap[0], 33);

    // 10-bit interleaved: class 0's Cb range becomes 404..500.
    std::vector<uint16_t> y(size_t(48) * 32, 480), c(size_t(48) * 32, 0);
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 8; ++x) {
            c[size_t(r) * 48 + 2 * x] = r < 4 ? 404 : 403; // Cb
            c[size_t(r) * 48 + 2 * x + 1] = 600;           // Cr
        }
    MpxAnalysisPlanes p;
    p.chromaFormat = 1;
    p.luma = y.data(), p.cb = c.data(), p.cr = c.data() + 1;
    p.lumaPitch = 48, p.chromaPitch = 48, p.width = 16, p.height = 16;
    Bound b10(p, CMpxFrameVariance_C::kFormat16Interleaved);
    b10.a.CountColourClass(0, p, 0, 16, 2);
    EXPECT_EQ(b10.a.colourCountMap[0][0], 32); // four chroma rows of eight
}

TEST(VarianceMaps, PictureAverages)
{
    Picture8 flat(32, 24);
    flat.FillLuma(0, 0, 32, 24, 77);
    flat.FillLuma(32, 0, 48, 40, 77);
    flat.FillLuma(0, 24, 48, 40, 77);
    Bound b(flat.Planes());
    b.a.CalcVarianceMaps8(flat.Planes(), 0, 32, 1, 16);
    EXPECT_EQ(b.a.CalcAverageVariance16(), 0);
    EXPECT_EQ(b.a.CalcAverageMinVariancePlus1(), 1);
    EXPECT_EQ(b.a.CalcAverageMean8(), 77);

    // Scripted 8x8 variances on a 4 x 3 grid: the third row has no partner
    // row, so its macroblock minimum is over its own row.
    const int32_t v[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 5}, {100, 200, 7, 300}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            b.a.varMap[0][size_t(r) * b.a.blocksStride[0] + c] = v[r][c];
    // Minima: 10 x4, 5 x4, 100 x2, 7 x2 = 40 + 20 + 200 + 14 = 274 over 12.
    b.a.avgVar16 = -5;
    EXPECT_EQ(b.a.CalcAverageMinVariance(0), 274 / 12);
    EXPECT_EQ(b.a.avgVar16, -5);
    EXPECT_EQ(b.a.CalcAverageMinVariancePlus1(), (274 + 12) / 12);
}

TEST(VarianceMaps, MacroblockPairsFromFieldOrFrameLines)
{
    // One pair (16 x 32): even lines 0, odd lines 100.
    Picture8 pic(16, 32);
    for (int r = 0; r < 32; ++r)
        pic.FillLuma(0, r, 16, r + 1, r % 2 ? 100 : 0);
    Bound b(pic.Planes(), CMpxFrameVariance_C::kFormat8Planar, 1);
    CMpxFrameVariance_C& a = b.a;
    int32_t adjacent = -1, twoApart = -1;
    a.MeasureLineDifferences(adjacent, twoApart, pic.y.data(), pic.pitch);
    EXPECT_EQ(adjacent, 28 * 16 * 10000);
    EXPECT_EQ(twoApart, 0);
    const uint8_t flag = uint8_t(a.IsFieldPair(pic.y.data(), pic.pitch));
    EXPECT_EQ(flag, 1);
    Picture8 flat(16, 32);
    flat.FillLuma(0, 0, 16, 32, 9);
    EXPECT_EQ(a.IsFieldPair(flat.y.data(), flat.pitch), 0); // equal sums: a frame pair

    struct Case {
        uint8_t flag;
        int var8, mean8[4], var16, mean16[2];
    } cases[] = {
        {1, 0, {0, 100, 0, 100}, 0, {0, 100}},           // top field, bottom field, ...
        {0, 2500, {50, 50, 50, 50}, 2500, {50, 50}},     // frame lines mix both fields
    };
    for (const Case& k : cases) {
        a.StorePairFlags(0, 0, &k.flag);
        a.CalcVarianceMapsMbaff(pic.Planes(), 0, 32, 1);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(a.varMap[0][size_t(r) * a.blocksStride[0]], k.var8) << int(k.flag) << " row " << r;
            EXPECT_EQ(a.meanMap[0][size_t(r) * a.blocksStride[0] + 1], k.mean8[r]) << int(k.flag) << " row " << r;
        }
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(a.varMap[1][size_t(r) * a.blocksStride[1]], k.var16) << int(k.flag);
            EXPECT_EQ(a.meanMap[1][size_t(r) * a.blocksStride[1]], k.mean16[r]) << int(k.flag);
        }
    }
}

TEST(VarianceMaps, MacroblockPairColourCounts)
{
    // 4:2:0 pair: top field chroma rows (even) of class 0, odd rows neutral;
    // luma 128 throughout.
    Picture8 pic(16, 32);
    pic.FillLuma(0, 0, 16, 32, 128);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c) {
            pic.cb[size_t(r) * pic.cpitch + c] = r % 2 ? 128 : 110;
            pic.cr[size_t(r) * pic.cpitch + c] = r % 2 ? 128 : 150;
        }
    Bound b(pic.Planes(), CMpxFrameVariance_C::kFormat8Planar, 1);
    struct Case {
        uint8_t flag;
        int top, bottom;
    } cases[] = {
        {1, 64, 0},  // field pair: the top macroblock is the top field
        {0, 32, 32}, // frame pair: each macroblock has half of each field
    };
    for (const Case& k : cases) {
        b.a.StorePairFlags(0, 0, &k.flag);
        b.a.CalcColourCountsMbaff(pic.Planes(), 0, 32);
        EXPECT_EQ(b.a.colourCountMap[0][0], k.top) << int(k.flag);
        EXPECT_EQ(b.a.colourCountMap[0][size_t(1) * b.a.blocksStride[0]], k.bottom) << int(k.flag);
    }
    MpxAnalysisPlanes other = pic.Planes();
    other.chromaFormat = 3;
    b.a.colourCountMap[0][0] = -7;
    b.a.CalcColourCountsMbaff(other, 0, 32);
    EXPECT_EQ(b.a.colourCountMap[0][0], -7);
}

TEST(VarianceMaps, ActivityMaps)
{
    Picture8 pic(20, 16);
    for (int c = 0; c < 36; ++c)
        pic.FillLuma(c, 0, c + 1, 32, c % 2 ? 255 : 0);
    std::vector<uint64_t> mem(size_t(CMpxFrameVariance_C::GetBufferSize(20, 16, 1, 0, 0) / 8));
    CMpxFrameVariance_C a;
    a.Bind(mem.data(), CMpxFrameVariance_C::kFormat8Planar, pic.Planes(), 1, 0, 0);
    a.extMap[1][1] = -3;
    a.CalcVarianceMaps8(pic.Planes(), 0, 16, 1, 16); // goes on into the activity maps
    EXPECT_EQ(a.extMap[0][0], 56 * 255);
    EXPECT_EQ(a.extMap[0][2], 56 * 255); // a partial block read whole
    EXPECT_EQ(a.extMap[1][0], 16 * 15 * 255);
    EXPECT_EQ(a.extMap[1][1], -3); // no clipped edge blocks at the larger levels
    pic.FillLuma(0, 0, 36, 32, 40);
    a.CalcActivityMaps8(pic.Planes(), 0, 16, 0);
    EXPECT_EQ(a.extMap[0][0], 0);
}

TEST(VarianceMaps, MacroblockQpOffsets)
{
    MpxAnalysisPlanes p;
    p.width = 1920, p.height = 32;
    std::vector<uint64_t> mem(size_t(CMpxFrameVariance_C::GetBufferSize(1920, 32, 0, 0, 0) / 8));
    CMpxFrameVariance_C a;
    a.Bind(mem.data(), CMpxFrameVariance_C::kFormat8Planar, p, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        a.varMap[0][size_t(i / 2) * a.blocksStride[0] + i % 2] = 0;
    struct VarCase {
        int avg, mode, offset;
    } varCases[] = {{1, 1, 0}, {100, 2, -6}, {100, 1, -4}, {56, 2, -6}};
    for (const VarCase& k : varCases) {
        a.avgMinVar8Plus1 = k.avg;
        EXPECT_EQ(a.MbVarianceQpOffset(0, 0, k.mode), k.offset) << k.avg << " mode " << k.mode;
    }
    a.varMap[0][1] = 300; // the minimum of the four stays 0
    EXPECT_EQ(a.MbVarianceQpOffset(0, 0, 1), -4);
    EXPECT_EQ(a.MbVarianceQpOffset(1920, 0, 1), 0); // beyond the grid

    struct FlatCase {
        int width, var, offset;
    } flatCases[] = {{1920, 100, -4}, {1920, 101, 0}, {3840, 100, -2}};
    for (const FlatCase& k : flatCases) {
        a.blocksW[1] = k.width / 16;
        a.varMap[1][0] = k.var;
        EXPECT_EQ(a.FlatMbQpOffset(0, 0), k.offset) << k.width << " " << k.var;
    }
    a.blocksW[1] = 120;

    struct ColourCase {
        int c0, c1, c2, mode1, mode2;
    } colourCases[] = {{13, 12, 0, -1, -1}, {44, 0, 0, -3, -5}, {0, 0, 60, 0, -6}, {-5, 12, 0, 0, 0}, {0, 52, 0, -3, -6}};
    for (const ColourCase& k : colourCases) {
        a.colourCountMap[0][17] = k.c0, a.colourCountMap[1][17] = k.c1, a.colourCountMap[2][17] = k.c2;
        EXPECT_EQ(a.ColourQpOffset(17 * 16, 0, 1), k.mode1) << k.c0 << " " << k.c1 << " " << k.c2;
        EXPECT_EQ(a.ColourQpOffset(17 * 16, 0, 2), k.mode2) << k.c0 << " " << k.c1 << " " << k.c2;
    }
}

TEST(VarianceMaps, ReadsTheEncodersPictures)
{
    frames::CFrame f;
    std::vector<uint64_t> store(1 << 14);
    f.AttachBuffer(store.data(), uint32_t(store.size() * 8));
    ASSERT_EQ(f.SetLayout(32, 32, 16, 16, frames::kChroma420), 0u);
    ASSERT_NE(f.m_pLuma, nullptr);
    const MpxAnalysisPlanes p = MpxPlanesOf(f);
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.chromaFormat, 1);
    uint8_t* y = static_cast<uint8_t*>(f.m_pLuma);
    for (int r = 0; r < 32 + 8; ++r)
        for (int c = 0; c < 32 + 8; ++c)
            y[std::ptrdiff_t(r) * p.lumaPitch + c] = uint8_t(r < 8 && c < 8 ? (c % 2 ? 255 : 0) : 40);
    std::vector<uint64_t> mem(size_t(CMpxFrameVariance_C::GetBufferSize(32, 32, 0, 0, 0) / 8));
    CMpxFrameVariance_C a;
    a.Bind(mem.data(), CMpxFrameVariance_C::kFormat8Planar, p, 0, 0, 0);
    a.CalcVarianceMaps8(p, 0, 32, 0, 16);
    EXPECT_EQ(a.varMap[0][0], 16256);
    EXPECT_EQ(a.meanMap[0][1], 40);
}
