// The ProRes frame decoder on its own bytes: coefficient decoding, inverse
// transforms, writers, second stage, alpha, converter choice and the entry
// points on frames the tests build.
#include <emmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "ProResFrameBuilder.h"
#include "imaging/ImageAttributes.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "prores/ProResDecoder.h"
#include "prores/ProResAlpha.h"
#include "prores/ProResCoefficients.h"
#include "prores/ProResFrameDecoder.h"
#include "prores/ProResIdct.h"
#include "prores/ProResRowConversion.h"
#include "prores/ProResSlice.h"
#include "prores/ProResWriters.h"

using namespace prorestest;
namespace fmt = prores_format;

// ---- bit reader and coefficients ----

TEST(ProResCoefficients, ShortAndEmptyPlanesReadAsZeros)
{
    const uint8_t three[3] = {0xAB, 0xCD, 0xEF};
    ProResBitReader reader(three, 3);
    EXPECT_EQ(reader.Peek(), 0xABCDEF00u);
    EXPECT_EQ(reader.Read(24), 0xABCDEFu);
    EXPECT_EQ(reader.Peek(), 0u);
    reader.Skip(32);
    EXPECT_EQ(reader.Peek(), 0u);

    alignas(16) int16_t coefficients[4 * 64] = {};
    const uint8_t zeros[16] = {};
    for (int size : {0, 16}) {
        ProResBitReader plane(zeros, size);
        ProResDecodePlaneCoefficients(plane, coefficients, 2, 64, 6, ProResScanTable(false, 0));
        for (int16_t c : coefficients)
            ASSERT_EQ(c, 0);
    }
}

TEST(ProResCoefficients, DcValuesAndSignsOfDifferences)
{
    // First DC value 3 gives -2; then a difference code 0 keeps it; odd code 1
    // after a difference of 0 (positive) gives -1.
    BitWriter w;
    w.PutCodeword(0xB8, 3);
    w.PutCodeword(0x70, 0);
    w.PutCodeword(0x04, 1);
    w.PutCodeword(0x28, 2); // previous magnitude 1: even code keeps the sign, -1 again
    alignas(16) int16_t c[4 * 64] = {};
    ProResBitReader reader(w.Bytes().data(), int32_t(w.Bytes().size()));
    ProResDecodePlaneCoefficients(reader, c, 2, 64, 6, ProResScanTable(false, 0));
    EXPECT_EQ(c[0], -2);
    EXPECT_EQ(c[64], -2);
    EXPECT_EQ(c[128], -3);
    EXPECT_EQ(c[192], -4);
}

TEST(ProResCoefficients, AcRunsLandThroughTheScanAndStopAtTheLimit)
{
    // Two blocks (log2 1); DC 0 and 0; then run 1 level 5 (+), run 0 level 2 (-).
    BitWriter w;
    w.PutCodeword(0xB8, 0);
    w.PutCodeword(0x70, 0);
    w.PutCodeword(0x04, 1); // run 1 (previous run 4)
    w.PutCodeword(0x05, 4); // level 5 (previous level 2)
    w.PutBit(0);
    w.PutCodeword(0x06, 0); // run 0 (previous run 1)
    w.PutCodeword(0x28, 1); // level 2 (previous level 5)
    w.PutBit(1);
    alignas(16) int16_t c[2 * 64] = {};
    ProResBitReader reader(w.Bytes().data(), int32_t(w.Bytes().size()));
    ProResDecodePlaneCoefficients(reader, c, 1, 64, 6, ProResScanTable(false, 0));
    // Positions 2 + 1 = 3: block 1, scan index 1 (natural 1); position 4:
    // block 0, scan index 2 (natural 8).
    EXPECT_EQ(c[64 + 1], 5);
    EXPECT_EQ(c[8], -2);

    // At a quarter reduction (16 positions per block) a run reaching scan
    // index 16 ends the plane; so does a run of 2016.
    for (uint32_t run : {30u, 2016u}) {
        BitWriter v;
        v.PutCodeword(0xB8, 2);
        v.PutCodeword(0x70, 0);
        v.PutCodeword(0x04, run);
        v.PutCodeword(0x05, 0);
        v.PutBit(0);
        alignas(16) int16_t d[2 * 16] = {};
        ProResBitReader r(v.Bytes().data(), int32_t(v.Bytes().size()));
        ProResDecodePlaneCoefficients(r, d, 1, 16, 4, ProResScanTable(false, 1));
        EXPECT_EQ(d[0], 1);
        EXPECT_EQ(d[16], 1);
        int nonZero = 0;
        for (int16_t x : d)
            nonZero += x != 0;
        EXPECT_EQ(nonZero, 2) << run;
    }
}

// ---- inverse transforms ----

namespace {

std::vector<int16_t> Transform(int h, int v, int precision, const std::vector<int16_t>& coefficients, int16_t entry)
{
    int16_t table[64];
    for (int16_t& t : table)
        t = entry;
    alignas(16) int16_t in[64] = {};
    std::copy(coefficients.begin(), coefficients.end(), in);
    alignas(16) int16_t out[64] = {};
    ProResSelectIdct(h, v)(in, out, precision, table);
    return std::vector<int16_t>(out, out + ((8 >> h) * (8 >> v)));
}

} // namespace

