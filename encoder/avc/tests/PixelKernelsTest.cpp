// The pixel kernels, the transform and scaling engine, the picture's
// macroblock addressing and the loop-filter kernels on crafted values whose
// results follow from the standard's formulas.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "CAvcP16Frame.h"
#include "CVBNObject.h"
#include "CAvcTransformScaling.h"
#include "CMpxRoundingControl.h"
#include "CAvcIntraMbDecision.h"
#include "CAvcIntraModePredictor.h"
#include "CAvcIntraModePredictor16bit.h"
#include "IntraInPlace8x8.h"
#include "ModeCostTerms.h"
#include "MotionRecordRoutines.h"
#include "MpxMbQuantState.h"
#include "MpxRcController.h"
#include "MpxRcRecords.h"
#include "IntraCostKernelsP16.h"
#include "P16BlockConversion.h"
#include "ProcessorFeatures.h"
#include "CHmlP16Deblocking.h"
#include "P16EdgeFilters.h"
#include "P16IntraPred.h"
#include "P16ReconKernels.h"

namespace tvcore {
namespace {

// A 16-bit plane with a margin, filled with a value.
struct Plane {
    explicit Plane(int w = 48, int h = 48, uint16_t fill = 0) : pitch(w), samples(size_t(w) * h, fill) {}
    uint16_t* At(int x, int y) { return samples.data() + y * pitch + x; }
    int pitch;
    std::vector<uint16_t> samples;
};

TEST(ReconKernels, SparsePathsEqualTheFullTransform)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-600, 600), sample(0, 1023);
    // Coefficient supports: DC only, row 0, column 0, everything.
    const uint32_t supports4[4] = {0x1, 0xF, 0x1111, 0xFFFF};
    for (int trial = 0; trial < 200; ++trial) {
        const uint32_t support = supports4[trial % 4];
        int32_t c[16] = {};
        for (int k = 0; k < 16; ++k)
            if ((support >> k) & 1)
                c[k] = value(rng);
        Plane a(8, 8), b(8, 8);
        for (size_t i = 0; i < a.samples.size(); ++i)
            a.samples[i] = b.samples[i] = uint16_t(sample(rng));
        AvcReconstruct4x4P16(c, a.At(0, 0), 8, support, 2);
        int32_t r[16];
        AvcInvTransform4x4P16(c, r);
        AvcAddResidual4x4P16(r, b.At(0, 0), 8, 1, 2);
        ASSERT_EQ(a.samples, b.samples) << "support " << std::hex << support;
    }
    for (int trial = 0; trial < 200; ++trial) {
        const int kind = trial % 4;
        int32_t c[64] = {};
        for (int k = 0; k < 64; ++k) {
            const bool on = kind == 0 ? k == 0 : kind == 1 ? k < 8 : kind == 2 ? k % 8 == 0 : true;
            if (on)
                c[k] = value(rng);
        }
        const uint32_t pattern = kind == 0 ? 1 : kind == 1 ? 0x0F : kind == 2 ? 0x10001 : 0xFFFFFFFF;
        Plane a(8, 8), b(8, 8);
        for (size_t i = 0; i < a.samples.size(); ++i)
            a.samples[i] = b.samples[i] = uint16_t(sample(rng));
        AvcReconstruct8x8P16(c, a.At(0, 0), 8, pattern, 2);
        AvcReconstruct8x8FullP16(c, b.At(0, 0), 8, 0, 2);
        ASSERT_EQ(a.samples, b.samples) << "kind " << kind;
    }
}

