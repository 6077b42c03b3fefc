// The 8-bit intra cost kernels against a plain reference: the prediction
// routines of the 16-bit pictures (the ones whose reconstruction FFmpeg
// decodes bit for bit) on a widened copy, costed by a matrix Hadamard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "CAvcIntraModePredictor.h"
#include "CAvcIntraModePredictor16bit.h"
#include "CAvcIntraNeighbourStore.h"
#include "IntraCostKernels8.h"
#include "IntraCostKernelsP16.h"
#include "P16IntraPred.h"

namespace tvcore {
namespace {

// sum |H d H^T| with the natural-order Hadamard matrix of size n.
uint32_t RefHadamardSum(const std::vector<int>& d, int n)
{
    auto h = [](int i, int j) { return __builtin_popcount(unsigned(i & j)) & 1 ? -1 : 1; };
    uint32_t sum = 0;
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v) {
            long t = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    t += long(h(u, i)) * d[size_t(i * n + j)] * h(v, j);
            sum += uint32_t(std::labs(t));
        }
    return sum;
}

// Difference of an n x n source block and a 16-bit prediction.
std::vector<int> Diff(const uint8_t* src, int stride, const uint16_t* pred, int pitch, int n, int step = 1)
{
    std::vector<int> d(size_t(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            d[size_t(y * n + x)] = int(src[y * stride + x]) - int(pred[y * pitch + step * x]);
    return d;
}

uint32_t RefSatd4(const uint8_t* src, int stride, const uint16_t* pred, int pitch, int step = 1)
{
    return RefHadamardSum(Diff(src, stride, pred, pitch, 4, step), 4) >> 1;
}

uint32_t RefSatd8(const uint8_t* src, int stride, const uint16_t* pred, int pitch)
{
    return (RefHadamardSum(Diff(src, stride, pred, pitch, 8), 8) + 2) >> 2;
}

// An 8-bit plane and its 16-bit twin.
struct Planes {
    static constexpr int kPitch = 48;
    std::vector<uint8_t> p8 = std::vector<uint8_t>(kPitch * kPitch);
    std::vector<uint16_t> p16 = std::vector<uint16_t>(kPitch * kPitch);
    void Fill(std::mt19937& rng, int spread)
    {
        // Smooth content plus noise, so that every mode wins somewhere.
        std::uniform_int_distribution<int> noise(-spread, spread), base(0, 255), slope(-6, 6);
        const int b = base(rng), sx = slope(rng), sy = slope(rng);
        for (int y = 0; y < kPitch; ++y)
            for (int x = 0; x < kPitch; ++x)
                p8[size_t(y * kPitch + x)] = uint8_t(std::clamp(b + sx * (x % 16) + sy * (y % 16) + noise(rng), 0, 255));
        Widen();
    }
    void Widen() { std::copy(p8.begin(), p8.end(), p16.begin()); }
    uint8_t* At8(int x, int y) { return p8.data() + y * kPitch + x; }
    uint16_t* At16(int x, int y) { return p16.data() + y * kPitch + x; }
};

TEST(IntraKernels8, FourByFourModesCostTheirPrediction)
{
    std::mt19937 rng(4);
    Planes pl;
    const int P = Planes::kPitch;
    for (int trial = 0; trial < 60; ++trial) {
        pl.Fill(rng, trial % 3 == 0 ? 120 : 12);
        for (uint32_t avail : {0u, 0x20u, 0x40u, 0x80u, 0xC0u}) {
            for (int mode = 0; mode < 9; ++mode) {
                if ((mode == 0 || mode == 3 || mode == 7) && (avail & 0x80))
                    continue;
                if ((mode == 1 || mode == 8) && (avail & 0x40))
                    continue;
                if (mode >= 4 && mode <= 6 && (avail & 0xC0))
                    continue;
                const uint8_t* s = pl.At8(16, 16);
                uint32_t got = 0;
                switch (mode) {
                case 0: got = MpxIntra4x4VerCost(s, s - P, P); break;
                case 1: got = MpxIntra4x4HorCost(s, s - 1, P); break;
                case 2: got = MpxIntra4x4DcCost(s, s - 1, s - P, avail & 0xC0, P, 0); break;
                case 3: got = MpxIntra4x4DdlCost(s, s - P, avail & 0x20, 16, P, 0); break;
                case 4: got = MpxIntra4x4DdrCost(s, s - 1, s - P, s[-P - 1], P, 0); break;
                case 5: got = MpxIntra4x4VrCost(s, s - 1, s - P, s[-P - 1], P, 0); break;
                case 6: got = MpxIntra4x4HdCost(s, s - 1, s - P, s[-P - 1], P, 0); break;
                case 7: got = MpxIntra4x4VlCost(s, s - P, avail & 0x20, 16, P, 0); break;
                default: got = MpxIntra4x4HuCost(s, s - 1, P, 0); break;
                }
                std::vector<uint16_t> w = pl.p16;
                uint16_t* b = w.data() + 16 * P + 16;
                AvcPredIntra4x4P16(b, P, uint32_t(mode) | avail, 0);
                ASSERT_EQ(got, RefSatd4(s, P, b, P)) << "mode " << mode << " avail " << avail << " trial " << trial;
            }
        }
        // Block 5: the samples above right come from the top-right offset.
        const uint8_t* s = pl.At8(16, 16);
        std::vector<uint16_t> w = pl.p16;
        uint16_t* b = w.data() + 16 * P + 16;
        for (int k = 0; k < 4; ++k)
            b[-P + 4 + k] = s[-P + 20 - 12 + k];
        for (int mode : {3, 7}) {
            std::vector<uint16_t> wm = w;
            AvcPredIntra4x4P16(wm.data() + 16 * P + 16, P, uint32_t(mode), 0);
            const uint32_t got = mode == 3 ? MpxIntra4x4DdlCost(s, s - P, 0x10, 20, P, 0)
                                           : MpxIntra4x4VlCost(s, s - P, 0x10, 20, P, 0);
            EXPECT_EQ(got, RefSatd4(s, P, wm.data() + 16 * P + 16, P));
            // 0x20 comes first: E..H repeat D whatever the offset says.
            const uint32_t rep = mode == 3 ? MpxIntra4x4DdlCost(s, s - P, 0x30, 20, P, 0)
                                           : MpxIntra4x4VlCost(s, s - P, 0x30, 20, P, 0);
            EXPECT_EQ(rep, mode == 3 ? MpxIntra4x4DdlCost(s, s - P, 0x20, 16, P, 0)
                                     : MpxIntra4x4VlCost(s, s - P, 0x20, 16, P, 0));
        }
    }
}

TEST(IntraKernels8, SixteenBySixteenModesCostTheirPrediction)
{
    std::mt19937 rng(16);
    Planes pl;
    const int P = Planes::kPitch;
    for (int trial = 0; trial < 40; ++trial) {
        pl.Fill(rng, trial % 4 == 0 ? 128 : 10);
        if (trial % 5 == 1) // steep edges: the plane prediction clips
            for (int i = 0; i < 17; ++i) {
                pl.p8[size_t(15 * P + 15 + i)] = uint8_t(i < 8 ? 0 : 255);
                pl.p8[size_t((15 + i) * P + 15)] = uint8_t(i < 8 ? 255 : 0);
            }
        pl.Widen();
        const uint8_t* s = pl.At8(16, 16);
        for (uint32_t avail : {0u, 0x40u, 0x80u, 0xC0u})
            for (int mode = 0; mode < 4; ++mode) {
                if ((mode == 0 && (avail & 0x80)) || (mode == 1 && (avail & 0x40)) || (mode == 3 && avail))
                    continue;
                uint32_t got = 0;
                switch (mode) {
                case 0: got = MpxIntra16x16VerCost(s, s - P, P, 0x7FFFFFF); break;
                case 1: got = MpxIntra16x16HorCost(s, s - 1, P, 0x7FFFFFF); break;
                case 2: got = MpxIntra16x16DcCost(s, s - 1, s - P, P, avail, 0x7FFFFFF, 0); break;
                default: got = MpxIntra16x16PlaneCost(s, s - 1, s - P, s[-P - 1], P, 0x7FFFFFF, 0); break;
                }
                std::vector<uint16_t> w = pl.p16;
                uint16_t* b = w.data() + 16 * P + 16;
                AvcPredIntra16x16P16(b, P, uint32_t(mode), avail, 0);
                int16_t res[256];
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        res[16 * y + x] = int16_t(s[y * P + x] - b[y * P + x]);
                ASSERT_EQ(got, uint32_t(MpxSatdIntra16x16(res, 0))) << "mode " << mode << " avail " << avail;
            }
    }
}

TEST(IntraKernels8, EightByEightFilterAndModesMatchTheirPrediction)
{
    std::mt19937 rng(8);
    Planes pl;
    const int P = Planes::kPitch;
    const uint32_t kMask[9] = {0x80, 0x40, 0xC0, 0x80, 0x2C0, 0x2C0, 0x2C0, 0x80, 0x40};
    for (int trial = 0; trial < 40; ++trial) {
        pl.Fill(rng, trial % 3 == 0 ? 100 : 8);
        const uint8_t* s = pl.At8(16, 16);
        for (uint32_t f : {0u, 0x20u, 0x200u, 0x220u, 0x40u, 0x60u, 0x80u, 0x280u, 0x240u, 0x2C0u}) {
            alignas(32) uint8_t tb[17] = {}, lb[9] = {};
            AvcIntra8x8FilterRefs(tb + 1, lb + 1, s - P, s - 1, s - P - 1, P, 16, f);
            for (int mode = 0; mode < 9; ++mode) {
                if (mode != 2 && (kMask[mode] & f))
                    continue;
                const uint32_t got = AvcIntra8x8ModeCost[mode](s, tb + 1, lb + 1, P, f & 0xC0, 0);
                std::vector<uint16_t> w = pl.p16;
                uint16_t* b = w.data() + 16 * P + 16;
                const uint32_t bits = (f & 0xE0) | ((f & 0x200) ? 0x100 : 0);
                AvcPredIntra8x8P16(b, P, uint32_t(mode) | bits, 0);
                ASSERT_EQ(got, RefSatd8(s, P, b, P)) << "mode " << mode << " flags " << f << " trial " << trial;
            }
        }
        // Block 1 reads p[8..15,-1] through the top-right offset.
        alignas(32) uint8_t t1[17] = {}, l1[9] = {}, t2[17] = {}, l2[9] = {};
        AvcIntra8x8FilterRefs(t1 + 1, l1 + 1, s - P, s - 1, s - P - 1, P, 24, 0x10);
        std::vector<uint8_t> moved = pl.p8;
        for (int k = 0; k < 8; ++k)
            moved[size_t(15 * P + 16 + 8 + k)] = pl.p8[size_t(15 * P + 16 + 16 + k)];
        const uint8_t* m = moved.data() + 16 * P + 16;
        AvcIntra8x8FilterRefs(t2 + 1, l2 + 1, m - P, m - 1, m - P - 1, P, 16, 0);
        EXPECT_EQ(std::memcmp(t1, t2, sizeof t1), 0);
    }
}

TEST(IntraKernels8, ChromaModesCostTheirPrediction)
{
    std::mt19937 rng(420);
    Planes pl;
    const int P = Planes::kPitch;
    for (int trial = 0; trial < 40; ++trial) {
        pl.Fill(rng, trial % 2 ? 90 : 6);
        const uint8_t* s = pl.At8(16, 16);
        // The 16-bit chroma prediction works on interleaved rows: Cb only.
        std::vector<uint16_t> il(size_t(2 * P * P));
        for (int y = 0; y < P; ++y)
            for (int x = 0; x < P; ++x)
                il[size_t(y * 2 * P + 2 * x)] = il[size_t(y * 2 * P + 2 * x + 1)] = pl.p8[size_t(y * P + x)];
        // One half of the left column missing is the analysis's own rule
        // (flat 128, checked below), not the decoder's.
        for (uint32_t v : {0u, 3u, 4u, 7u}) {
            for (int mode = 0; mode < 4; ++mode) {
                if ((mode == 1 && (v & 3)) || (mode == 2 && (v & 4)) || (mode == 3 && v))
                    continue;
                uint32_t got = 0;
                switch (mode) {
                case 0: got = AvcChromaModeCostDc(s, s - 1, s - P, P, v, 0); break;
                case 1: got = AvcChromaModeCostHor(s, s - 1, P, 0x7FFFFFF); break;
                case 2: got = AvcChromaModeCostVer(s, s - P, P); break;
                default: got = AvcChromaModeCostPlane(s, s - 1, s - P, s[-P - 1], P, 0, 0x7FFFFFF, 0); break;
                }
                std::vector<uint16_t> w = il;
                uint16_t* cb = w.data() + 16 * 2 * P + 32;
                AvcPredIntraChromaP16(cb, cb + 1, 2 * P, uint32_t(mode) | (v << 21), 8, 0);
                uint32_t ref = 0;
                for (int by = 0; by < 8; by += 4)
                    for (int bx = 0; bx < 8; bx += 4)
                        ref += RefSatd4(s + by * P + bx, P, cb + by * 2 * P + 2 * bx, 2 * P, 2);
                ASSERT_EQ(got, ref) << "mode " << mode << " flags " << v;
            }
        }
        // Early exits: a bound at or below the first 4x4 cost of each half
        // leaves that cost alone; a plane whose upper half reaches the
        // bound is not costed further.
        const uint8_t l0[4] = {s[-1], s[P - 1], s[2 * P - 1], s[3 * P - 1]};
        const uint8_t l1[4] = {s[4 * P - 1], s[5 * P - 1], s[6 * P - 1], s[7 * P - 1]};
        EXPECT_EQ(AvcChromaModeCostHor(s, s - 1, P, 0), MpxSatd4x4Hor(s, l0, P) + MpxSatd4x4Hor(s + 4 * P, l1, P));
        const uint32_t full = AvcChromaModeCostPlane(s, s - 1, s - P, s[-P - 1], P, 0, 0x7FFFFFF, 0);
        const uint32_t upper = AvcChromaModeCostPlane(s, s - 1, s - P, s[-P - 1], P, 0, 0, 0);
        EXPECT_LE(upper, full);
        EXPECT_EQ(AvcChromaModeCostPlane(s, s - 1, s - P, s[-P - 1], P, full, full + 1, 0), upper);
    }
}

TEST(IntraKernels8, EdgeValuesGiveTheirKnownCosts)
{
    // +1 everywhere: one DC coefficient of 16, halved.
    uint8_t src[16 * 16], top[24], left[16 * 16];
    std::fill(src, src + 256, 101);
    std::fill(top, top + 24, 100);
    EXPECT_EQ(MpxIntra4x4VerCost(src, top, 16), 8u);
    // Vertical over 0,255,255,0 with rows 255,0,0,255: one coefficient 4080.
    const uint8_t t[4] = {0, 255, 255, 0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src[16 * y + x] = uint8_t(y == 0 || y == 3 ? 255 : 0);
    EXPECT_EQ(MpxIntra4x4VerCost(src, t, 16), 2040u);
    // 16x16 vertical plus d: only the DC terms, 32 d.
    for (int d : {1, 5, 40}) {
        for (int i = 0; i < 16; ++i)
            top[i] = uint8_t(3 * i + 7);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                src[16 * y + x] = uint8_t(top[x] + d);
        EXPECT_EQ(MpxIntra16x16VerCost(src, top, 16, 0x7FFFFFF), uint32_t(32 * d)) << d;
    }
    // No neighbours at all: DC is 128 in every block size.
    std::fill(src, src + 256, 128);
    std::fill(left, left + 256, 3);
    std::fill(top, top + 24, 250);
    EXPECT_EQ(MpxIntra4x4DcCost(src, left + 1, top, 0xC0, 16, 0), 0u);
    EXPECT_EQ(MpxIntra16x16DcCost(src, left + 1, top, 16, 0xC0, 0x7FFFFFF, 0), 0u);
    EXPECT_EQ(AvcIntra8x8ModeCost[2](src, top, left, 16, 0xC0, 0), 0u);
    for (uint32_t v : {1u, 2u, 5u, 7u})
        EXPECT_EQ(AvcChromaModeCostDc(src, left + 1, top, 16, v, 0), 0u) << v;
    EXPECT_NE(AvcChromaModeCostDc(src, left + 1, top, 16, 0, 0), 0u);
    // A flat plane neighbourhood predicts its value everywhere.
    std::fill(top, top + 24, 77);
    std::fill(left, left + 256, 77);
    std::fill(src, src + 256, 77);
    EXPECT_EQ(MpxIntra16x16PlaneCost(src, left, top, 77, 16, 0x7FFFFFF, 0), 0u);
    EXPECT_EQ(AvcChromaModeCostPlane(src, left, top, 77, 16, 0, 0x7FFFFFF, 0), 0u);
    // 8x8 SATD with a repeated row equals the built prediction.
    std::mt19937 rng(3);
    for (int i = 0; i < 256; ++i)
        src[i] = uint8_t(rng());
    uint8_t pred[64];
    for (int i = 0; i < 8; ++i)
        top[i] = uint8_t(rng());
    for (int i = 0; i < 64; ++i)
        pred[i] = top[i % 8];
    EXPECT_EQ(MpxSatd8x8(src, top, 16, 0), MpxSatd8x8(src, pred, 16, 8));
    // Extreme differences of random sign: the 8x8 sum exceeds 16 bits and
    // is kept whole.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool up = rng() & 1;
            src[16 * y + x] = uint8_t(up ? 255 : 0);
            pred[8 * y + x] = uint8_t(up ? 0 : 255);
        }
    std::vector<uint16_t> p16(pred, pred + 64);
    EXPECT_EQ(MpxSatd8x8(src, pred, 16, 8), RefSatd8(src, 16, p16.data(), 8));
    EXPECT_GT(MpxSatd8x8(src, pred, 16, 8), 65535u / 4);
}

// Copies of the 8-bit window for the 16-bit search: chroma interleaved.
struct MbScene {
    static constexpr int P = Planes::kPitch;
    Planes luma, cb, cr;
    std::vector<uint16_t> chroma16 = std::vector<uint16_t>(size_t(2 * P * P));
    void Fill(std::mt19937& rng, int spread)
    {
        luma.Fill(rng, spread);
        cb.Fill(rng, spread);
        cr.Fill(rng, spread);
        for (int i = 0; i < P * P; ++i) {
            chroma16[size_t(2 * i)] = cb.p8[size_t(i)];
            chroma16[size_t(2 * i + 1)] = cr.p8[size_t(i)];
        }
    }
};

TEST(IntraKernels8, EightBitSearchesChooseAsTheSixteenBitOnes)
{
    std::mt19937 rng(21);
    MbScene sc;
    const int P = MbScene::P;
    // Store situations: first macroblock of a slice, a row start, the
    // middle of a picture, under constrained intra with a non-intra left.
    for (int trial = 0; trial < 48; ++trial) {
        sc.Fill(rng, trial % 3 == 0 ? 100 : 10);
        CAvcIntraNeighbourStore store;
        ASSERT_EQ(store.Alloc(3, 3, 0), 0u);
        const int situation = trial % 4;
        store.SetSliceFlags(situation == 3, 0);
        store.StartSlice(situation == 0 ? 4 : 0);
        uint8_t modes[16];
        for (int i = 0; i < 16; ++i)
            modes[i] = uint8_t(rng() % 9);
        if (situation != 0)
            for (int addr = 0; addr < (situation == 1 ? 3 : 4); ++addr) {
                store.Position(addr % 3, addr / 3);
                store.StoreMb(situation == 3 && addr == 3 ? 8 : 1, 0, modes, modes);
            }
        store.Position(situation == 1 ? 0 : 1, 1);
        CAvcIntraModePredictor pr8;
        CAvcIntraModePredictor16bit pr16;
        const int rule = trial % 2;
        pr8.Init(&store, rule);
        pr16.Init(&store, rule);
        const int qp = int(rng() % 52), limit = trial % 5 == 0;
        const uint8_t* m8 = sc.luma.At8(16, 16);
        const uint16_t* m16 = sc.luma.At16(16, 16);
        store.BlockFlags4x4();
        const uint32_t f16 = uint32_t(store.blockFlags[0] & 0x2C0);
        EXPECT_EQ(pr8.Search16x16(m8, m8 - P, m8 - 1, m8 - P - 1, P, f16, 0),
                  pr16.Search16x16(m16, m16 - P, m16 - 1, m16 - P - 1, P, f16, 0));
        EXPECT_EQ(pr8.mode16x16, pr16.mode16x16);
        EXPECT_EQ(pr8.dcFlags16x16, pr16.dcFlags16x16);
        CAvcIntraModePredictor::MbSettings s8, s16;
        EXPECT_EQ(pr8.Search4x4Blocks(m8, m8 - P, m8 - 1, m8 - P - 1, 16, P, s8, qp, limit, 0),
                  pr16.Search4x4Blocks(m16, m16 - P, m16 - 1, m16 - P - 1, 16, P, s16, qp, limit, 0));
        EXPECT_EQ(std::memcmp(pr8.modes4x4, pr16.modes4x4, 16), 0);
        EXPECT_EQ(pr8.bits4x4, pr16.bits4x4);
        store.BlockFlags8x8();
        EXPECT_EQ(pr8.Estimate8x8Blocks(m8, 16, P, s8, qp, limit, 0),
                  pr16.Search8x8Blocks(m16, m16 - P, m16 - 1, m16 - P - 1, 16, P, s16, qp, limit, 0));
        EXPECT_EQ(std::memcmp(pr8.modes8x8, pr16.modes8x8, 4), 0);
        EXPECT_EQ(pr8.bits8x8, pr16.bits8x8);
        const uint32_t cf = uint32_t(trial % 16);
        const uint8_t* src[2] = {sc.cb.At8(16, 16), sc.cr.At8(16, 16)};
        const uint8_t* top[2] = {src[0] - P, src[1] - P};
        const uint8_t* left[2] = {src[0] - 1, src[1] - 1};
        const uint8_t* tl[2] = {src[0] - P - 1, src[1] - P - 1};
        const uint16_t* c16 = sc.chroma16.data() + 16 * 2 * P + 32;
        EXPECT_EQ(pr8.SearchChroma(src, top, left, tl, P, cf, 0),
                  pr16.SearchChroma(c16, c16 - 2 * P, c16 - 2, c16 - 2 * P - 2, 2 * P, cf, 0));
        EXPECT_EQ(pr8.chromaMode, pr16.chromaMode) << "chroma flags " << cf;
    }
}

TEST(IntraNeighbourStore, MbaffFieldPairsFindTheirNeighbours)
{
    // Entries: pair row 0 at 6, 7 (pair 0) and 8, 9 (pair 1); pair row 1
    // at 2, 3 and 4, 5.
    CAvcIntraNeighbourStore s;
    ASSERT_EQ(s.Alloc(2, 4, 1), 0u);
    s.SetSliceFlags(0, 0);
    s.StartSlice(0);
    uint8_t topModes[16], bottomModes[16];
    for (int i = 0; i < 16; ++i) {
        topModes[i] = uint8_t(i % 9);           // right column 5, 7, 4, 6
        bottomModes[i] = uint8_t((i + 1) % 9);  // right column 6, 8, 5, 7
    }
    auto entryOf = [&](int offset) { return int(s.current) + offset; };
    s.PositionInPair(0, 0, 0);
    s.StoreMb(1, 0, topModes, topModes);
    s.PositionInPair(0, 1, 0);
    s.StoreMb(1, 0, bottomModes, bottomModes);
    // A field pair beside a frame pair: rows alternate between the left
    // pair's two macroblocks.
    s.PositionInPair(1, 0, 1);
    EXPECT_EQ(entryOf(s.leftOffset), 6);
    EXPECT_EQ(entryOf(s.secondLeftOffset), 7);
    const int8_t fieldBesideFrame[4] = {5, 4, 6, 5};
    EXPECT_EQ(std::memcmp(s.leftModes, fieldBesideFrame, 4), 0);
    // Both searches take block 8's left mode from row 2 (the bottom
    // macroblock's first row), not from the left entry's third row (4).
    CAvcIntraModePredictor16bit pr16;
    CAvcIntraModePredictor pr8;
    pr16.Init(&s, 0);
    pr8.Init(&s, 0);
    pr16.modes4x4[2] = pr8.modes4x4[2] = 8;
    EXPECT_EQ(pr16.MostProbableMode(8, false), 6);
    EXPECT_EQ(pr8.MostProbableMode(8, false), 6);
    s.StoreMb(2, 0, topModes, topModes);
    s.PositionInPair(1, 1, 1);
    EXPECT_EQ(entryOf(s.leftOffset), 6);
    EXPECT_EQ(entryOf(s.secondLeftOffset), 7);
    EXPECT_EQ(std::memcmp(s.leftModes, fieldBesideFrame, 4), 0);
    EXPECT_FALSE(s.Available(s.topOffset));
    s.StoreMb(2, 0, topModes, topModes);
    // Row 1: a top field macroblock under a frame pair takes its bottom
    // macroblock as the one above; above right is a field pair's top.
    s.PositionInPair(0, 2, 1);
    EXPECT_EQ(entryOf(s.topOffset), 7);
    EXPECT_EQ(entryOf(s.topRightOffset), 8);
    EXPECT_TRUE(s.Available(s.topOffset));
    EXPECT_TRUE(s.Available(s.topRightOffset));
    EXPECT_FALSE(s.Available(s.leftOffset));
    s.StoreMb(1, 0, topModes, topModes);
    s.PositionInPair(0, 3, 1);
    EXPECT_EQ(entryOf(s.topOffset), 7);
    EXPECT_EQ(entryOf(s.topRightOffset), 9);
    s.StoreMb(1, 0, bottomModes, bottomModes);
    // Under a field pair the top field macroblock sees that pair's top; a
    // field pair beside a field pair reads its own row's macroblock.
    s.PositionInPair(1, 2, 1);
    EXPECT_EQ(entryOf(s.topOffset), 8);
    EXPECT_EQ(entryOf(s.topLeftOffset), 7);
    EXPECT_EQ(entryOf(s.leftOffset), 2);
    const int8_t fieldBesideField[4] = {5, 7, 4, 6};
    EXPECT_EQ(std::memcmp(s.leftModes, fieldBesideField, 4), 0);
    s.StoreMb(1, 0, topModes, topModes);
    s.PositionInPair(1, 3, 1);
    EXPECT_EQ(entryOf(s.leftOffset), 3);
    EXPECT_EQ(entryOf(s.topOffset), 9);
    const int8_t bottomBesideField[4] = {6, 8, 5, 7};
    EXPECT_EQ(std::memcmp(s.leftModes, bottomBesideField, 4), 0);
}

TEST(IntraNeighbourStore, MbaffPairsPositionAndCarryLeftModes)
{
    // Two pair columns, four macroblock rows, pairs coded as frames.
    CAvcIntraNeighbourStore s;
    ASSERT_EQ(s.Alloc(2, 4, 1), 0u);
    EXPECT_EQ(s.entryCount, 2 * 4 + 2 * 2 + 4);
    s.SetSliceFlags(0, 0);
    s.StartSlice(0);
    ASSERT_TRUE(s.PairMode());
    uint8_t modes[16];
    for (int i = 0; i < 16; ++i)
        modes[i] = uint8_t(i % 9);
    // Pair row 0: nothing above, the bottom sees its top macroblock.
    s.Position(0, 0);
    EXPECT_FALSE(s.Available(s.topOffset));
    EXPECT_FALSE(s.Available(s.leftOffset));
    s.StoreMb(1, 0, modes, modes);
    s.Position(0, 1);
    EXPECT_TRUE(s.Available(s.topOffset));
    EXPECT_FALSE(s.Available(s.topRightOffset));
    s.StoreMb(1, 0, modes, modes);
    // Pair (1, 0): the left pair's modes (blocks 5, 7, 13, 15) feed rows 0..3.
    s.Position(1, 0);
    EXPECT_TRUE(s.Available(s.leftOffset));
    EXPECT_EQ(s.leftModes[0], 5);
    EXPECT_EQ(s.leftModes[1], 7);
    EXPECT_EQ(s.leftModes[2], 13 % 9);
    EXPECT_EQ(s.leftModes[3], 15 % 9);
    CAvcIntraModePredictor pr;
    pr.Init(&s, 0);
    std::fill(pr.modes4x4, pr.modes4x4 + 16, uint8_t(8));
    s.BlockFlags4x4();
    // Block 8 takes row 2 of the left pair; the top is missing, so DC.
    EXPECT_EQ(pr.MostProbableMode(8, false), 4);
    EXPECT_EQ(pr.MostProbableMode(0, false), 2);
    s.StoreMb(2, 0, modes, modes);
    s.Position(1, 1);
    EXPECT_EQ(s.leftOffset, -2);
    EXPECT_FALSE(s.Available(s.topRightOffset));
    s.StoreMb(2, 0, modes, modes);
    // Pair row 1: the top macroblock's neighbour above is the bottom
    // macroblock of the pair above; a field-coded left pair duplicates modes.
    s.Position(0, 2);
    EXPECT_TRUE(s.Available(s.topOffset));
    EXPECT_TRUE(s.Available(s.topRightOffset));
    EXPECT_FALSE(s.Available(s.leftOffset));
    s.StoreMb(1, 0, modes, modes);
    s.Position(0, 3);
    s.StoreMb(1, 0, modes, modes);
    s.pairFieldFlags[size_t((s.current - 1) / 2)] = 1; // as a field-coding owner would
    s.Position(1, 2);
    EXPECT_EQ(s.leftModes[0], 5);
    EXPECT_EQ(s.leftModes[1], 5);
    EXPECT_EQ(s.leftModes[2], 7);
    EXPECT_EQ(s.leftModes[3], 7);
    s.StoreMb(1, 0, modes, modes);
    s.Position(1, 3);
    EXPECT_EQ(s.leftOffset, -3);
    EXPECT_EQ(s.leftModes[0], 13 % 9);
    EXPECT_EQ(s.leftModes[2], 15 % 9);
    // A slice starting at pair 1 of row 1 (address 6) sees nothing above.
    s.StartSlice(6);
    s.Position(1, 2);
    EXPECT_FALSE(s.Available(s.topOffset));
    EXPECT_FALSE(s.Available(s.leftOffset));
}

} // namespace
} // namespace tvcore