TEST(ProResIdct, HalfUnitDcGivesTheRoundingPattern)
{
    // DC 32 (coefficient 32, table 2) at 8 bits: half a unit everywhere.
    const std::vector<int16_t> dc = {32};
    const auto full = Transform(0, 0, 8, dc, 2);
    const int rows[8][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 0}, {0, 1}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(full[y * 8 + x], rows[y][x & 1]) << y << "," << x;
    const auto narrow = Transform(1, 0, 8, dc, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(narrow[y * 4 + x], rows[y][x & 1]) << y << "," << x;
    const auto quarter = Transform(1, 1, 8, dc, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(quarter[y * 4 + x], y < 3 ? 1 : 0);
}

TEST(ProResIdct, ZeroBlocksAt13BitsAndFlatDcInTheSmallVariants)
{
    const auto full = Transform(0, 0, 13, {}, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int expected = y == 0 ? 1 : 0;
            if ((y == 3 && x % 2 == 0) || (y == 4 && x % 2 == 1))
                expected = -1;
            ASSERT_EQ(full[y * 8 + x], expected) << y << "," << x;
        }
    for (auto hv : {std::make_pair(0, 1), std::make_pair(1, 1), std::make_pair(2, 1)}) {
        const auto out = Transform(hv.first, hv.second, 13, {}, 1);
        const int w = 8 >> hv.first;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], int(i) < w ? 1 : 0) << hv.first << hv.second << " " << i;
    }
    for (int p : {8, 10})
        for (auto hv : {std::make_pair(0, 0), std::make_pair(1, 0), std::make_pair(1, 1)})
            for (int16_t s : Transform(hv.first, hv.second, p, {}, 1))
                ASSERT_EQ(s, 0);
    // DC-only blocks: d x 2^(P - 14), rounded.
    for (auto hv : {std::make_pair(2, 2), std::make_pair(2, 3), std::make_pair(3, 2), std::make_pair(3, 3)})
        for (int p : {8, 10, 13}) {
            const auto out = Transform(hv.first, hv.second, p, {512}, 2); // d = 512
            for (int16_t s : out)
                ASSERT_EQ(s, 512 >> (14 - p)) << hv.first << hv.second << " P" << p;
        }
}

TEST(ProResIdct, RandomBlocksFollowTheInverseDct)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-60, 60);
    const double pi = std::acos(-1.0);
    const std::pair<int, int> variants[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (auto hv : variants) {
        const int w = 8 >> hv.first, h = 8 >> hv.second;
        double errors = 0;
        int samples = 0;
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<int16_t> c(size_t(w * h));
            for (auto& x : c)
                x = int16_t(value(random));
            const int precision = 13;
            const auto out = Transform(hv.first, hv.second, precision, c, 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double sum = 0;
                    for (int j = 0; j < h; ++j)
                        for (int k = 0; k < w; ++k) {
                            const double d = (c[j * w + k] * 4) >> 1;
                            sum += (j ? 1.0 : std::sqrt(0.5)) * (k ? 1.0 : std::sqrt(0.5)) * d *
                                   std::cos((2 * y + 1) * j * pi / (2 * h)) * std::cos((2 * x + 1) * k * pi / (2 * w));
                        }
                    const double target = sum * std::pow(2.0, precision - 13);
                    // The fixed-point forms (one fractional bit at 13 bits) may move a sample by two units or so.
                    ASSERT_NEAR(out[y * w + x], target, 2.5) << hv.first << hv.second << " at " << y << "," << x;
                    errors += std::abs(out[y * w + x] - target);
                    ++samples;
                }
        }
        EXPECT_LT(errors / samples, 0.5) << hv.first << hv.second;
    }
}

// ---- row writers ----

namespace {

struct alignas(16) Macroblock
{
    int16_t samples[12 * 64];
};

Macroblock Flat(int16_t luma, int16_t cb, int16_t cr, int blocks = 8)
{
    Macroblock mb;
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < 64; ++i)
            mb.samples[b * 64 + i] = b < 4 ? luma : ((b % 2 == 0) ? cb : cr);
    return mb;
}

using WriterFn = ProResRowWriter;

std::vector<uint8_t> Write(WriterFn writer, const Macroblock& mb, int bytesPerRow, int rows, const uint8_t* alpha,
                           int alphaStride, int matrix = 1, int stride = 256, int offset = 0)
{
    alignas(16) static thread_local uint8_t out[16 * 256 + 64];
    std::memset(out, 0xEE, sizeof out);
    writer(out + offset, mb.samples, stride, rows, alpha, alphaStride, matrix, nullptr);
    _mm_sfence();
    std::vector<uint8_t> bytes;
    for (int r = 0; r < 16; ++r)
        bytes.insert(bytes.end(), out + offset + r * stride, out + offset + r * stride + bytesPerRow);
    return bytes;
}

uint32_t LE16At(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

uint32_t BE16At(const std::vector<uint8_t>& b, size_t at)
{
    return (b[at] << 8) | b[at + 1];
}

} // namespace

TEST(ProResWriters, TwoVuyCodesStayInsideOneTo254)
{
    ProResRowWriter first, second;
    ProResWriterPair(ProResWriterKind::k2vuy, 2, 0, 0, false, true, &first, &second);
    const struct
    {
        int16_t sample;
        uint8_t code;
    } cases[] = {{-200, 1}, {-127, 1}, {-126, 2}, {0, 128}, {125, 253}, {126, 254}, {127, 254}, {200, 254}};
    for (const auto& c : cases) {
        const auto bytes = Write(first, Flat(c.sample, c.sample, c.sample), 32, 1, nullptr, 0);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(bytes[size_t(i)], c.code) << c.sample;
    }
}

TEST(ProResWriters, TwoVuyRowsPairsAndPartialMacroblocks)
{
    // Distinct samples: luma = 8 x block + index, chroma likewise (all in range).
    Macroblock mb;
    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 64; ++i)
            mb.samples[b * 64 + i] = int16_t(b * 8 + (i % 8) - 60 + (i / 8));
    ProResRowWriter first, second;
    ProResWriterPair(ProResWriterKind::k2vuy, 2, 0, 0, false, true, &first, &second);
    const auto bytes = Write(first, mb, 32, 9, nullptr, 0);
    // Row 0: Cb from block 4 column c, luma from blocks 0 and 1.
    EXPECT_EQ(bytes[0], mb.samples[4 * 64 + 0] + 128);
    EXPECT_EQ(bytes[1], mb.samples[0] + 128);
    EXPECT_EQ(bytes[2], mb.samples[5 * 64 + 0] + 128);
    EXPECT_EQ(bytes[3], mb.samples[1] + 128);
    EXPECT_EQ(bytes[4 * 4], mb.samples[4 * 64 + 4] + 128);
    EXPECT_EQ(bytes[17], mb.samples[64 + 0] + 128); // pixel 8 from the right block
    // Row 8 comes from the bottom blocks' first row; rows 9.. are untouched.
    EXPECT_EQ(bytes[8 * 32 + 0], mb.samples[6 * 64] + 128);
    EXPECT_EQ(bytes[8 * 32 + 1], mb.samples[2 * 64] + 128);
    for (size_t i = 9 * 32; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0xEE);
}