TEST(ReconKernels, ClipsAndLeavesTheOtherChromaComponent)
{
    Plane p(16, 4, 1000);
    int32_t c[16] = {};
    c[0] = 64 * 100; // +100 on every sample
    AvcReconstructChroma4x4P16(c, p.At(0, 0), 16, 1, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(*p.At(x, y), x % 2 ? 1000 : 1023) << x << "," << y;
    c[0] = -33; // (-33 + 32) >> 6 = -1
    Plane q(4, 4, 0);
    AvcReconstruct4x4P16(c, q.At(0, 0), 4, 1, 0);
    EXPECT_EQ(*q.At(0, 0), 0);
    int32_t r[16];
    int32_t t[16] = {};
    t[1] = 640; // one horizontal frequency: column-ordered residual
    AvcInvTransform4x4P16(t, r);
    EXPECT_EQ(r[0], r[1]); // the same column holds equal values
    EXPECT_NE(r[0], r[4]);
}

TEST(TransformEngine, ForwardTransformsOnEdgeValues)
{
    MacroblockCoefficients mc{};
    CAvcTransformScaling e;
    ASSERT_EQ(e.Create(100, nullptr, nullptr), 0u);
    e.Attach(&mc);
    int32_t res[16] = {};
    res[0] = 1;
    e.Forward4x4(res, 0, 0);
    const int first[4] = {1, 2, 1, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(mc.lumaCoeffs[k], first[k / 4] * first[k % 4]) << k;
    EXPECT_EQ(mc.lumaNonzeroWords[0], 0xFFFFu);
    int32_t res8[64];
    for (int32_t& v : res8)
        v = -1;
    e.Forward8x8(res8, 1, 0);
    EXPECT_EQ(mc.lumaCoeffs[64], -64);
    for (int k = 1; k < 64; ++k)
        EXPECT_EQ(mc.lumaCoeffs[64 + k], 0) << k;
    // Luma DC on the spatial grid: block 2 lies below block 0.
    for (int i = 0; i < 16; ++i)
        mc.lumaDcCoeffs[i] = 0;
    mc.lumaDcCoeffs[2] = 2; // cell (1, 0)
    e.ForwardLumaDc();
    EXPECT_EQ(mc.lumaDcCoeffs[0], 1);
    EXPECT_EQ(mc.lumaDcCoeffs[4], 1);  // vertical frequency 1, row factor +1
    EXPECT_EQ(mc.lumaDcCoeffs[8], -1); // vertical frequency 2, row factor -1
    EXPECT_EQ(mc.lumaDcCoeffs[1], 1);  // horizontal frequencies see column 0
    // The inverse of the 2x4 chroma DC transform undoes the forward one up to its gain of 8.
    const int32_t x[8] = {3, -1, 4, 1, -5, 9, 2, -6};
    std::memcpy(mc.cbDcCoeffs, x, sizeof x);
    e.ForwardChromaDc2x4(0);
    e.InverseChromaDc2x4(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e.dequantChromaDc[i], 8 * x[i]) << i;
}

TEST(TransformEngine, QuantisationAndDequantisationTable)
{
    MacroblockCoefficients mc{};
    CMpxRoundingControl rc;
    CAvcTransformScaling e;
    ASSERT_EQ(e.Create(100, nullptr, &rc), 0u);
    e.Attach(&mc);
    e.SetSliceParams(0, 0);
    e.SetMacroblockQp(-1, -1, 28, 0, 2, 1, 0, 0); // qP' 28, I slice
    e.SelectLuma();
    EXPECT_EQ(e.current.qbits, 19);
    EXPECT_EQ(e.current.acOffset, 174762);
    struct Row {
        int32_t coefficient;
        int32_t level;
    } rows[] = {{100, 1}, {-100, -1}, {30, 0}, {0, 0}, {1000000, 15625}};
    for (const Row& r : rows) {
        mc.lumaCoeffs[0] = r.coefficient;
        mc.lumaNonzeroWords[0] = 1;
        const uint32_t result = e.Quant4x4Flat(0, &mc.lumaNonzeroWords[0]);
        EXPECT_EQ(mc.lumaCoeffs[0], r.level) << r.coefficient;
        EXPECT_EQ(result & 0xFF, r.level ? 1u : 0u);
        EXPECT_EQ(mc.lumaNonzeroWords[0], r.level ? 1u : 0u);
    }
    // AC quantisation keeps position 0 and bit 0.
    for (int k = 0; k < 16; ++k)
        mc.lumaCoeffs[16 + k] = 5000;
    mc.lumaNonzeroWords[1] = 0xFFFF;
    const uint32_t ac = e.QuantAc4x4Flat(1, &mc.lumaNonzeroWords[1]);
    EXPECT_EQ(mc.lumaCoeffs[16], 5000);
    EXPECT_EQ(mc.lumaNonzeroWords[1] & 1, 1u);
    EXPECT_EQ(ac & 0xFF00, 0xFF00u) << "levels above 1 mark the block";
    // A zero mask leaves the coefficients as they are.
    mc.lumaCoeffs[32] = 777;
    mc.lumaNonzeroWords[2] = 0;
    EXPECT_EQ(e.Quant4x4Flat(2, &mc.lumaNonzeroWords[2]), 0u);
    EXPECT_EQ(mc.lumaCoeffs[32], 777);
    // Flat dequantisation at qP' 28: level 1 at position 0 gives 256, -2 at position 5 gives -800.
    std::memset(mc.lumaCoeffs + 48, 0, 64);
    mc.lumaCoeffs[48] = 1;
    mc.lumaCoeffs[48 + 5] = -2;
    mc.lumaNonzeroWords[3] = 0x21;
    e.Dequant4x4Flat(3, &mc.lumaNonzeroWords[3]);
    EXPECT_EQ(e.dequant[48], 256);
    EXPECT_EQ(e.dequant[48 + 5], -800);
    // Intra 16x16 DC at qP' 5: (f x 18 + 2) >> 2.
    e.SetMacroblockQp(-1, -1, 5, 0, 2, 1, 0, 0);
    e.SelectLuma();
    for (int i = 0; i < 16; ++i)
        e.dequantLumaDc[i] = 1;
    e.DequantLumaDcFlat();
    EXPECT_EQ(e.dequantLumaDc[0], 5);
}

TEST(TransformEngine, LumaDcClampOnlyWithoutMatrices)
{
    for (int profile : {77, 110}) {
        MacroblockCoefficients mc{};
        CMpxRoundingControl rc;
        CAvcTransformScaling e;
        ASSERT_EQ(e.Create(profile, nullptr, &rc), 0u);
        e.Attach(&mc);
        e.SetSliceParams(0, 0);
        e.SetMacroblockQp(-1, -1, 0, 0, 2, 1, 0, 0);
        e.SelectLuma();
        // (a x 13107 + 2 x 10922) >> 16 = 3000 for a = 15000.
        mc.lumaDcCoeffs[0] = 15000;
        mc.lumaDcCoeffs[1] = -15000;
        e.QuantLumaDc();
        EXPECT_EQ(mc.lumaDcCoeffs[0], profile == 77 ? 2047 : 3000);
        EXPECT_EQ(mc.lumaDcCoeffs[1], profile == 77 ? -2047 : -3000);
    }
}

TEST(TransformEngine, QpSetsAndRoundingOffsets)
{
    CAvcTransformScaling e;
    ASSERT_EQ(e.Create(100, nullptr, nullptr), 0u);
    e.SetSliceParams(0, 2);
    e.SetMacroblockQp(-1, -1, 30, 0, 2, 1, 0, 0);
    EXPECT_EQ(e.chroma.qp, 29);
    e.SetSliceParams(12, 2);
    e.SetMacroblockQp(-1, -1, 51, 0, 2, 1, 0, 0);
    EXPECT_EQ(e.chroma.qp, 39);
    e.SetSliceParams(-12, 0);
    e.SetMacroblockQp(-1, -1, -12, 0, 2, 1, 12, 12);
    EXPECT_EQ(e.chroma.qp, 0);
    e.SetSliceParams(0, 2);
    e.SetMacroblockQp(-1, -1, 24, 0, 2, 1, 0, 0); // qbits 19
    EXPECT_EQ(e.luma.acOffset, 65536);
    EXPECT_EQ(e.luma.dcOffset, 131072);
    e.SetMacroblockQp(-1, -1, 24, 0, 0, 1, 0, 0);
    EXPECT_EQ(e.luma.acOffset, 131072);
    EXPECT_EQ(e.luma.dcOffset, 98304);
    e.SetMacroblockQp(-1, -1, 30, 51, 2, 1, 0, 0);
    EXPECT_EQ(e.virtualQpFlag, 0);
    e.SetMacroblockQp(-1, -1, 30, 52, 2, 1, 0, 12);
    EXPECT_EQ(e.virtualQpFlag, 1);
    EXPECT_EQ(e.chromaVirtual.qp, 52);
    int32_t out;
    EXPECT_EQ(AdjustRoundingOffset(10, 4, 4, 5, 6, 0, 16, 10922, &out), 1);
    EXPECT_EQ(out, 36864);
    EXPECT_EQ(AdjustRoundingOffset(10, 4, 4, 2, 6, 0, 16, 10922, &out), 0);
    EXPECT_EQ(AdjustRoundingOffset(10, 4, 4, 5, 5, 0, 16, 10922, &out), 0);
    EXPECT_EQ(AdjustRoundingOffset(30, 4, 4, 5, 6, 0, 16, 10922, &out), 0);
}

TEST(TransformEngine, VirtualQpThinsLevels)
{
    MacroblockCoefficients mc{};
    CMpxRoundingControl rc;
    CAvcTransformScaling e;
    ASSERT_EQ(e.Create(100, nullptr, &rc), 0u);
    e.Attach(&mc);
    e.SetSliceParams(0, 0);
    for (int vqp : {0, 60}) {
        e.SetMacroblockQp(-1, -1, 30, vqp, 2, 1, 0, 0);
        e.SelectLuma();
        mc.lumaCoeffs[0] = 100;    // small: level 1 at QP 30, gone at 60
        mc.lumaCoeffs[1] = 100000; // large: survives and keeps its QP 30 level
        mc.lumaNonzeroWords[0] = 0xFFFF;
        e.Quant4x4Flat(0, &mc.lumaNonzeroWords[0]);
        EXPECT_EQ(mc.lumaCoeffs[0], vqp ? 0 : 1) << vqp;
        EXPECT_EQ(mc.lumaCoeffs[1], (100000LL * 8066 + 349525) >> 20) << vqp;
    }
}

TEST(RoundingControl, OffsetTable)
{
    CMpxRoundingControl rc;
    int32_t o[64];
    rc.FillOffsets(8, 8, o, 6, 0, 3, 0, 0);
    for (int i = 0; i < 64; ++i) {
        const int r = i / 8, c = i % 8;
        const bool low = (r <= 1 && c <= 2) || (r == 2 && c <= 1);
        EXPECT_EQ(o[i], low ? 75 : 6) << i;
    }
    rc.FillOffsets(4, 4, o, 10, 0, 1, 2, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(o[i], (i == 1 || i == 3 || i == 4 || i == 12 || i == 15) ? 30 : 20) << i;
    rc.FillOffsets(4, 4, o, 10, 0, 17, 0, 0);
    EXPECT_EQ(o[1], 70);
    rc.FillOffsets(4, 4, o, 10, 99, 2, 0, 0);
    EXPECT_EQ(o[0], 99);
    EXPECT_EQ(o[15], 10);
    for (int mode : {5, 15, 21}) {
        o[0] = -7;
        rc.FillOffsets(4, 4, o, 10, 99, mode, 0, 0);
        EXPECT_EQ(o[0], -7) << mode;
    }
    o[1] = -7;
    rc.FillOffsets(4, 4, o, 10, 99, 0, 0, 1);
    EXPECT_EQ(o[0], 10);
    EXPECT_EQ(o[1], -7) << "single entry";
}

TEST(IntraPrediction, EdgeRulesAt10Bits)
{
    Plane p(32, 32, 300);
    // 4x4 DC with nothing available: half range.
    AvcPredIntra4x4P16(p.At(8, 8), 32, 2 | 0x40 | 0x80, 2);
    EXPECT_EQ(*p.At(11, 11), 512);
    // Diagonal down-left without the top right: p[3,-1] everywhere beyond.
    Plane d(32, 32, 0);
    for (int i = 0; i < 8; ++i)
        *d.At(8 + i, 7) = uint16_t(100 + 10 * i);
    AvcPredIntra4x4P16(d.At(8, 8), 32, 3 | 0x20, 2);
    EXPECT_EQ(*d.At(11, 11), 130);
    AvcPredIntra4x4P16(d.At(8, 8), 32, 3, 2);
    EXPECT_EQ(*d.At(11, 11), (160 + 3 * 170 + 2) >> 2);
    // Modes 9..15 leave blocks untouched; the picture refuses them for 8x8.
    Plane u(32, 32, 77);
    AvcPredIntra4x4P16(u.At(8, 8), 32, 12, 2);
    AvcPredIntra8x8P16(u.At(8, 8), 32, 9, 2);
    EXPECT_EQ(*u.At(8, 8), 77);
    // 16x16 DC with availability 192: 512.
    Plane s(48, 48, 5);
    AvcPredIntra16x16P16(s.At(16, 16), 48, 2, 192, 2);
    EXPECT_EQ(*s.At(31, 31), 512);
    // Plane prediction on a flat 1023 neighbourhood stays 1023.
    Plane f(48, 48, 1023);
    AvcPredIntra16x16P16(f.At(16, 16), 48, 3, 0, 2);
    EXPECT_EQ(*f.At(16, 16), 1023);
    EXPECT_EQ(*f.At(31, 31), 1023);
    // 8x8 vertical without the top right: p'[7] = (p6 + 3 p7 + 2) >> 2.
    Plane v(32, 32, 0);
    for (int i = 0; i < 16; ++i)
        *v.At(8 + i, 7) = uint16_t(10 * i);
    *v.At(7, 7) = 0;
    AvcPredIntra8x8P16(v.At(8, 8), 32, 0 | 0x20 | 0x40, 2);
    EXPECT_EQ(*v.At(15, 15), (60 + 3 * 70 + 2) >> 2);
    // 8x8 with the corner unavailable: weight 3 on p[0,-1].
    AvcPredIntra8x8P16(v.At(8, 8), 32, 0 | 0x100 | 0x40, 2);
    EXPECT_EQ(*v.At(8, 8), (3 * 0 + 10 + 2) >> 2);
}

TEST(IntraPrediction, ChromaDcHalvesAndComponents)
{
    // Interleaved plane: Cb even, Cr odd. Top Cb row 0..7 = 100..107, left Cb = 200.
    Plane p(64, 32, 0);
    uint16_t* cb = p.At(16, 8);
    for (int x = 0; x < 8; ++x) {
        cb[-64 + 2 * x] = uint16_t(100 + x);
        cb[-64 + 2 * x + 1] = 999;
    }
    for (int y = 0; y < 8; ++y)
        cb[64 * y - 2] = 200;
    AvcPredIntraChromaP16(cb, cb + 1, 64, 0 | 3u << 21, 8, 2); // no left column
    EXPECT_EQ(cb[64 * 4], (100 + 101 + 102 + 103 + 2) >> 2);
    EXPECT_EQ(cb[64 * 4 + 8], (104 + 105 + 106 + 107 + 2) >> 2);
    EXPECT_EQ(cb[1], 999) << "Cr predicted from its own top row";
    AvcPredIntraChromaP16(cb, cb + 1, 64, 0 | 1u << 21, 8, 2); // lower left half missing
    EXPECT_EQ(cb[64 * 4], (100 + 101 + 102 + 103 + 2) >> 2);
    EXPECT_EQ(cb[0], (100 + 101 + 102 + 103 + 800 + 4) >> 3);
}

// A block whose unavailable neighbours lie on inaccessible pages: each row
// (and the row above) starts a page of its own, the page before each row
// holds its left column, the page before the row above its corner. A kernel
// that reads a neighbour the flags call unavailable faults, as a read of a
// slice another worker is coding would race.
class GuardedBlock {
public:
    GuardedBlock()
    {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        bytes_ = page_ * (2 * kRows + 1);
        void* m = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint16_t*>(m);
        if (!base_)
            return;
        std::mt19937 rng(58);
        for (size_t i = 0; i < bytes_ / 2; ++i)
            base_[i] = uint16_t(rng() & 1023);
    }
    ~GuardedBlock()
    {
        if (base_)
            munmap(base_, bytes_);
    }
    bool Ok() const { return base_ != nullptr; }
    // Row y (-1 for the row above) of the block.
    uint16_t* Row(int y) const { return base_ + (2 * size_t(y + 1) + 1) * (page_ / 2); }
    int Pitch() const { return int(page_); } // two pages, in samples
    // Takes the top row (and corner) and the left column from row leftFrom on away.
    void Guard(bool top, int leftFrom)
    {
        if (top)
            Protect(1, PROT_NONE);
        if (top || leftFrom < 16)
            Protect(0, PROT_NONE);
        for (int y = leftFrom; y < 16; ++y)
            Protect(2 * size_t(y + 1), PROT_NONE);
    }
    void Unguard() { mprotect(base_, bytes_, PROT_READ | PROT_WRITE); }

private:
    static constexpr size_t kRows = 17;
    void Protect(size_t pageIndex, int prot) { mprotect(reinterpret_cast<char*>(base_) + pageIndex * page_, page_, prot); }
    size_t page_ = 0, bytes_ = 0;
    uint16_t* base_ = nullptr;
};

TEST(IntraPrediction, ReadsOnlyAvailableNeighbours)
{
    enum Kind { k4x4, k8x8, k16x16, kChroma8, kChroma16 };
    struct Case {
        Kind kind;
        uint32_t mode; // mode byte, mode with availability, or chroma mode word
        uint32_t availability; // 16x16 only
        bool noTop;
        int leftFrom; // 16: left column available
        const char* what;
    };
    const uint32_t noTopByte = kIntraNoTop | kIntraNoTopRight;
    const Case cases[] = {
        // Modes whose byte carries no availability bits.
        {k4x4, 1, 0, true, 16, "4x4 horizontal"},
        {k4x4, 8, 0, true, 16, "4x4 horizontal up"},
        {k4x4, 0, 0, false, 0, "4x4 vertical"},
        {k4x4, 3, 0, false, 0, "4x4 diagonal down left"},
        {k4x4, 7 | kIntraNoTopRight, 0, false, 0, "4x4 vertical left"},
        {k4x4, 2 | kIntraNoTop, 0, true, 16, "4x4 DC, no top"},
        {k4x4, 2 | kIntraNoLeft, 0, false, 0, "4x4 DC, no left"},
        {k4x4, 2 | kIntraNoTop | kIntraNoLeft, 0, true, 0, "4x4 DC, nothing"},
        {k8x8, 1 | noTopByte | kIntraNoTopLeft, 0, true, 16, "8x8 horizontal"},
        {k8x8, 8 | noTopByte | kIntraNoTopLeft, 0, true, 16, "8x8 horizontal up"},
        {k8x8, 2 | noTopByte | kIntraNoTopLeft, 0, true, 16, "8x8 DC, no top"},
        {k8x8, 0 | kIntraNoLeft | kIntraNoTopLeft, 0, false, 0, "8x8 vertical"},
        {k8x8, 3 | kIntraNoLeft | kIntraNoTopLeft, 0, false, 0, "8x8 diagonal down left"},
        {k8x8, 2 | kIntraNoLeft | kIntraNoTopLeft, 0, false, 0, "8x8 DC, no left"},
        {k16x16, 1, 128, true, 16, "16x16 horizontal"},
        {k16x16, 2, 128, true, 16, "16x16 DC, no top"},
        {k16x16, 0, 64, false, 0, "16x16 vertical"},
        {k16x16, 2, 192, true, 0, "16x16 DC, nothing"},
        {kChroma8, 0 | 4u << 21, 0, true, 16, "chroma 4:2:0 DC, no top"},
        {kChroma16, 0 | 4u << 21, 0, true, 16, "chroma 4:2:2 DC, no top"},
        {kChroma8, 0 | 3u << 21, 0, false, 0, "chroma 4:2:0 DC, no left"},
        {kChroma16, 0 | 1u << 21, 0, false, 8, "chroma 4:2:2 DC, lower left half missing"},
        {kChroma16, 0 | 7u << 21, 0, true, 0, "chroma 4:2:2 DC, nothing"},
        {kChroma16, 1 | 4u << 21, 0, true, 16, "chroma horizontal"},
        {kChroma16, 2 | 3u << 21, 0, false, 0, "chroma vertical"},
    };
    for (const Case& c : cases) {
        GuardedBlock g;
        ASSERT_TRUE(g.Ok());
        // The same samples in ordinary memory give the expected prediction.
        const int pitch = g.Pitch();
        std::vector<uint16_t> open(size_t(pitch) * 18);
        uint16_t* ref = open.data() + pitch + 8;
        for (int y = -1; y < 16; ++y) // from the left column (and corner) on
            std::memcpy(ref + y * pitch - 8, g.Row(y) - 8, 80);
        auto predict = [&](uint16_t* b) {
            switch (c.kind) {
            case k4x4: AvcPredIntra4x4P16(b, pitch, c.mode, 2); break;
            case k8x8: AvcPredIntra8x8P16(b, pitch, c.mode, 2); break;
            case k16x16: AvcPredIntra16x16P16(b, pitch, c.mode, c.availability, 2); break;
            default: AvcPredIntraChromaP16(b, b + 1, pitch, c.mode, c.kind == kChroma8 ? 8 : 16, 2); break;
            }
        };
        predict(ref);
        g.Guard(c.noTop, c.leftFrom);
        predict(g.Row(0)); // faults on a read of an unavailable neighbour
        g.Unguard();
        for (int y = 0; y < 16; ++y)
            ASSERT_EQ(0, std::memcmp(ref + y * pitch, g.Row(y), 64)) << c.what << ", row " << y;
    }
}

TEST(P16Frame, MacroblockPositions)
{
    frames::CAvcP16Frame f;
    ASSERT_EQ(f.Allocate(128, 128, 32, 32, frames::kChroma420), 0u);
    f.SetMacroblock(3, 5, 1);
    EXPECT_EQ(f.m_pMbLuma, f.LumaAt(48, 65));
    EXPECT_EQ(f.m_pMbCb, f.ChromaAt(24, 33));
    EXPECT_EQ(f.m_nMbY, 64);
    EXPECT_EQ(f.LumaRow(1) - f.LumaRow(0), 2 * f.m_nLumaPitch);
    f.SetMacroblock(3, 5, 0);
    EXPECT_EQ(f.m_pMbLuma, f.LumaAt(48, 80));
    EXPECT_EQ(f.m_pMbCb, f.ChromaAt(24, 40));
    f.m_nTag[1] = 512;
    f.m_nTag[3] = 256;
    f.SetMacroblock(0, 32, 0);
    EXPECT_EQ(f.m_pMbLuma, f.Luma());
    EXPECT_EQ(f.m_pMbCb, f.Cb());
    EXPECT_EQ(f.PredictIntra8x8(0, 12), 1u) << "a mode without a kernel is refused";
    // A zero pattern leaves the block; a Cr-only pattern reconstructs both components.
    f.m_nTag[1] = f.m_nTag[3] = 0;
    f.SetMacroblock(1, 1, 0);
    std::fill(f.LumaRow(0), f.LumaRow(0) + 16, 50);
    int32_t coeffs[512] = {};
    coeffs[0] = 640;
    f.ReconstructLuma4x4(0, coeffs, 0);
    EXPECT_EQ(f.LumaRow(0)[0], 50);
    coeffs[256] = 640;
    coeffs[320] = 1280;
    f.m_pMbCb[0] = f.m_pMbCr[0] = 50;
    f.ReconstructChroma4x4(16, coeffs + 256, 0, 1);
    EXPECT_EQ(f.m_pMbCb[0], 60);
    EXPECT_EQ(f.m_pMbCr[0], 70);
}

struct FilterCase {
    uint32_t shift;
    int indexA, indexB;
    int tc0;
    uint16_t in[8];
    uint16_t bsLt4[8];
    uint16_t bs4[8];
};

TEST(EdgeFilters, LumaLinesByBitDepth)
{
    const FilterCase cases[] = {
        // The worked 10-bit line.
        {2, 40, 40, 5, {500, 502, 505, 510, 540, 538, 536, 535}, {500, 502, 513, 521, 529, 530, 536, 535},
         {500, 508, 514, 519, 527, 531, 533, 535}},
        // The same line at 8 bits, scaled down: thresholds and tC scale with the depth.
        {0, 40, 40, 5, {125, 125, 126, 127, 135, 134, 134, 133}, {125, 125, 128, 130, 132, 132, 134, 133},
         {125, 127, 128, 129, 132, 133, 133, 133}},
        // indexA below 16: nothing moves at any depth.
        {4, 15, 40, 5, {500, 502, 505, 510, 540, 538, 536, 535}, {500, 502, 505, 510, 540, 538, 536, 535},
         {500, 502, 505, 510, 540, 538, 536, 535}},
        // 14 bits at the top of the range, thresholds of indexA 51.
        {6, 51, 51, 25, {16383, 16383, 16383, 16000, 16383, 16383, 16383, 16383},
         {16383, 16383, 16287, 16192, 16191, 16287, 16383, 16383},
         {16383, 16335, 16287, 16287, 16287, 16287, 16335, 16383}},
        // 12 bits: beta' 13 << 4 = 208 rejects a p1 - p0 step of 208.
        {4, 40, 40, 5, {1000, 1000, 1000, 1208, 1300, 1300, 1300, 1300},
         {1000, 1000, 1000, 1208, 1300, 1300, 1300, 1300}, {1000, 1000, 1000, 1208, 1300, 1300, 1300, 1300}},
    };
    for (const FilterCase& c : cases) {
        for (int strong = 0; strong < 2; ++strong) {
            uint16_t line[16];
            std::memcpy(line, c.in, sizeof c.in);
            const uint8_t bs[4] = {2, 2, 2, 2}, tc[4] = {uint8_t(c.tc0), uint8_t(c.tc0), uint8_t(c.tc0), uint8_t(c.tc0)};
            // A vertical edge of 16 lines of one repeated line.
            std::vector<uint16_t> block(16 * 8);
            for (int i = 0; i < 16; ++i)
                std::memcpy(&block[size_t(i) * 8], line, 16);
            if (strong)
                HmlP16LumaVerEdgeBs4(block.data(), block.data() + 4, 8, c.indexA, c.indexB, c.shift);
            else
                HmlP16LumaVerEdgeBsLt4(block.data(), block.data() + 4, 8, c.indexA, c.indexB, bs, tc, c.shift);
            const uint16_t* want = strong ? c.bs4 : c.bsLt4;
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(block[size_t(15) * 8 + size_t(k)], want[k]) << "shift " << c.shift << " strong " << strong
                                                                      << " sample " << k;
        }
    }
}

TEST(EdgeFilters, ChromaLinesSegmentsAndThresholds)
{
    // Worked chroma line at 10 bits in the interleaved plane (Cr untouched).
    uint16_t row[16] = {0, 7, 0, 7, 600, 7, 610, 7, 640, 7, 650, 7, 0, 7, 0, 7};
    const uint8_t bs[4] = {1, 1, 1, 1}, tc[4] = {4, 4, 4, 4};
    uint16_t a[16], b[16];
    std::memcpy(a, row, sizeof row);
    std::memcpy(b, row, sizeof row);
    // One column of a horizontal edge whose rows lie 2 samples apart.
    HmlP16ChromaHorEdgeBsLt4(a, a + 8, 2, 40, 40, bs, tc, 2, 1);
    EXPECT_EQ(a[6], 619);
    EXPECT_EQ(a[8], 631);
    // A vertical edge of one line.
    HmlP16ChromaVerEdgeBs4(b, b + 8, 0, 40, 40, 2, 1);
    EXPECT_EQ(b[6], 615);
    EXPECT_EQ(b[8], 635);
    EXPECT_EQ(b[7], 7);
    // |p0 - q0| equal to alpha leaves the line: alpha' 80 << 2 = 320.
    uint16_t e[8] = {0, 0, 100, 100, 420, 420, 0, 0};
    const uint8_t all[4] = {3, 3, 3, 3};
    HmlP16LumaHorEdgeBsLt4(e, e + 4, 1, 40, 51, all, tc, 2);
    EXPECT_EQ(e[3], 100);
    // A zero bS byte leaves its segment even with a tC0.
    std::vector<uint16_t> plane(16 * 8);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 8; ++k)
            plane[size_t(i) * 8 + size_t(k)] = k < 4 ? 500 : 520;
    const uint8_t some[4] = {0, 2, 0, 0};
    HmlP16LumaVerEdgeBsLt4(plane.data(), plane.data() + 4, 8, 40, 40, some, tc, 2);
    EXPECT_EQ(plane[3], 500);
    EXPECT_NE(plane[4 * 8 + 3], 500);
    EXPECT_EQ(plane[8 * 8 + 3], 500);
}

TEST(IntraCosts, SatdNormalisations)
{
    uint16_t src[64] = {}, pred[64] = {};
    src[9] = 7; // row 1, column 1: inside the 4x4 and the 8x8 block
    EXPECT_EQ(MpxSatd4x4P16(src, pred, 8, 8), 56);
    EXPECT_EQ(MpxSatd8x8P16(src, pred, 8, 8), 112);
    for (uint16_t& v : src)
        v = 3;
    EXPECT_EQ(MpxSatd4x4P16(src, pred, 8, 0), 24);
    EXPECT_EQ(MpxSatd8x8P16(src, pred, 8, 0), 48);
    struct Row {
        int16_t v;
        int32_t cost;
    } rows[] = {{1, 7}, {-1, 15}, {4, 38}, {-4, 38}, {3, 22}};
    for (const Row& r : rows) {
        int16_t res[256] = {};
        res[0] = r.v;
        EXPECT_EQ(MpxSatdIntra16x16(res, 99), r.cost) << r.v;
    }
    int16_t flat[256];
    for (int16_t& v : flat)
        v = -5;
    EXPECT_EQ(MpxSatdIntra16x16(flat, 0), 160);
    // The chroma horizontal form stops after a left half that reaches the bound.
    uint16_t rows8[4 * 16] = {};
    rows8[0] = 10;
    rows8[8] = 10; // right half, Cb sample 4 of row 0
    const uint16_t left[4] = {};
    const int32_t leftHalf = MpxSatdChroma8x4HorP16(rows8, left, 16, 0);
    EXPECT_EQ(leftHalf, 80);
    EXPECT_EQ(MpxSatdChroma8x4HorP16(rows8, left, 16, 80), 80);
    EXPECT_EQ(MpxSatdChroma8x4HorP16(rows8, left, 16, 81), 160);
}

// A macroblock of 16-bit samples with its neighbours in one plane.
struct MbPlane {
    MbPlane() : p(48, 48, 0) {}
    uint16_t* Mb() { return p.At(16, 16); }
    Plane p;
};

TEST(IntraModeSearch, CraftedBlocksGiveKnownModes)
{
    CAvcIntraModePredictor16bit pr;
    pr.Init(nullptr, 0);
    struct Case {
        const char* name;
        int pattern; // 0 vertical stripes, 1 horizontal stripes, 2 flat, 3 ramp
        uint8_t mode16;
    } cases[] = {{"vertical stripes", 0, 0}, {"horizontal stripes", 1, 1}, {"flat", 2, 0}, {"ramp", 3, 3}};
    for (const Case& c : cases) {
        MbPlane m;
        for (int y = -1; y < 16; ++y)
            for (int x = -1; x < 16; ++x) {
                int v = 0;
                switch (c.pattern) {
                case 0: v = 100 + 40 * ((x + 16) / 2 % 3); break;
                case 1: v = 100 + 40 * ((y + 16) / 2 % 3); break;
                case 2: v = 600; break;
                default: v = 200 + 12 * x + 7 * y; break;
                }
                m.Mb()[y * 48 + x] = uint16_t(v);
            }
        pr.Search16x16(m.Mb(), m.Mb() - 48, m.Mb() - 1, m.Mb() - 49, 48, 0, 2);
        EXPECT_EQ(pr.mode16x16, c.mode16) << c.name;
        if (c.pattern != 3) {
            EXPECT_EQ(pr.cost16x16, 0u) << c.name;
        }
    }
    // No neighbours: only DC is tried, with the flags kept; 4x4 DC gets 0xC2.
    MbPlane m;
    pr.Search16x16(m.Mb(), m.Mb() - 48, m.Mb() - 1, m.Mb() - 49, 48, 0x2C0, 2);
    EXPECT_EQ(pr.mode16x16, 2);
    EXPECT_EQ(pr.dcFlags16x16, 0xC0);
    pr.bits4x4 = 0;
    pr.Search4x4Block(0, m.Mb(), m.Mb() - 48, m.Mb() - 1, m.Mb() - 49, 16, 48, 0x2E0, 20, 0, 2);
    EXPECT_EQ(pr.modes4x4[0], 0xC2);
    EXPECT_EQ(pr.bits4x4, 0) << "DC is the most probable mode without neighbours";
}

TEST(IntraModeSearch, MostProbableModeRule)
{
    // Store with an intra left neighbour whose right column used mode 1.
    CAvcIntraNeighbourStore store;
    ASSERT_EQ(store.Alloc(4, 2, 0), 0u);
    store.StartSlice(0);
    store.Position(0, 0);
    uint8_t modes[16];
    std::memset(modes, 1, sizeof modes);
    store.StoreMb(1, 0, modes, modes);
    store.Position(1, 0);
    store.BlockFlags4x4();
    EXPECT_EQ(store.blockFlags[0], 0x2A0);
    EXPECT_EQ(store.blockFlags[2], 0);
    CAvcIntraModePredictor16bit pr;
    pr.Init(&store, 0);
    EXPECT_EQ(pr.MostProbableMode(0, false), 2) << "top missing: DC";
    // A flat block whose most probable mode (DC, 2) costs at most 4 x lambda keeps it.
    MbPlane m;
    for (uint16_t& v : m.p.samples)
        v = 300;
    pr.bits4x4 = 0;
    const uint32_t cost = pr.Search4x4Block(2, m.Mb() + 4 * 48, m.Mb() + 3 * 48, m.Mb() + 4 * 48 - 1,
                                            m.Mb() + 3 * 48 - 1, 16, 48, uint32_t(store.blockFlags[2]), 30, 0, 2);
    EXPECT_EQ(cost, 0u);
    EXPECT_EQ(pr.bits4x4, 0);
    // Horizontal stripes below a left neighbour of mode 1: horizontal costs 0 but is charged 4 x lambda.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            *m.p.At(x, y) = uint16_t(100 + 50 * (y % 4));
    pr.bits4x4 = 0;
    pr.Search4x4Block(2, m.Mb() + 4 * 48, m.Mb() + 3 * 48, m.Mb() + 4 * 48 - 1, m.Mb() + 3 * 48 - 1, 16, 48, 0, 30, 0,
                      2);
    EXPECT_EQ(pr.modes4x4[2] & 15, 1);
    // An inter neighbour: unavailable under constrained intra, DC otherwise;
    // a row's last macroblock never sees its above-right neighbour.
    for (int constrained : {0, 1}) {
        CAvcIntraNeighbourStore s;
        ASSERT_EQ(s.Alloc(2, 2, 0), 0u);
        s.SetSliceFlags(constrained, 0);
        s.StartSlice(0);
        s.Position(0, 0);
        s.StoreMb(8, 0, modes, modes);
        s.Position(1, 0);
        EXPECT_EQ(s.Available(s.leftOffset), !constrained);
        if (!constrained) {
            EXPECT_EQ(s.At(s.leftOffset).modes[0], 2);
        }
        s.StoreMb(1, 0, modes, modes);
        s.Position(0, 1);
        s.StoreMb(1, 0, modes, modes);
        s.Position(1, 1);
        EXPECT_FALSE(s.Available(s.topRightOffset));
        EXPECT_TRUE(s.Available(s.topOffset));
    }
    EXPECT_EQ(IntraLambda(-12), 1);
    EXPECT_EQ(IntraLambda(16), 2);
    EXPECT_EQ(IntraLambda(51), 91);
}

TEST(IntraModeSearch, ChromaWithoutTopStoresTheDcWord)
{
    CAvcIntraModePredictor16bit pr;
    pr.Init(nullptr, 0);
    Plane p(64, 32, 500);
    uint16_t* cb = p.At(16, 8);
    pr.SearchChroma(cb, cb - 64, cb - 2, cb - 66, 64, 4, 2);
    EXPECT_EQ(pr.chromaMode, 0x800000u);
    // Rows that repeat the left samples choose horizontal.
    for (int y = 0; y < 8; ++y)
        for (int x = -1; x < 8; ++x) {
            cb[64 * y + 2 * x] = uint16_t(100 + 60 * y);
            cb[64 * y + 2 * x + 1] = uint16_t(900 - 60 * y);
        }
    pr.SearchChroma(cb, cb - 64, cb - 2, cb - 66, 64, 4, 2);
    EXPECT_EQ(pr.chromaMode, 1u);
}

TEST(IntraModeSearch, EightBitSearchesChooseAsTheSixteenBitOnes)
{
    // Random 8-bit content and its 16-bit copy: same modes, same costs.
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<uint8_t> p8(48 * 48);
    Plane p16(48, 48, 0);
    for (int i = 0; i < 48 * 48; ++i)
        p8[size_t(i)] = uint8_t(p16.samples[size_t(i)] = uint16_t((sample(rng) + 3 * (i % 48)) & 255));
    // A macroblock in the middle of a slice: every neighbour coded before.
    CAvcIntraNeighbourStore store;
    ASSERT_EQ(store.Alloc(3, 3, 0), 0u);
    store.StartSlice(0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3 && (y == 0 || x == 0); ++x) {
            store.Position(x, y);
            store.StoreMb(2, 0, nullptr, nullptr);
        }
    store.Position(1, 1);
    CAvcIntraModePredictor pr8;
    CAvcIntraModePredictor16bit pr16;
    pr8.Init(&store, 0);
    pr16.Init(&store, 0);
    const uint8_t* m8 = &p8[16 * 48 + 16];
    const uint16_t* m16 = p16.At(16, 16);
    EXPECT_EQ(pr8.Search16x16(m8, m8 - 48, m8 - 1, m8 - 49, 48, 0, 0),
              pr16.Search16x16(m16, m16 - 48, m16 - 1, m16 - 49, 48, 0, 0));
    EXPECT_EQ(pr8.mode16x16, pr16.mode16x16);
    CAvcIntraModePredictor::MbSettings s8, s16;
    store.BlockFlags4x4();
    EXPECT_EQ(pr8.Search4x4Blocks(m8, m8 - 48, m8 - 1, m8 - 49, 16, 48, s8, 28, 0, 0),
              pr16.Search4x4Blocks(m16, m16 - 48, m16 - 1, m16 - 49, 16, 48, s16, 28, 0, 0));
    EXPECT_EQ(std::memcmp(pr8.modes4x4, pr16.modes4x4, 16), 0);
    store.BlockFlags8x8();
    EXPECT_EQ(pr8.Search8x8Blocks(m8, m8 - 48, m8 - 1, m8 - 49, 16, 48, s8, 28, 0, 0),
              pr16.Search8x8Blocks(m16, m16 - 48, m16 - 1, m16 - 49, 16, 48, s16, 28, 0, 0));
    EXPECT_EQ(std::memcmp(pr8.modes8x8, pr16.modes8x8, 4), 0);
    EXPECT_EQ(pr8.Search4x4Block(5, m8 + 12, m8 - 48 + 12, m8 + 11, m8 - 49 + 12, 16, 48, 0, 28, 0, 0),
              pr16.Search4x4Block(5, m16 + 12, m16 - 48 + 12, m16 + 11, m16 - 49 + 12, 16, 48, 0, 28, 0, 0));
}

TEST(ModeCostTerms, ToolFlagsAndRates)
{
    AvcToolRecord r;
    AvcModeToolFlags(r, 0, 100, 40, 0);
    EXPECT_EQ(r.word[0], 0x4u | 0x8 | 0x4000 | 0x40000);
    AvcModeToolFlags(r, 0, 66, 30, 0);
    EXPECT_EQ(r.word[0], 0x2u | 0x8 | 0x4000 | 0x20000);
    AvcModeToolFlags(r, 0x1000 | 1, 100, 30, 0);
    EXPECT_TRUE(r.word[0] & 0x1000);
    AvcModeToolFlags(r, 0x1000 | 1, 100, 31, 0);
    EXPECT_FALSE(r.word[0] & 0x1000);
    AvcModeToolFlags(r, 7, 100, 40, 2);
    EXPECT_EQ(r.word[0], 6u);
    EXPECT_EQ(r.word[8], 544u);
    AvcModeToolFlags(r, 7, 100, 40, 1);
    EXPECT_EQ(r.word[0] & 7, 2u);
    EXPECT_EQ(r.word[7], 32u);
    EXPECT_EQ(r.word[8], 736u);
    CAvcModeDecision_BASE md;
    AvcMeVector v{5, -3, 0, 0};
    EXPECT_EQ(md.MvCost(v, 5, -3), 2);
    v.refIdx = 2;
    EXPECT_EQ(md.MvCost(v, 5, -3), 4);
    v.refIdx = 0;
    const int pred[2] = {5, -3};
    EXPECT_EQ(md.SubMbRate(0, 0, &v, pred), 3);
    md.sliceType = 1;
    EXPECT_EQ(md.SubMbRate(1, 0, &v, pred), 5);
    EXPECT_EQ(AvcSeBits(2048), 25);
    AvcMeVector c[1];
    int n = 0;
    CAvcModeDecision_BASE::InitCandidates(c, &n, AvcMeVector{-5, 5, 0, 0}, 1, 7);
    EXPECT_EQ(c[0].x, -1);
    EXPECT_EQ(c[0].y, 1);
    EXPECT_EQ(n, 1);
}

TEST(IntraMbDecision, FlatBlocksPresetsAndMaskedTypes)
{
    frames::CMpxFrame pic;
    ASSERT_EQ(pic.Allocate(64, 48, 32, 32, frames::kChroma420), 0u);
    for (int y = -32; y < 48 + 32; ++y)
        std::memset(static_cast<uint8_t*>(pic.m_pLuma) + y * pic.m_nLumaPitch - 32, 90, size_t(64 + 64));
    CAvcIntraMbDecision d;
    ASSERT_EQ(d.Create(4, 3, 0, 0), 0u);
    d.SetPicture(4, 3, 7, 0, 100, 40, 0, 0);
    d.StartSlice(0, 2, 0, 0);
    EXPECT_EQ(d.limit4x4, 0) << "an I slice searches all nine 4x4 modes by default";
    d.DecideMb(0, 0, 40, pic, pic, nullptr, 0);
    EXPECT_EQ(d.mbSettings.word[1], 0x2C0u) << "the slice's first macroblock has no neighbours";
    EXPECT_EQ(d.mbKind, 2);
    d.StoreMb(2, 0);
    // A flat macroblock with neighbours at QP 40: 16x16 wins, the 4x4 search is skipped.
    d.DecideMb(1, 0, 40, pic, pic, nullptr, 0);
    EXPECT_EQ(d.mbKind, 2);
    EXPECT_EQ(d.bestCost, 512);
    d.StoreMb(2, 0);
    // With the 8x8 flag and no 8x8 tool nothing is searched.
    AvcToolRecord no8;
    AvcModeToolFlags(no8, 3, 100, 40, 0);
    d.DecideMb(2, 0, 40, pic, pic, &no8, 1);
    EXPECT_EQ(d.bestCost, 0x7FFFFFF);
    d.SetPicture(4, 3, 7, 9, 100, 40, 0, 0);
    d.StartSlice(0, 2, 0, 0);
    EXPECT_EQ(d.limit4x4, 1);
    d.SetPicture(4, 3, 7, 1, 100, 40, 0, 0);
    d.StartSlice(0, 0, 0, 0);
    EXPECT_EQ(d.limit4x4, 0);
}

TEST(MbQuantState, StepsAndQpConversion)
{
    MpxMbQuantState s;
    s.SetBitDepth(0);
    EXPECT_EQ(s.upperStep, 362);
    struct Row {
        int qp, step;
    } rows[] = {{-20, 1}, {60, 362}, {18, 7}, {24, 16}};
    for (const Row& r : rows) {
        s.Set(r.qp, 5, 1, 6, 7);
        EXPECT_EQ(s.range.value, r.step) << r.qp;
        EXPECT_EQ(s.range.max, 362);
    }
    s.SetBitDepth(2);
    EXPECT_EQ(s.upperStep, 1448);
    EXPECT_EQ(s.control.m_maxStep, 1448);
    EXPECT_EQ(MpxBitsToQp(1, 0), 0);
    EXPECT_EQ(MpxBitsToQp(2, 0), 6);
    EXPECT_EQ(MpxBitsToQp(362, 0), 51);
    EXPECT_EQ(MpxBitsToQp(100000, 0), 51);
    EXPECT_EQ(MpxBitsToQp(100000, 2), 63);
    EXPECT_EQ(MpxBitsToQp(0, 2), 0);
    EXPECT_EQ(MpxBitsToQp(-5, 2), 0);
}

TEST(MotionRecords, FillsCandidatesAndPairEnergy)
{
    struct Row {
        void (*fill)(MpxMvRecord*, const MpxMvRecord*, int);
        int height, rows, slots;
    } rows[] = {{MpxFillMvRecords16, 0, 0, 4}, {MpxFillMvRecords16, 1, 1, 4}, {MpxFillMvRecords16, 16, 4, 4},
                {MpxFillMvRecords8, 8, 2, 2}, {MpxFillMvRecords4, 4, 1, 1}};
    for (const Row& r : rows) {
        MpxMvRecord field[16];
        for (MpxMvRecord& m : field)
            m = MpxMvRecord{9, 9, 9, 9};
        const MpxMvRecord none{0, 0, -1, -1};
        r.fill(field, &none, r.height);
        for (int i = 0; i < 16; ++i) {
            const bool written = i / 4 < r.rows && i % 4 < r.slots;
            EXPECT_EQ(field[i].refIdx, written ? -1 : 9) << r.height << " slot " << i;
        }
    }
    MpxMvRecord list[4];
    int32_t n = 0;
    const MpxMvRecord a{-5, 7, 0, 0}, b{-3, 3, 0, 0};
    EXPECT_EQ(MpxAddMvCandidate(list, &n, &a, 0, 1), 1);
    EXPECT_EQ(list[0].x, -1);
    EXPECT_EQ(list[0].y, 1);
    EXPECT_EQ(MpxAddMvCandidate(list, &n, &a, 0, 2), 0) << "the tag is not compared";
    EXPECT_EQ(MpxAddMvCandidate(list, &n, &b, 0, 1), 1);
    EXPECT_EQ(list[1].x, 0);
    EXPECT_EQ(n, 2);
    std::vector<uint16_t> pair(32 * 16);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            pair[size_t(y * 16 + x)] = uint16_t(y % 2 ? 30 : 10);
    int64_t frame = 0, fieldE = 0;
    MpxPairFieldEnergy(&frame, &fieldE, pair.data(), 16);
    EXPECT_EQ(frame, 256 * 400);
    EXPECT_EQ(fieldE, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            pair[size_t(y * 16 + x)] = uint16_t((y / 2) % 2 ? 30 : 10);
    MpxPairFieldEnergy(&frame, &fieldE, pair.data(), 16);
    EXPECT_EQ(frame, 128 * 400);
    EXPECT_EQ(fieldE, 256 * 400);
}

TEST(IntraInPlace, EightAndSixteenBitMembersAgree)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(0, 255);
    for (uint32_t mode = 0; mode < 9; ++mode)
        for (uint32_t avail : {0u, 0x20u, 0x100u | 0x20u}) {
            const bool needsCorner = mode >= 4 && mode <= 6;
            if (needsCorner && (avail & 0x100))
                continue;
            Plane p16(32, 32, 0);
            std::vector<uint8_t> p8(32 * 32);
            for (int i = 0; i < 32 * 32; ++i)
                p8[size_t(i)] = uint8_t(p16.samples[size_t(i)] = uint16_t(sample(rng)));
            const uint32_t f = mode | avail;
            AvcIntra8x8PredictInPlace16(p16.At(8, 8), 32, f, 0);
            AvcIntra8x8PredictInPlace8(&p8[8 * 32 + 8], 32, f);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(p8[size_t((8 + y) * 32 + 8 + x)], *p16.At(8 + x, 8 + y)) << "mode " << mode;
        }
    // DC without neighbours at 14 bits predicts 8192.
    Plane p(32, 32, 0);
    AvcIntra8x8PredictInPlace16C(p.At(8, 8), 32, 2 | 0x40 | 0x80, 6);
    EXPECT_EQ(*p.At(15, 15), 8192);
}

TEST(PictureClasses, LayoutsViewsAndFailures)
{
    // 16-bit layout: pitch = aligned width + 2 padX, chroma interleaved after luma.
    frames::CMpxP16Frame f;
    ASSERT_EQ(f.Allocate(1920, 1080, 32, 16, frames::kChroma422), 0u);
    EXPECT_EQ(f.m_nAlignedHeight, 1088);
    EXPECT_EQ(f.m_nLumaPitch, 1920 + 64);
    EXPECT_EQ(f.m_nChromaPitch, f.m_nLumaPitch);
    EXPECT_EQ(f.m_nMbHeightC, 16);
    EXPECT_EQ(static_cast<uint8_t*>(f.m_pLuma) - f.m_pData, 2 * (32 + 16 * f.m_nLumaPitch));
    EXPECT_EQ(static_cast<uint16_t*>(f.m_pCr) - static_cast<uint16_t*>(f.m_pCb), 1);
    // A bottom-field view starts one 16-bit row down with twice the pitch.
    frames::CP16Frame bottom;
    bottom.SetAsField(f, 2);
    EXPECT_EQ(bottom.Luma(), f.Luma() + f.m_nLumaPitch);
    EXPECT_EQ(bottom.m_nLumaPitch, 2 * f.m_nLumaPitch);
    EXPECT_EQ(bottom.m_nHeight, 540);
    EXPECT_EQ(bottom.m_bBottomField, 1);
    EXPECT_EQ(bottom.m_nMbHeightC, 16);
    // Borrowed storage too small: released and marked; an unknown format is marked too.
    std::vector<uint8_t> small(1024);
    frames::CP16Frame lent;
    lent.AttachBuffer(small.data(), uint32_t(small.size()));
    EXPECT_EQ(lent.SetLayout(64, 48, 0, 0, frames::kChroma420), kStatusAllocFailed);
    EXPECT_EQ(lent.m_pData, nullptr);
    frames::CP16Frame odd;
    odd.SetGeometry(64, 48, 0, 0, 3);
    EXPECT_EQ(odd.status & kStatusErrorState, kStatusErrorState);
    // 8-bit layout: 32-byte pitches and plane origins, 4:0:0 without chroma.
    frames::CMpxFrame e;
    ASSERT_EQ(e.Allocate(100, 50, 16, 8, frames::kChroma420), 0u);
    EXPECT_EQ(e.m_nLumaPitch % 32, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.m_pLuma) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.m_pCb) % 32, 0u);
    frames::CMpxFrame mono;
    ASSERT_EQ(mono.Allocate(64, 64, 0, 0, frames::kChroma400), 0u);
    EXPECT_EQ(mono.m_pCb, nullptr);
    void* p = MpxAlignedAlloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    const uint8_t distance = static_cast<uint8_t*>(p)[-1];
    EXPECT_GE(distance, 1);
    EXPECT_LE(distance, 32);
    MpxAlignedFree(p);
    MpxAlignedFree(nullptr);
}