TEST(ProResWriters, VectorMembersEqualTheirPlainTwinsOnRandomMacroblocks)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(-300, 300);
    for (int h = 0; h < 2; ++h)
        for (int v = 0; v < 2; ++v) {
            ProResRowWriter plain[2], vector[2];
            ProResWriterPair(ProResWriterKind::k2vuy, 2, h, v, false, true, &plain[0], &plain[1]);
            ProResWriterPair(ProResWriterKind::k2vuy, 2, h, v, false, false, &vector[0], &vector[1]);
            ASSERT_NE(plain[0], vector[0]);
            for (int trial = 0; trial < 50; ++trial) {
                Macroblock mb;
                for (int16_t& s : mb.samples)
                    s = int16_t(sample(random));
                const int rows = 1 + trial % (16 >> v);
                const int bytes = 32 >> h;
                const auto expected = Write(plain[0], mb, bytes, rows, nullptr, 0);
                EXPECT_EQ(Write(vector[0], mb, bytes, rows, nullptr, 0, 1, 250, 3), Write(plain[0], mb, bytes, rows, nullptr, 0, 1, 250, 3));
                EXPECT_EQ(Write(vector[1], mb, bytes, rows, nullptr, 0), expected);
                EXPECT_EQ(Write(plain[1], mb, bytes, rows, nullptr, 0), expected);
            }
        }
}

TEST(ProResWriters, VectorWordWritersEqualTheirPlainTwins)
{
    std::mt19937 random(23);
    std::uniform_int_distribution<int> sample(-6000, 6000);
    for (ProResWriterKind kind : {ProResWriterKind::kW216, ProResWriterKind::kV216, ProResWriterKind::kV216Streaming}) {
        ProResRowWriter plain[2], vector[2];
        ProResWriterPair(kind, 2, 0, 0, false, true, &plain[0], &plain[1]);
        ProResWriterPair(kind, 2, 0, 0, false, false, &vector[0], &vector[1]);
        ASSERT_NE(plain[0], vector[0]);
        for (int trial = 0; trial < 100; ++trial) {
            Macroblock mb;
            for (int16_t& s : mb.samples)
                s = int16_t(sample(random));
            const int rows = 1 + trial % 16;
            const auto expected = Write(plain[0], mb, 64, rows, nullptr, 0);
            EXPECT_EQ(Write(vector[0], mb, 64, rows, nullptr, 0, 1, 252, 4), Write(plain[0], mb, 64, rows, nullptr, 0, 1, 252, 4));
            EXPECT_EQ(Write(vector[1], mb, 64, rows, nullptr, 0), expected);
        }
    }
}

TEST(ProResWriters, WordFormatsAndTheirPairsAgree)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(-5000, 5000);
    const ProResWriterKind kinds[] = {ProResWriterKind::kW216, ProResWriterKind::kV216, ProResWriterKind::kV216Streaming,
                                      ProResWriterKind::kY416, ProResWriterKind::kV408};
    const int bytes[] = {64, 64, 64, 128, 64};
    alignas(16) uint8_t alpha[16 * 32];
    for (auto& a : alpha)
        a = uint8_t(random());
    for (int chroma : {2, 3})
        for (int k = 0; k < 5; ++k)
            for (bool withAlpha : {false, true}) {
                ProResRowWriter first, second;
                ProResWriterPair(kinds[k], chroma, 0, 0, withAlpha, false, &first, &second);
                ASSERT_NE(first, nullptr);
                Macroblock mb;
                for (int16_t& s : mb.samples)
                    s = int16_t(sample(random));
                EXPECT_EQ(Write(first, mb, bytes[k], 12, alpha, 32), Write(second, mb, bytes[k], 12, alpha, 32));
            }
    // Values: w216 -512 -> 256, 511 -> 65216, 0 -> 32768; v216 -4096 -> 0,
    // 4095 -> 65528, -3584 -> 4096, 3424 -> 60160.
    ProResRowWriter w216, v216, unused;
    ProResWriterPair(ProResWriterKind::kW216, 2, 0, 0, false, true, &w216, &unused);
    ProResWriterPair(ProResWriterKind::kV216, 2, 0, 0, false, true, &v216, &unused);
    const struct
    {
        ProResRowWriter writer;
        int16_t sample;
        uint32_t word;
    } cases[] = {{w216, -512, 256},   {w216, 511, 65216}, {w216, 0, 32768},  {v216, -4096, 0},
                 {v216, 4095, 65528}, {v216, -3584, 4096}, {v216, 3424, 60160}, {v216, -5000, 0}};
    for (const auto& c : cases) {
        const auto out = Write(c.writer, Flat(c.sample, c.sample, c.sample), 64, 1, nullptr, 0);
        EXPECT_EQ(LE16At(out, 0), c.word) << c.sample;
        EXPECT_EQ(LE16At(out, 2), c.word) << c.sample;
    }
}