TEST(RateControlRecords, DefaultsHistoryAndRing)
{
    MpxPictureInfo info;
    info.width = 5;
    MpxPictureInfo::Init(info);
    EXPECT_EQ(info.width, -1);
    EXPECT_EQ(info.maxLevelForFloor, 2147483647);
    EXPECT_DOUBLE_EQ(info.maxStepRatio, 362.0);
    EXPECT_DOUBLE_EQ(info.stepScale[7], 1.0);
    MpxRcHistoryEntry e;
    EXPECT_EQ(e.forcedQp, -999);
    EXPECT_EQ(e.flags, 0xFF);
    auto h = std::make_unique<MpxRcHistory>();
    h->capacity = 3;
    EXPECT_EQ(h->PopFront(), nullptr) << "empty history";
    EXPECT_EQ(h->count, 0);
    for (int id = 1; id <= 2; ++id) {
        e.pictureId = id;
        h->PushBack(e);
    }
    EXPECT_NE(h->At(2), nullptr) << "a place below capacity holds a stale entry";
    EXPECT_EQ(h->At(3), nullptr);
    EXPECT_EQ(h->At(-1), nullptr);
    e.pictureId = 0;
    h->PushFront(e);
    EXPECT_EQ(h->At(0)->pictureId, 0);
    EXPECT_EQ(h->PopBack()->pictureId, 2);
    EXPECT_EQ(h->PopFront()->pictureId, 0);
    EXPECT_EQ(h->PopFront()->pictureId, 1);
    EXPECT_EQ(h->count, 0);
    MpxRcIntRing r;
    EXPECT_EQ(r.Init(0, 4), 1);
    EXPECT_EQ(r.Init(541, 4), 1);
    EXPECT_EQ(r.Init(540, 4), 0);
    double mean = 0;
    EXPECT_EQ(r.Mean(&mean), 540);
    EXPECT_DOUBLE_EQ(mean, 4.0);
    ASSERT_EQ(r.Init(5, -1), 0);
    r.Push(7);
    r.Push(7);
    int n = 0;
    r.CountEqual(7, 2, &n);
    EXPECT_EQ(n, 2);
    r.CountEqual(-1, 5, &n);
    EXPECT_EQ(n, 3) << "the fill values count too";
    MpxRcGopState g;
    g.step = 3;
    MpxRcGopState::Clear(g);
    EXPECT_EQ(g.state, 1);
    EXPECT_EQ(g.forecastLastId, -1);
    EXPECT_EQ(g.typeRing.capacity, -1);
    auto state = std::make_unique<MpxRcTaskState>();
    state->plan.complexityI = 5;
    state->maxStep = 9;
    MpxRcTaskState::Init(*state);
    EXPECT_DOUBLE_EQ(state->plan.complexityI, -1.0);
    EXPECT_DOUBLE_EQ(state->plan.sizeRatio[1], 1.0);
    EXPECT_EQ(state->plan.state, 1);
    EXPECT_DOUBLE_EQ(state->plan.sizeModel.block[0].slope, 3.0);
    EXPECT_DOUBLE_EQ(state->plan.sizeModel.block[8].slope, 4.0);
    EXPECT_EQ(state->maxStep, -1);
    EXPECT_EQ(state->guard.lastId, -1);
}

TEST(RateControlRecords, ControllerInitGivesDefaultsAndReleaseEmpties)
{
    class CountingCalc : public CMpxRcCalc {
    public:
        explicit CountingCalc(int* d) : deleted(d) {}
        ~CountingCalc() override { ++*deleted; }
        int* deleted;
    };
    auto c = std::make_unique<MpxRcController>();
    // A used controller: every kind of field away from its default.
    int deleted = 0;
    c->cfg.minStepRatio = 9;
    c->baseCfg.qpI = 30;
    c->engine.mode = 3;
    c->engine.entryScale = 2.5;
    c->engine.periodStartTicks = 12;
    c->engine.gop.state = 4;
    c->engine.plan.expectedBits[0] = 5e5;
    c->engine.bufferGuard.lastId = 7;
    c->engine.calc = std::make_unique<CountingCalc>(&deleted);
    c->engineState = MpxRcController::kEngineStepDone;
    c->pending.capacity = 4;
    c->pending.PushBack(MpxRcHistoryEntry{});
    c->pending.entries[0].pictureId = 11;
    c->preload[60].forcedQp = 20;
    c->state = MpxRcController::kCanBegin;
    c->endReached = 1;
    c->preloadCount = 5;
    c->extraBlock = std::make_unique<uint8_t[]>(64);
    c->qpOffsets.intraComplexity = 3;
    c->qpOffsets.offset[7] = 4;
    EXPECT_EQ(c->CanBeginPicture(), 1);
    EXPECT_EQ(c->PendingCount(), 1);

    MpxRcController::Init(*c);
    EXPECT_DOUBLE_EQ(c->cfg.minStepRatio, 4.0);
    EXPECT_EQ(c->baseCfg.qpI, -1);
    EXPECT_DOUBLE_EQ(c->cfg.avgWindowSeconds, 5.0);
    EXPECT_EQ(c->engine.mode, 1);
    EXPECT_DOUBLE_EQ(c->engine.entryScale, 1.0);
    EXPECT_EQ(c->engine.periodStartSeconds, 0);
    EXPECT_EQ(c->engine.periodStartTicks, -1);
    EXPECT_EQ(c->engine.periodStartTimeScale, 1);
    EXPECT_EQ(c->engine.gop.state, 1);
    EXPECT_DOUBLE_EQ(c->engine.plan.expectedBits[0], -1.0);
    EXPECT_EQ(c->engine.bufferGuard.lastId, -1);
    EXPECT_EQ(c->engine.calc, nullptr);
    EXPECT_EQ(deleted, 1) << "the calculator is freed, not dropped";
    EXPECT_EQ(c->engineState, MpxRcController::kEngineReset);
    EXPECT_EQ(c->pending.capacity, 0);
    EXPECT_EQ(c->pending.count, 0);
    EXPECT_EQ(c->pending.entries[0].pictureId, -1);
    EXPECT_EQ(c->preload[60].forcedQp, -999);
    EXPECT_EQ(c->state, MpxRcController::kInitial);
    EXPECT_EQ(c->endReached, 0);
    EXPECT_EQ(c->preloadCount, 0);
    EXPECT_EQ(c->extraBlock, nullptr);
    EXPECT_DOUBLE_EQ(c->qpOffsets.intraComplexity, -1.0);
    EXPECT_DOUBLE_EQ(c->qpOffsets.slotComplexity[7], -1.0);
    EXPECT_EQ(c->qpOffsets.offset[7], 0);
    EXPECT_EQ(c->CanBeginPicture(), 0);
    EXPECT_EQ(c->UsesSizeModel(), 0);
    c->cfg.useSizeModel = 1;
    EXPECT_EQ(c->UsesSizeModel(), 1);

    // Release empties both windows and frees what the controller owns.
    c->pending.capacity = c->done.capacity = 3;
    for (int i = 0; i < 3; ++i)
        c->pending.PushBack(MpxRcHistoryEntry{});
    c->done.PushBack(MpxRcHistoryEntry{});
    c->engine.calc = std::make_unique<CountingCalc>(&deleted);
    c->extraBlock = std::make_unique<uint8_t[]>(16);
    MpxRcController::Release(*c);
    EXPECT_EQ(c->pending.count, 0);
    EXPECT_EQ(c->done.count, 0);
    EXPECT_EQ(c->extraBlock, nullptr);
    EXPECT_EQ(deleted, 2);
    c->engineAux = 3;
    c->engineState = MpxRcController::kEngineReady;
    MpxRcController::ResetEngineState(*c);
    EXPECT_EQ(c->engineState, MpxRcController::kEngineReset);
    EXPECT_EQ(c->engineAux, 0);
}