TEST(ProResWriters, Y416InterpolatesChromaAndV408HoldsVideoRangeAlpha)
{
    Macroblock mb = Flat(0, 0, 0);
    mb.samples[4 * 64 + 0] = 1000; // Cb sample 0 of the top rows
    mb.samples[4 * 64 + 1] = 3000; // Cb sample 1
    ProResRowWriter first, second;
    ProResWriterPair(ProResWriterKind::kY416, 2, 0, 0, false, false, &first, &second);
    const auto out = Write(first, mb, 128, 1, nullptr, 0);
    EXPECT_EQ(LE16At(out, 0), 65535u);           // A
    EXPECT_EQ(LE16At(out, 8 + 4), 48768u);       // pixel 1 Cb: rounded mean
    EXPECT_EQ(LE16At(out, 4), (1000u + 4096) * 8); // pixel 0 Cb
    ProResWriterPair(ProResWriterKind::kV408, 2, 0, 0, false, false, &first, &second);
    const auto v408 = Write(first, Flat(-128, 0, 0), 64, 1, nullptr, 0);
    EXPECT_EQ(v408[1], 1);
    EXPECT_EQ(v408[3], 235);
}

TEST(ProResWriters, RgbKernelsOf444Frames)
{
    const struct
    {
        int16_t y, cb, cr;
        int matrix;
        uint32_t r10, g10, b10, r16;
    } cases[] = {
        {-3584, 0, 0, 1, 0, 0, 0, 0},          {3424, 0, 0, 1, 1023, 1023, 1023, 65535},
        {0, 0, 0, 6, 523, 523, 523, 33516},    {-3584, 0, 3584, 1, 806, 0, 0, 51602},
        {-3584, 0, 3584, 9, 754, 0, 0, 48319}, {-3584, 0, 3584, 6, 717, 0, 0, 45940},
        {-3584, 0, 3584, 0, 717, 0, 0, 45940}, {4095, 0, 0, 1, 1023, 1023, 1023, 65535},
    };
    ProResRowWriter r10k, n302, r210, b64a, second;
    ProResWriterPair(ProResWriterKind::kR10k, 3, 0, 0, false, false, &r10k, &second);
    ProResWriterPair(ProResWriterKind::kN302, 3, 0, 0, false, false, &n302, &second);
    ProResWriterPair(ProResWriterKind::kR210, 3, 0, 0, false, false, &r210, &second);
    ProResWriterPair(ProResWriterKind::kB64a, 3, 0, 0, false, false, &b64a, &second);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        const Macroblock mb = Flat(c.y, c.cb, c.cr, 12);
        const auto big = Write(r10k, mb, 64, 1, nullptr, 0, c.matrix);
        const uint32_t word = (uint32_t(big[0]) << 24) | (big[1] << 16) | (big[2] << 8) | big[3];
        EXPECT_EQ(word >> 22, c.r10);
        EXPECT_EQ((word >> 12) & 1023, c.g10);
        EXPECT_EQ((word >> 2) & 1023, c.b10);
        const auto little = Write(n302, mb, 64, 1, nullptr, 0, c.matrix);
        EXPECT_EQ(little[0], big[3]);
        EXPECT_EQ(little[3], big[0]);
        const auto r = Write(r210, mb, 64, 1, nullptr, 0, c.matrix);
        const uint32_t w210 = (uint32_t(r[0]) << 24) | (r[1] << 16) | (r[2] << 8) | r[3];
        EXPECT_EQ(w210, (c.r10 << 20) | (c.g10 << 10) | c.b10);
        const auto deep = Write(b64a, mb, 128, 1, nullptr, 0, c.matrix);
        EXPECT_EQ(BE16At(deep, 0), 65535u);
        EXPECT_EQ(BE16At(deep, 2), c.r16);
    }
    // The caller's rounding mode does not change the bytes and is restored.
    const Macroblock odd = Flat(101, -77, 333, 12);
    const auto nearest = Write(b64a, odd, 128, 16, nullptr, 0);
    std::fesetround(FE_TOWARDZERO);
    const auto towardZero = Write(b64a, odd, 128, 16, nullptr, 0);
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(nearest, towardZero);
}

// ---- second stage ----

TEST(ProResRowConversion, V216IntoRgb)
{
    auto pair = [](uint32_t y0, uint32_t y1, uint32_t cb, uint32_t cr) {
        std::vector<uint8_t> p(8);
        const uint32_t w[4] = {cb, y0, cr, y1};
        for (int i = 0; i < 4; ++i) {
            p[2 * i] = uint8_t(w[i]);
            p[2 * i + 1] = uint8_t(w[i] >> 8);
        }
        return p;
    };
    std::vector<uint8_t> row;
    for (const auto& p : {pair(0x8000, 0x8000, 0x8000, 0x8000), pair(4096, 60160, 0x8000, 0x8000)})
        row.insert(row.end(), p.begin(), p.end());
    for (int matrix : {1, 6, 9}) {
        uint8_t argb[16];
        ProResConvertV216(fmt::kArgb, row.data(), 16, nullptr, 0, argb, 16, 4, 1, matrix);
        const uint8_t expected[16] = {255, 130, 130, 130, 255, 130, 130, 130, 255, 0, 0, 0, 255, 255, 255, 255};
        EXPECT_EQ(std::vector<uint8_t>(argb, argb + 16), std::vector<uint8_t>(expected, expected + 16)) << matrix;
    }
    uint8_t b64a[32];
    ProResConvertV216(fmt::kB64a, row.data(), 16, nullptr, 0, b64a, 32, 4, 1, 1);
    EXPECT_EQ((b64a[2] << 8) | b64a[3], 33516);
    EXPECT_EQ((b64a[24 + 2] << 8) | b64a[24 + 3], 65535);
    uint8_t n302[16];
    ProResConvertV216(fmt::kN302, row.data(), 16, nullptr, 0, n302, 16, 4, 1, 1);
    EXPECT_EQ(uint32_t(n302[12]) | (n302[13] << 8) | (n302[14] << 16) | (uint32_t(n302[15]) << 24), 0xFFFFFFFCu);
    // Width 3 writes three pixels and nothing beyond.
    uint8_t narrow[16];
    std::memset(narrow, 0xEE, sizeof narrow);
    ProResConvertV216(fmt::kBgra, row.data(), 16, nullptr, 0, narrow, 16, 3, 1, 1);
    EXPECT_EQ(narrow[12], 0xEE);
    EXPECT_EQ(narrow[8 + 3], 255);
}

TEST(ProResRowConversion, OddPixelsTakeTheMeanOfTheirPairAndTheNext)
{
    // Two pairs: Cr +2000 then -2000 (around 32768); the odd pixel of pair 0
    // sees the mean (0), the odd pixel of the last pair its own chroma.
    auto word = [](std::vector<uint8_t>& v, uint32_t w) {
        v.push_back(uint8_t(w));
        v.push_back(uint8_t(w >> 8));
    };
    std::vector<uint8_t> row;
    for (uint32_t cr : {32768u + 8000u, 32768u - 8000u}) {
        word(row, 32768);
        word(row, 30000);
        word(row, cr);
        word(row, 30000);
    }
    uint8_t argb[16];
    ProResConvertV216(fmt::kArgb, row.data(), 16, nullptr, 0, argb, 16, 4, 1, 1);
    EXPECT_GT(argb[1], argb[1 + 4 * 1]);     // pixel 0 redder than pixel 1
    EXPECT_EQ(argb[1 + 4], argb[2 + 4]);     // pixel 1 neutral: R == G
    EXPECT_EQ(argb[1 + 4 * 3], argb[1 + 4 * 2]); // last odd pixel uses its own chroma
}

TEST(ProResRowConversion, V210PackingAndItsPadding)
{
    // Eight pixels of w216 words: 10-bit value i in word i.
    std::vector<uint8_t> src;
    for (uint32_t i = 0; i < 16; ++i) {
        src.push_back(uint8_t((i + 1) << 6));
        src.push_back(uint8_t(((i + 1) << 6) >> 8));
    }
    uint8_t dst[32];
    std::memset(dst, 0xEE, sizeof dst);
    ProResPackV210(src.data(), 64, dst, 31, 8, 1); // stride below 2 groups: nothing
    EXPECT_EQ(dst[0], 0xEE);
    ProResPackV210(src.data(), 64, dst, 32, 8, 1);
    auto word = [&](int k) { return uint32_t(dst[4 * k]) | (dst[4 * k + 1] << 8) | (dst[4 * k + 2] << 16) | (uint32_t(dst[4 * k + 3]) << 24); };
    EXPECT_EQ(word(0), 1u | (2u << 10) | (3u << 20));
    EXPECT_EQ(word(4), 13u | (14u << 10) | (15u << 20));
    // Padding pairs (128, 16) after the eighth pixel: 16 at a luma place
    // gives the middle field 258 in the last word.
    EXPECT_EQ(word(5) & 1023, 16u); // the last real luma sample
    EXPECT_EQ((word(7) >> 10) & 1023, 258u);
    EXPECT_EQ(word(7) >> 20, 0u);
}

// ---- alpha ----

TEST(ProResAlpha, DifferencesRunsAndStoredForms)
{
    // 8-bit: first value the difference code 1 (-1): 254; then a run of
    // 2047 more across rows of 64.
    BitWriter w;
    w.PutBit(0);
    w.Put(1, 4);
    w.PutBit(0);
    w.Put(0, 4);
    w.Put(2047, 11);
    std::vector<uint8_t> plane(64 * 40, 0);
    ProResAlphaDecoder d = ProResChooseAlphaDecoder(1, fmt::kBgra, false);
    ASSERT_NE(d.decode, nullptr);
    ProResBitReader reader(w.Bytes().data(), int32_t(w.Bytes().size()));
    EXPECT_EQ(d.decode(reader, plane.data(), 64, 64, 40), 0);
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(plane[i], 254) << i;

    // 16-bit full-width fields into each form.
    const struct
    {
        uint32_t format;
        uint32_t coded;
        uint32_t stored;
    } forms[] = {{fmt::kV408, 65535, 235}, {fmt::kV408, 0, 16},      {fmt::kR408, 65535, 255},
                 {fmt::kR408, 32768, 128}, {fmt::kY416, 1234, 1234}, {fmt::kB64a, 65535, 65535}};
    for (const auto& f : forms) {
        BitWriter v;
        v.PutBit(1);
        v.Put((f.coded + 1) & 0xFFFF, 16); // a difference from 65535
        ProResAlphaDecoder decoder = ProResChooseAlphaDecoder(2, f.format, false);
        ASSERT_NE(decoder.decode, nullptr);
        uint8_t out[64] = {};
        ProResBitReader r(v.Bytes().data(), int32_t(v.Bytes().size()));
        decoder.decode(r, out, 16 * decoder.bytesPerSample, 16, 1);
        const uint32_t got = decoder.bytesPerSample == 2 ? uint32_t(out[0] | (out[1] << 8)) : out[0];
        EXPECT_EQ(got, f.stored) << f.format << " " << f.coded;
    }
    // No decoder for formats without alpha, nor when discarded.
    for (uint32_t format : {fmt::k2vuy, fmt::kV210, fmt::kR10k, fmt::kW216})
        EXPECT_EQ(ProResChooseAlphaDecoder(2, format, false).decode, nullptr);
    EXPECT_EQ(ProResChooseAlphaDecoder(2, fmt::kB64a, true).decode, nullptr);
}

// ---- converter choice and sizes ----