TEST(ProcessorFeatures, MaskLevelsAndCoreCounts)
{
    CpuIdLeaves none;
    EXPECT_EQ(CpuFeaturesFromLeaves(none), 1u);
    EXPECT_EQ(CoreCountFromLeaves(none), 257u);
    struct Case {
        uint32_t ecx, edx, leaf7Ebx;
        int level;
    } cases[] = {
        {0, 0, 0, 0},                                            // no SSE2: plain code
        {0, 1u << 26, 0, 7},                                     // SSE2
        {1u << 9, 1u << 26, 0, 9},                               // SSSE3
        {1u << 19, 1u << 26, 0, 10},                             // SSE4.1
        {1u << 20 | 1u << 19, 1u << 26, 1u << 5, 11},            // AVX2 bit without AVX is not asked
        {1u << 28 | 1u << 20, 1u << 26, 0, 11},                  // AVX without AVX2
        {1u << 28 | 1u << 20, 1u << 26, 1u << 5, 13},            // AVX2
    };
    for (const Case& c : cases) {
        CpuIdLeaves l;
        l.maxBasic = 7;
        l.leaf1Ecx = c.ecx;
        l.leaf1Edx = c.edx;
        l.leaf7Ebx = c.leaf7Ebx;
        EXPECT_EQ(CpuLevelFromFeatures(CpuFeaturesFromLeaves(l)), c.level) << std::hex << c.ecx;
    }
    CpuIdLeaves l;
    l.maxBasic = 11;
    std::strcpy(l.vendor, "GenuineIntel");
    l.leaf4Eax = 7u << 26;
    EXPECT_EQ(CoreCountFromLeaves(l), 8u << 8 | 8u) << "without the multi-processor bit logical = cores";
    l.leaf1Edx = 1u << 28;
    l.leaf1Ebx = 16u << 16;
    EXPECT_EQ(CoreCountFromLeaves(l), 8u << 8 | 16u);
    std::strcpy(l.vendor, "AuthenticAMD");
    EXPECT_EQ(CoreCountFromLeaves(l), 16u << 8 | 16u);
    EXPECT_EQ(getCpuLevel(), CpuLevelFromFeatures(detectCpuFeatures()));
}