TEST(ProResConverter, ChoiceByFormatChromaAndReduction)
{
    ProResPixelBuffer buffer;
    ProResOutputConverter c;
    buffer.pixelFormat = fmt::kV210;
    ProResSelectConverter(c, &buffer, 2, 0, 0, false);
    EXPECT_EQ(c.workingFormat, fmt::kW216);
    EXPECT_EQ(c.direct, 0);
    EXPECT_EQ(c.bytesPerMacroblock, 64u);
    buffer.pixelFormat = fmt::kArgb;
    ProResSelectConverter(c, &buffer, 2, 0, 0, false);
    EXPECT_EQ(c.workingFormat, fmt::kV216);
    EXPECT_EQ(c.direct, 0);
    EXPECT_EQ(c.streaming, 0u);
    ProResSelectConverter(c, &buffer, 3, 0, 0, false);
    EXPECT_EQ(c.direct, 1);
    EXPECT_EQ(c.streaming, 1u);
    EXPECT_NE(c.first, nullptr);
    // No writer: yuvs, l302 (no layout), unknown codes, chroma formats 0 and
    // 1, and reduced sizes of the full-size-only formats.
    const struct
    {
        uint32_t format;
        int chroma, h, v;
    } none[] = {{fmt::kYuvs, 2, 0, 0}, {fmt::kL302, 2, 0, 0}, {fmt::kL302, 3, 0, 0}, {0x41424344, 2, 0, 0},
                {fmt::k2vuy, 0, 0, 0}, {fmt::k2vuy, 1, 0, 0}, {fmt::kV210, 2, 1, 1}, {fmt::kY416, 3, 0, 1}};
    for (const auto& n : none) {
        buffer.pixelFormat = n.format;
        ProResSelectConverter(c, &buffer, n.chroma, n.h, n.v, false);
        EXPECT_EQ(c.first, nullptr) << n.format << " " << n.chroma;
    }
    buffer.pixelFormat = fmt::k2vuy;
    ProResSelectConverter(c, &buffer, 2, 1, 1, false);
    EXPECT_EQ(c.bytesPerMacroblock, 16u);
    EXPECT_NE(c.first, nullptr);
}

TEST(ProResEntryPoints, BytesPerRow)
{
    const struct
    {
        int32_t width;
        uint32_t format;
        int32_t downscale;
        uint32_t bytes;
    } cases[] = {{1920, fmt::k2vuy, 0, 3840}, {1918, fmt::k2vuy, 0, 3840}, {1920, fmt::kV210, 0, 5120},
                 {1920, fmt::kV210, 2, 5120}, {1920, fmt::kB64a, 2, 7680}, {720, fmt::kR4fl, 1, 11520},
                 {1920, 0x41424344, 0, 0},    {1920, fmt::k2vuy, 3, 0},    {1920, fmt::k2vuy, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ProResBytesPerRow(c.width, c.format, c.downscale), c.bytes) << c.width << " " << c.downscale;
}

// ---- pool and entry points ----

namespace {

std::mutex g_startLock;
std::set<std::thread::id> g_started;
int g_startCalls = 0;

void RecordStart()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    g_started.insert(std::this_thread::get_id());
    ++g_startCalls;
}

struct Opened
{
    explicit Opened(int threads = 2, void (*start)() = nullptr) : handle(ProResFrameDecoderOpen(threads, start)) {}
    ~Opened() { ProResFrameDecoderClose(handle); }
    ProResFrameDecoderHandle* handle;
};

struct TestPicture
{
    TestPicture(int32_t width, int32_t height, uint32_t format, int32_t rowBytes = 0)
    {
        buffer.rowBytes = rowBytes ? rowBytes : int32_t(ProResBytesPerRow(width, format, 0));
        buffer.width = width;
        buffer.height = height;
        buffer.pixelFormat = format;
        bytes.assign(size_t(buffer.rowBytes) * height, 0xEE);
        buffer.base = bytes.data();
    }
    bool Untouched() const
    {
        for (uint8_t b : bytes)
            if (b != 0xEE)
                return false;
        return true;
    }
    ProResPixelBuffer buffer;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST(ProResPool, ThreadCountsAndStartCallbacks)
{
    {
        Opened hundred(100);
        EXPECT_EQ(ProResFrameDecoderThreadCount(hundred.handle), 64);
    }
    {
        Opened three(3, RecordStart);
        EXPECT_EQ(ProResFrameDecoderThreadCount(three.handle), 3);
        std::lock_guard<std::mutex> lock(g_startLock);
        EXPECT_EQ(g_startCalls, 3);
        EXPECT_EQ(g_started.size(), 3u);
    }
    Opened automatic(0);
    EXPECT_GE(ProResFrameDecoderThreadCount(automatic.handle), 1);
    ProResFrameDecoderClose(nullptr);
}

TEST(ProResEntryPoints, RefusalsComeBeforeAnyPixel)
{
    Opened decoder;
    ASSERT_NE(decoder.handle, nullptr);
    FrameSpec spec;
    spec.lumaDc[0] = 80;
    const std::vector<uint8_t> good = MakeFrame(spec);
    TestPicture buffer(64, 32, fmt::k2vuy);
    const int32_t size = int32_t(good.size());
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, good.data(), size, nullptr, 0, 1), kProResNullArgument);
    EXPECT_EQ(ProResFrameDecoderDecode(nullptr, good.data(), size, &buffer.buffer, 0, 1), kProResNullArgument);
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, nullptr, size, &buffer.buffer, 0, 1), kProResNullArgument);
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, good.data(), -5, &buffer.buffer, 0, 1), kProResBadFrame);
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, good.data(), size - 1, &buffer.buffer, 0, 1), kProResBadFrame);
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, good.data(), size, &buffer.buffer, 7, 1), kProResBadDownscale);

    auto variant = [&](void (*change)(FrameSpec&)) {
        FrameSpec s = spec;
        change(s);
        return MakeFrame(s);
    };
    const struct
    {
        std::vector<uint8_t> frame;
        int32_t result;
    } cases[] = {
        {variant([](FrameSpec& s) { s.version = 2; }), kProResBadFrame},
        {variant([](FrameSpec& s) { s.headerSize = 19; }), kProResBadFrame},
        {variant([](FrameSpec& s) { s.interlace = 3; }), kProResBadInterlace},
        {variant([](FrameSpec& s) { s.chroma = 1; }), kProResNoWriter},
        {variant([](FrameSpec& s) { s.width = 80; }), kProResBufferTooSmall},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, c.frame.data(), int32_t(c.frame.size()), &buffer.buffer,
                                           0, 1),
                  c.result);
        EXPECT_TRUE(buffer.Untouched());
    }
    // A frame that says it has 20 bytes.
    std::vector<uint8_t> tiny = good;
    tiny[0] = tiny[1] = tiny[2] = 0;
    tiny[3] = 20;
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, tiny.data(), size, &buffer.buffer, 0, 1), kProResBadFrame);
    // A picture header under 8 bytes; a slice count that disagrees.
    std::vector<uint8_t> shortHeader = good;
    shortHeader[28] = 63;
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, shortHeader.data(), size, &buffer.buffer, 0, 1),
              kProResBadFrame);
    std::vector<uint8_t> count = good;
    count[28 + 6] += 1;
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, count.data(), size, &buffer.buffer, 0, 1), kProResBadFrame);
    EXPECT_TRUE(buffer.Untouched());
    // Width 1918 needs whole macroblocks in the row: 3836 bytes are too few.
    FrameSpec wide = spec;
    wide.width = 1918;
    wide.height = 16;
    const auto wideFrame = MakeFrame(wide);
    TestPicture narrow(1918, 16, fmt::k2vuy, 3836), enough(1918, 16, fmt::k2vuy, 3840);
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, wideFrame.data(), int32_t(wideFrame.size()), &narrow.buffer, 0, 1),
              kProResBufferTooSmall);
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, wideFrame.data(), int32_t(wideFrame.size()), &enough.buffer, 0, 1),
              int32_t(wideFrame.size()));

    // The good frame decodes: luma DC 80 is +10 at 8 bits.
    EXPECT_EQ(ProResFrameDecoderDecode(decoder.handle, good.data(), size, &buffer.buffer, 0, 1), size);
    EXPECT_EQ(buffer.bytes[0], 128);
    EXPECT_EQ(buffer.bytes[1], 138);
    EXPECT_EQ(buffer.bytes[size_t(31) * buffer.buffer.rowBytes + 127], 138);
}

TEST(ProResEntryPoints, InterlacedFieldsGoToAlternateRows)
{
    Opened decoder(1);
    for (int mode : {1, 2}) {
        FrameSpec spec;
        spec.interlace = mode;
        spec.lumaDc[0] = 80;  // first coded field: +10
        spec.lumaDc[1] = -80; // second: -10
        const auto frame = MakeFrame(spec);
        TestPicture full(64, 32, fmt::k2vuy);
        ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frame.data(), int32_t(frame.size()), &full.buffer, 0, 1),
                  int32_t(frame.size()));
        const int firstRow = mode == 1 ? 0 : 1;
        for (int r = 0; r < 32; ++r)
            EXPECT_EQ(full.bytes[size_t(r) * full.buffer.rowBytes + 1], (r % 2 == firstRow) ? 138 : 118)
                << mode << " row " << r;
        // Half height: the first coded field only, 16 rows.
        TestPicture half(64, 16, fmt::k2vuy);
        ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frame.data(), int32_t(frame.size()), &half.buffer, 1, 1),
                  int32_t(frame.size()));
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(half.bytes[size_t(r) * half.buffer.rowBytes + 1], 138);
    }
}

TEST(ProResEntryPoints, CutAndMutatedFramesStayInsideTheBuffer)
{
    Opened decoder;
    FrameSpec spec;
    spec.width = 200;
    spec.height = 40;
    spec.chroma = 3;
    spec.alphaType = 2;
    spec.lumaDc[0] = 40;
    const auto frame = MakeFrame(spec);
    std::mt19937 random(3);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bad = frame;
        const size_t cut = trial < 100 ? size_t(random() % bad.size()) : bad.size();
        bad.resize(cut);
        for (int flips = 0; flips < 4 && !bad.empty(); ++flips)
            bad[random() % bad.size()] ^= uint8_t(1 << (random() % 8));
        for (uint32_t format : {fmt::kB64a, fmt::kV210, fmt::k2vuy}) {
            // Guard bytes after the picture's rows.
            TestPicture out(208, 40, format);
            out.bytes.resize(out.bytes.size() + 4096, 0x5A);
            out.buffer.base = out.bytes.data();
            ProResFrameDecoderDecode(decoder.handle, bad.data(), int32_t(bad.size()), &out.buffer, trial % 3, 0);
            for (size_t i = out.bytes.size() - 4096; i < out.bytes.size(); ++i)
                ASSERT_EQ(out.bytes[i], 0x5A) << trial;
        }
    }
}

// ---- the streaming decoder class ----