TEST(Deblocking, SliceBoundsControlFlagAndBorderExtension)
{
    // Two intra macroblocks side by side with a step between them.
    auto run = [](int idc, int sliceOfSecond, int control) {
        frames::CMpxP16Frame f;
        EXPECT_EQ(f.Allocate(32, 16, 32, 16, frames::kChroma420), 0u);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                f.Luma()[y * f.m_nLumaPitch + x] = uint16_t(x < 16 ? 100 : 110);
        MbCodingRecord r[2]{};
        for (MbCodingRecord& m : r) {
            m.mbKind = kMbI16x16;
            m.qp = m.cbQp = m.crQp = 30;
            m.deblockIdc = uint8_t(idc);
        }
        r[1].sliceNumber = sliceOfSecond;
        CHmlP16Deblocking d;
        d.SetSize(2, 1);
        d.SetPicture(f.Luma(), f.Cb(), f.Cb() + 1, f.m_nLumaPitch, f.m_nChromaPitch, 0, 0, control, r, 0, 0, 1);
        d.FilterPicture();
        return f.Luma()[5 * f.m_nLumaPitch + 15];
    };
    EXPECT_NE(run(0, 1, 1), 100) << "idc 0 filters across the slice edge";
    EXPECT_EQ(run(2, 1, 1), 100) << "idc 2 leaves the slice edge";
    EXPECT_NE(run(2, 0, 1), 100) << "idc 2 filters inside a slice";
    EXPECT_EQ(run(1, 0, 1), 100) << "idc 1 filters nothing";
    EXPECT_NE(run(1, 0, 0), 100) << "without the control flag every macroblock is filtered";
    // Border extension: every margin sample equals the nearest picture sample.
    frames::CMpxP16Frame f;
    ASSERT_EQ(f.Allocate(32, 16, 16, 8, frames::kChroma420), 0u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            f.Luma()[y * f.m_nLumaPitch + x] = uint16_t(100 * y + x);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            f.Cb()[y * f.m_nChromaPitch + x] = uint16_t(1000 + 100 * y + x);
    HmlP16PadLeftRight(32, 16, f.m_nLumaPitch, 16, 8, f.m_nChromaPitch, f.Luma(), f.Cb(), 1);
    HmlP16PadTopBottom(32, 16, f.m_nLumaPitch, 16, 8, 16, 8, f.m_nChromaPitch, 8, 4, f.Luma(), f.Cb());
    for (int y = -8; y < 24; ++y)
        for (int x = -16; x < 48; ++x)
            ASSERT_EQ(f.Luma()[y * f.m_nLumaPitch + x], 100 * std::clamp(y, 0, 15) + std::clamp(x, 0, 31))
                << x << "," << y;
    for (int y = -4; y < 12; ++y)
        for (int x = -8; x < 24; ++x)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(f.Cb()[y * f.m_nChromaPitch + 2 * x + c],
                          1000 + 100 * std::clamp(y, 0, 7) + 2 * std::clamp(x, 0, 15) + c)
                    << x << "," << y;
}

TEST(BlockConversion, TopEightBitsAndSad)
{
    struct Row {
        uint16_t sample;
        uint32_t shift;
        uint8_t byte;
    } rows[] = {{0, 2, 0}, {3, 2, 0}, {4, 2, 1}, {1023, 2, 255}, {300, 0, 44}, {1023, 16, 0}, {65535, 31, 0}};
    for (const Row& r : rows) {
        std::vector<uint16_t> src(16 * 16, r.sample);
        uint8_t out[16 * 16];
        MpxConvertP16Luma16x16_C(out, src.data(), 16, 16, r.shift);
        EXPECT_EQ(out[0], r.byte) << r.sample << " >> " << r.shift;
        EXPECT_EQ(out[255], r.byte);
    }
    std::vector<uint16_t> chroma(8 * 16);
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 8; ++k) {
            chroma[size_t(y * 16 + 2 * k)] = uint16_t(100 + k);
            chroma[size_t(y * 16 + 2 * k + 1)] = uint16_t(200 + k);
        }
    uint8_t cb[64], cr[64];
    MpxConvertP16Chroma8x8_C(cb, cr, chroma.data(), 8, 16, 0);
    EXPECT_EQ(cb[7], 107);
    EXPECT_EQ(cr[63], 207);
    std::vector<uint16_t> ones(16 * 16, 1023), zeros(16 * 16, 0);
    EXPECT_EQ(MpxSadP16Block16_C(ones.data(), zeros.data(), 16, 16, 16), 261888u);
    EXPECT_EQ(MpxSadP16Block16_C(zeros.data(), ones.data(), 16, 16, 16), 261888u);
    EXPECT_EQ(MpxSadP16Block16_C(ones.data(), ones.data(), 16, 16, 16), 0u);
}

} // namespace
} // namespace tvcore