TEST(ProResDecoderClass, OpensOnTheFirstFrameAndDeliversItsPixelTypes)
{
    FrameSpec spec;
    spec.lumaDc[0] = 80;
    const auto frame422 = MakeFrame(spec);
    FrameSpec spec444 = spec;
    spec444.chroma = 3;
    const auto frame444 = MakeFrame(spec444);
    FrameSpec specAlpha = spec444;
    specAlpha.alphaType = 2;
    const auto frameAlpha = MakeFrame(specAlpha);
    const struct
    {
        const std::vector<uint8_t>* frame;
        int32_t pixelType;
    } cases[] = {{&frame422, kPixelV210}, {&frame444, ProResDecoder::kPixelR10k}, {&frameAlpha, ProResDecoder::kPixelArgb16}};
    for (const auto& c : cases) {
        ProResDecoder decoder;
        ASSERT_EQ(decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, c.frame->data(), int32_t(c.frame->size())), KU_S_OK);
        EXPECT_EQ(decoder.GetPixelType(), c.pixelType);
        int32_t w = 0, h = 0;
        EXPECT_EQ(decoder.GetFrameSize(&w, &h), KU_S_OK);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 32);
    }

    ProResDecoder decoder;
    // Too short or not a ProRes frame.
    EXPECT_EQ(decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, frame422.data(), 25), kDecNotProRes);
    std::vector<uint8_t> other = frame422;
    other[4] = 'x';
    EXPECT_EQ(decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, other.data(), int32_t(other.size())), kDecNotProRes);
    ASSERT_EQ(decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, frame422.data(), int32_t(frame422.size())), KU_S_OK);
    EXPECT_EQ(decoder.SetPixelType(4097), kDecPixelTypeUnsupported);
    EXPECT_EQ(decoder.GetPixelType(), kPixelV210);
    ASSERT_EQ(decoder.SetPixelType(kPixelI420), KU_S_OK);

    int32_t consumed = -1;
    uint8_t ready = 9;
    EXPECT_EQ(decoder.PutData(nullptr, 0, &consumed), kDecFrameRejected);
    EXPECT_EQ(consumed, 0);
    decoder.QueryStatus(&ready);
    EXPECT_EQ(ready, 0);

    // Two frames in one portion: one per call.
    std::vector<uint8_t> two = frame422;
    two.insert(two.end(), frame422.begin(), frame422.end());
    ASSERT_EQ(decoder.PutData(two.data(), uint32_t(two.size()), &consumed), KU_S_OK);
    EXPECT_EQ(consumed, int32_t(frame422.size()));
    decoder.QueryStatus(&ready);
    EXPECT_EQ(ready, 1);
    auto pool = MakeImagePool();
    std::shared_ptr<IImage> image = pool->CreateImage(MakeImageAttributes(64, 32, kPixelI420));
    ASSERT_EQ(decoder.GetDecodedFrame(&image, nullptr), KU_S_OK);
    decoder.QueryStatus(&ready);
    EXPECT_EQ(ready, 0);
    const auto* planes = static_cast<const uint8_t*>(image->Map(kMapRead));
    EXPECT_EQ(planes[0], 138);           // luma
    EXPECT_EQ(planes[64 * 32], 128);     // Cb
    image->Unmap();
    // Opened again on a larger picture: its buffer follows.
    FrameSpec bigger = spec;
    bigger.width = 128;
    bigger.height = 48;
    const auto big = MakeFrame(bigger);
    ASSERT_EQ(decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, big.data(), int32_t(big.size())), KU_S_OK);
    ASSERT_EQ(decoder.PutData(big.data(), uint32_t(big.size()), &consumed), KU_S_OK);
    std::shared_ptr<IImage> large = pool->CreateImage(MakeImageAttributes(128, 48, kPixelV210));
    EXPECT_EQ(decoder.GetDecodedFrame(&large, nullptr), KU_S_OK);
    ASSERT_EQ(decoder.Open(nullptr, nullptr, nullptr, nullptr, 0, frame422.data(), int32_t(frame422.size())), KU_S_OK);
    // Another picture size is refused, not block-copied.
    std::shared_ptr<IImage> wrong = pool->CreateImage(MakeImageAttributes(32, 32, kPixelI420));
    decoder.PutData(frame422.data(), uint32_t(frame422.size()), &consumed);
    EXPECT_EQ(decoder.GetDecodedFrame(&wrong, nullptr), KU_E_INVALIDARG);
}

TEST(ProResIdct, VectorFullSizeTransformEqualsItsPlainTwin)
{
    ASSERT_TRUE(ProResVectorWritersEnabled());
    const ProResIdct vector = ProResSelectIdct(0, 0);
    const ProResIdct plain = ProResPlainIdct8x8();
    ASSERT_NE(vector, plain);
    std::mt19937 random(19);
    for (int trial = 0; trial < 3000; ++trial) {
        // Small, large and extreme coefficients and tables (wrapping products).
        const int range = trial % 3 == 0 ? 50 : (trial % 3 == 1 ? 2000 : 32767);
        std::uniform_int_distribution<int> value(-range, range);
        alignas(16) int16_t c[64], table[64], a[64], b[64];
        for (int i = 0; i < 64; ++i) {
            c[i] = int16_t(i < 16 || trial % 2 ? value(random) : 0);
            table[i] = int16_t(1 + random() % (trial % 5 == 0 ? 1024 : 64));
        }
        for (int precision : {8, 10, 13}) {
            vector(c, a, precision, table);
            plain(c, b, precision, table);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << trial << " P" << precision;
        }
    }
}

TEST(ProResEntryPoints, ShorterHeaderLayoutDecodes)
{
    // Header at byte 0: bytes 4 and 5 are 1 and 18, 24 bytes in all.
    FrameSpec spec;
    spec.lumaDc[0] = -80;
    std::vector<uint8_t> frame(24, 0);
    frame[4] = 1;
    frame[5] = 18;
    frame[6] = uint8_t(spec.width >> 8);
    frame[7] = uint8_t(spec.width);
    frame[8] = uint8_t(spec.height >> 8);
    frame[9] = uint8_t(spec.height);
    frame[17] = 2 << 6;
    frame[20] = 1;
    const auto picture = Picture(spec, spec.height, spec.lumaDc[0]);
    frame.insert(frame.end(), picture.begin(), picture.end());
    const uint32_t size = uint32_t(frame.size());
    frame[0] = uint8_t(size >> 24);
    frame[1] = uint8_t(size >> 16);
    frame[2] = uint8_t(size >> 8);
    frame[3] = uint8_t(size);
    Opened decoder(1);
    TestPicture out(64, 32, fmt::k2vuy);
    ASSERT_EQ(ProResFrameDecoderDecode(decoder.handle, frame.data(), int32_t(size), &out.buffer, 0, 1), int32_t(size));
    EXPECT_EQ(out.bytes[1], 118);
    EXPECT_EQ(out.bytes[size_t(31) * out.buffer.rowBytes + 3], 118);
}
