#include "prores/ProResIdct.h"

#include <emmintrin.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "prores/ProResWriters.h"

namespace {

inline int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Upper 16 bits of the 32-bit product.
inline int32_t MulHigh(int32_t c, int32_t x)
{
    return (c * x) >> 16;
}

// Row tables (C1..C7 in Q14, with the column factor of their row folded in)
// and rounding constants of the 8 x 8 transform, by coefficient row.
const int32_t kRowTables[4][8] = {
    {0, 22725, 21407, 19266, 16384, 12873, 8867, 4520},
    {0, 31521, 29692, 26722, 22725, 17855, 12299, 6270},
    {0, 29692, 27969, 25172, 21407, 16819, 11585, 5906},
    {0, 26722, 25172, 22654, 19266, 15137, 10426, 5315},
};
const int kRowClass[8] = {0, 1, 2, 3, 0, 3, 2, 1};
const int32_t kRowRounders[8] = {8192, 23212, 18081, 13635, 8192, 3637, 4096, 2988};

constexpr int32_t kTan1 = 13036;
constexpr int32_t kTan2 = 27146;
constexpr int32_t kTan3Minus1 = -21746;
constexpr int32_t kCos4Minus1 = -19195;

// 32-bit multiply-accumulate that wraps as the vector form does.
inline int32_t Mac(std::initializer_list<std::pair<int32_t, int32_t>> terms, int32_t start = 0)
{
    uint32_t sum = static_cast<uint32_t>(start);
    for (const auto& t : terms)
        sum += static_cast<uint32_t>(t.first * t.second);
    return static_cast<int32_t>(sum);
}

inline int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

inline int16_t Dequant(int16_t coefficient, int16_t entry)
{
    return static_cast<int16_t>(static_cast<int16_t>(coefficient * entry) >> 1);
}

// 8-point row: x holds 8 dequantised values; j the coefficient row (table).
void Row8(const int16_t* x, int16_t* out, int j)
{
    const int32_t* c = kRowTables[kRowClass[j]];
    const int32_t r = kRowRounders[j];
    const int32_t a0 = Mac({{c[4], x[0]}, {c[2], x[2]}, {c[4], x[4]}, {c[6], x[6]}}, r);
    const int32_t a1 = Mac({{c[4], x[0]}, {c[6], x[2]}, {-c[4], x[4]}, {-c[2], x[6]}}, r);
    const int32_t a2 = Mac({{c[4], x[0]}, {-c[6], x[2]}, {-c[4], x[4]}, {c[2], x[6]}}, r);
    const int32_t a3 = Mac({{c[4], x[0]}, {-c[2], x[2]}, {c[4], x[4]}, {-c[6], x[6]}}, r);
    const int32_t b0 = Mac({{c[1], x[1]}, {c[3], x[3]}, {c[5], x[5]}, {c[7], x[7]}});
    const int32_t b1 = Mac({{c[3], x[1]}, {-c[7], x[3]}, {-c[1], x[5]}, {-c[5], x[7]}});
    const int32_t b2 = Mac({{c[5], x[1]}, {-c[1], x[3]}, {c[7], x[5]}, {c[3], x[7]}});
    const int32_t b3 = Mac({{c[7], x[1]}, {-c[5], x[3]}, {c[3], x[5]}, {-c[1], x[7]}});
    out[0] = Sat16(Wrap(int64_t(a0) + b0) >> 14);
    out[1] = Sat16(Wrap(int64_t(a1) + b1) >> 14);
    out[2] = Sat16(Wrap(int64_t(a2) + b2) >> 14);
    out[3] = Sat16(Wrap(int64_t(a3) + b3) >> 14);
    out[4] = Sat16(Wrap(int64_t(a3) - b3) >> 14);
    out[5] = Sat16(Wrap(int64_t(a2) - b2) >> 14);
    out[6] = Sat16(Wrap(int64_t(a1) - b1) >> 14);
    out[7] = Sat16(Wrap(int64_t(a0) - b0) >> 14);
}

// 4-point row: the even half of the 8-point row over frequencies 0..3.
void Row4(const int16_t* x, int16_t* out, int j)
{
    const int32_t* c = kRowTables[kRowClass[j]];
    const int32_t r = kRowRounders[j];
    out[0] = Sat16((c[4] * x[0] + c[2] * x[1] + c[4] * x[2] + c[6] * x[3] + r) >> 14);
    out[1] = Sat16((c[4] * x[0] + c[6] * x[1] - c[4] * x[2] - c[2] * x[3] + r) >> 14);
    out[2] = Sat16((c[4] * x[0] - c[6] * x[1] - c[4] * x[2] + c[2] * x[3] + r) >> 14);
    out[3] = Sat16((c[4] * x[0] - c[2] * x[1] + c[4] * x[2] - c[6] * x[3] + r) >> 14);
}

// 2-point row: sum and difference at the row's DC weight.
void Row2(const int16_t* x, int16_t* out, int j)
{
    const int32_t c4 = kRowTables[kRowClass[j]][4];
    const int32_t r = kRowRounders[j];
    out[0] = Sat16((c4 * x[0] + c4 * x[1] + r) >> 14);
    out[1] = Sat16((c4 * x[0] - c4 * x[1] + r) >> 14);
}

// 8-point column in saturating 16-bit arithmetic; x[i] at x[i * step].
void Column8(int16_t* x, int step)
{
    const int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const int32_t u26 = Sat16(MulHigh(kTan2, x6) + x2);
    const int32_t v26 = Sat16(MulHigh(kTan2, x2) - x6);
    const int32_t u04 = Sat16(x0 + x4);
    const int32_t v04 = Sat16(x0 - x4);
    const int32_t a0 = Sat16(u04 + u26);
    const int32_t a3 = Sat16(u04 - u26);
    const int32_t a1 = Sat16(v04 + v26);
    const int32_t a2 = Sat16(v04 - v26);
    const int32_t u17 = Sat16(MulHigh(kTan1, x7) + x1);
    const int32_t v17 = Sat16(MulHigh(kTan1, x1) - x7);
    const int32_t u35 = Sat16(Sat16(MulHigh(kTan3Minus1, x5) + x5) + x3);
    const int32_t v35 = Sat16(Sat16(MulHigh(kTan3Minus1, x3) + x3) - x5);
    const int32_t b0 = Sat16(u17 + u35);
    const int32_t b3 = Sat16(v17 - v35);
    int32_t u12 = Sat16(u17 - u35);
    int32_t v12 = Sat16(v17 + v35);
    u12 = Sat16(MulHigh(kCos4Minus1, u12) + u12);
    v12 = Sat16(MulHigh(kCos4Minus1, v12) + v12);
    const int32_t b1 = Sat16(u12 + v12);
    const int32_t b2 = Sat16(u12 - v12);
    x[0] = Sat16(a0 + b0);
    x[step] = Sat16(a1 + b1);
    x[2 * step] = Sat16(a2 + b2);
    x[3 * step] = Sat16(a3 + b3);
    x[4 * step] = Sat16(a3 - b3);
    x[5 * step] = Sat16(a2 - b2);
    x[6 * step] = Sat16(a1 - b1);
    x[7 * step] = Sat16(a0 - b0);
}

// 4-point column: the even half of the 8-point column.
void Column4(int16_t* x, int step)
{
    const int32_t x0 = x[0], x2 = x[step], x4 = x[2 * step], x6 = x[3 * step];
    const int32_t u26 = Sat16(MulHigh(kTan2, x6) + x2);
    const int32_t v26 = Sat16(MulHigh(kTan2, x2) - x6);
    const int32_t u04 = Sat16(x0 + x4);
    const int32_t v04 = Sat16(x0 - x4);
    x[0] = Sat16(u04 + u26);
    x[step] = Sat16(v04 + v26);
    x[2 * step] = Sat16(v04 - v26);
    x[3 * step] = Sat16(u04 - u26);
}

void Column2(int16_t* x, int step)
{
    const int32_t x0 = x[0], x1 = x[step];
    x[0] = Sat16(x0 + x1);
    x[step] = Sat16(x0 - x1);
}

// Fixed-point transform of W columns x H rows.
template <int W, int H, bool Checkerboard>
void IdctFixed(const int16_t* coefficients, int16_t* samples, int precision, const int16_t* table)
{
    int16_t work[W * H];
    for (int j = 0; j < H; ++j) {
        int16_t in[W];
        for (int k = 0; k < W; ++k)
            in[k] = Dequant(coefficients[j * W + k], table[j * 8 + k]);
        const int tableRow = j * 8 / H;
        if (W == 8)
            Row8(in, work + j * W, tableRow);
        else if (W == 4)
            Row4(in, work + j * W, tableRow);
        else
            Row2(in, work + j * W, tableRow);
    }
    for (int k = 0; k < W; ++k) {
        if (H == 8)
            Column8(work + k, W);
        else if (H == 4)
            Column4(work + k, W);
        else
            Column2(work + k, W);
    }
    int shift = 14 - precision;
    if (shift > 15)
        shift = 15;
    const int32_t half = shift > 0 ? 1 << (shift - 1) : 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int32_t bias = (Checkerboard && ((x + y) & 1) && half > 0) ? half - 1 : half;
            samples[y * W + x] = static_cast<int16_t>(Sat16(work[y * W + x] + bias) >> shift);
        }
}

void Idct2x2(const int16_t* c, int16_t* samples, int precision, const int16_t* table)
{
    const int32_t d00 = Dequant(c[0], table[0]), d01 = Dequant(c[1], table[1]);
    const int32_t d10 = Dequant(c[2], table[8]), d11 = Dequant(c[3], table[9]);
    const int shift = 26 - precision;
    const int32_t round = 1 << (25 - precision);
    samples[0] = Sat16((4096 * (d00 + d01 + d10 + d11) + round) >> shift);
    samples[1] = Sat16((4096 * (d00 - d01 + d10 - d11) + round) >> shift);
    samples[2] = Sat16((4096 * (d00 + d01 - d10 - d11) + round) >> shift);
    samples[3] = Sat16((4096 * (d00 - d01 - d10 + d11) + round) >> shift);
}

// Double-precision dequantisation keeps the full product.
inline double DequantWide(int16_t coefficient, int16_t entry)
{
    return static_cast<double>((int32_t(coefficient) * int32_t(entry)) >> 1);
}

inline int16_t RoundEven(double v)
{
    return static_cast<int16_t>(static_cast<int32_t>(std::nearbyint(v)));
}

struct CosineConstants
{
    double k;
    double s;
    CosineConstants()
    {
        const double pi = std::acos(-1.0);
        const double c1 = std::cos(pi / 16), c3 = std::cos(3 * pi / 16), c4 = std::cos(4 * pi / 16);
        const double c5 = std::cos(5 * pi / 16), c7 = std::cos(7 * pi / 16);
        k = 4 * c4;
        s = c1 + c3 + c5 + c7;
    }
};

const CosineConstants& Cosines()
{
    static const CosineConstants constants;
    return constants;
}

void Idct1x1(const int16_t* c, int16_t* samples, int precision, const int16_t* table)
{
    samples[0] = RoundEven(DequantWide(c[0], table[0]) * std::ldexp(1.0, precision - 14));
}

// Two samples side by side (coefficients d00, d01).
void Idct2x1(const int16_t* c, int16_t* samples, int precision, const int16_t* table)
{
    const CosineConstants& k = Cosines();
    const double g = k.k * (DequantWide(c[0], table[0]) * k.k * 2);
    const double t = k.s * (DequantWide(c[1], table[1]) * k.k * 2);
    const double scale = std::ldexp(1.0, precision - 18);
    samples[0] = RoundEven((g + t) * scale);
    samples[1] = RoundEven((g - t) * scale);
}

// Two samples one above the other (coefficients d00, d10).
void Idct1x2(const int16_t* c, int16_t* samples, int precision, const int16_t* table)
{
    const CosineConstants& k = Cosines();
    const double g = DequantWide(c[0], table[0]) * k.k;
    const double t = k.s * DequantWide(c[1], table[8]);
    const double scale = std::ldexp(1.0, precision - 18);
    samples[0] = RoundEven((g + t) * k.k * 2 * scale);
    samples[1] = RoundEven(k.k * (g - t) * 2 * scale);
}


// The full-size transform with SSE2: rows by multiply-add of coefficient
// pairs, columns eight at a time in saturating 16-bit lanes. Equal to
// IdctFixed<8, 8, true> for every input.
void Idct8x8Sse2(const int16_t* coefficients, int16_t* samples, int precision, const int16_t* table)
{
    alignas(16) int16_t rows[64];
    for (int j = 0; j < 8; ++j) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * j));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * j));
        const __m128i x = _mm_srai_epi16(_mm_mullo_epi16(c, t), 1);
        const int32_t* k = kRowTables[kRowClass[j]];
        const auto s16 = [](int32_t v) { return static_cast<short>(v); };
        const __m128i x02 = _mm_shuffle_epi32(_mm_unpacklo_epi16(x, _mm_srli_si128(x, 4)), 0x00);
        const __m128i x46 = _mm_shuffle_epi32(_mm_unpacklo_epi16(_mm_srli_si128(x, 8), _mm_srli_si128(x, 12)), 0x00);
        const __m128i x13 = _mm_shuffle_epi32(_mm_unpacklo_epi16(_mm_srli_si128(x, 2), _mm_srli_si128(x, 6)), 0x00);
        const __m128i x57 = _mm_shuffle_epi32(_mm_unpacklo_epi16(_mm_srli_si128(x, 10), _mm_srli_si128(x, 14)), 0x00);
        const __m128i m02 = _mm_setr_epi16(s16(k[4]), s16(k[2]), s16(k[4]), s16(k[6]), s16(k[4]), s16(-k[6]),
                                           s16(k[4]), s16(-k[2]));
        const __m128i m46 = _mm_setr_epi16(s16(k[4]), s16(k[6]), s16(-k[4]), s16(-k[2]), s16(-k[4]), s16(k[2]),
                                           s16(k[4]), s16(-k[6]));
        const __m128i m13 = _mm_setr_epi16(s16(k[1]), s16(k[3]), s16(k[3]), s16(-k[7]), s16(k[5]), s16(-k[1]),
                                           s16(k[7]), s16(-k[5]));
        const __m128i m57 = _mm_setr_epi16(s16(k[5]), s16(k[7]), s16(-k[1]), s16(-k[5]), s16(k[7]), s16(k[3]),
                                           s16(k[3]), s16(-k[1]));
        const __m128i a = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(x02, m02), _mm_madd_epi16(x46, m46)),
                                        _mm_set1_epi32(kRowRounders[j]));
        const __m128i b = _mm_add_epi32(_mm_madd_epi16(x13, m13), _mm_madd_epi16(x57, m57));
        const __m128i low = _mm_srai_epi32(_mm_add_epi32(a, b), 14);
        const __m128i high = _mm_shuffle_epi32(_mm_srai_epi32(_mm_sub_epi32(a, b), 14), 0x1B);
        _mm_store_si128(reinterpret_cast<__m128i*>(rows + 8 * j), _mm_packs_epi32(low, high));
    }
    const auto row = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(rows + 8 * i)); };
    const __m128i tan1 = _mm_set1_epi16(kTan1), tan2 = _mm_set1_epi16(kTan2);
    const __m128i tan3 = _mm_set1_epi16(static_cast<short>(kTan3Minus1));
    const __m128i cos4 = _mm_set1_epi16(static_cast<short>(kCos4Minus1));
    const __m128i x0 = row(0), x1 = row(1), x2 = row(2), x3 = row(3), x4 = row(4), x5 = row(5), x6 = row(6),
                  x7 = row(7);
    const __m128i u26 = _mm_adds_epi16(_mm_mulhi_epi16(tan2, x6), x2);
    const __m128i v26 = _mm_subs_epi16(_mm_mulhi_epi16(tan2, x2), x6);
    const __m128i u04 = _mm_adds_epi16(x0, x4);
    const __m128i v04 = _mm_subs_epi16(x0, x4);
    const __m128i a0 = _mm_adds_epi16(u04, u26);
    const __m128i a3 = _mm_subs_epi16(u04, u26);
    const __m128i a1 = _mm_adds_epi16(v04, v26);
    const __m128i a2 = _mm_subs_epi16(v04, v26);
    const __m128i u17 = _mm_adds_epi16(_mm_mulhi_epi16(tan1, x7), x1);
    const __m128i v17 = _mm_subs_epi16(_mm_mulhi_epi16(tan1, x1), x7);
    const __m128i u35 = _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epi16(tan3, x5), x5), x3);
    const __m128i v35 = _mm_subs_epi16(_mm_adds_epi16(_mm_mulhi_epi16(tan3, x3), x3), x5);
    const __m128i b0 = _mm_adds_epi16(u17, u35);
    const __m128i b3 = _mm_subs_epi16(v17, v35);
    __m128i u12 = _mm_subs_epi16(u17, u35);
    __m128i v12 = _mm_adds_epi16(v17, v35);
    u12 = _mm_adds_epi16(_mm_mulhi_epi16(cos4, u12), u12);
    v12 = _mm_adds_epi16(_mm_mulhi_epi16(cos4, v12), v12);
    const __m128i b1 = _mm_adds_epi16(u12, v12);
    const __m128i b2 = _mm_subs_epi16(u12, v12);
    int shift = 14 - precision;
    if (shift > 15)
        shift = 15;
    const short half = static_cast<short>(shift > 0 ? 1 << (shift - 1) : 0);
    const short less = static_cast<short>(half > 0 ? half - 1 : 0);
    // Checkerboard bias: half less one where row + column is odd.
    const __m128i evenRow = _mm_setr_epi16(half, less, half, less, half, less, half, less);
    const __m128i oddRow = _mm_setr_epi16(less, half, less, half, less, half, less, half);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i out[8] = {_mm_adds_epi16(a0, b0), _mm_adds_epi16(a1, b1), _mm_adds_epi16(a2, b2),
                            _mm_adds_epi16(a3, b3), _mm_subs_epi16(a3, b3), _mm_subs_epi16(a2, b2),
                            _mm_subs_epi16(a1, b1), _mm_subs_epi16(a0, b0)};
    for (int y = 0; y < 8; ++y)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 8 * y),
                         _mm_sra_epi16(_mm_adds_epi16(out[y], (y & 1) ? oddRow : evenRow), count));
}

} // namespace

ProResIdct ProResPlainIdct8x8()
{
    return IdctFixed<8, 8, true>;
}

ProResIdct ProResSelectIdct(int hshift, int vshift)
{
    switch (hshift * 4 + vshift) {
    case 0: return ProResVectorWritersEnabled() ? Idct8x8Sse2 : IdctFixed<8, 8, true>;
    case 1: return IdctFixed<8, 4, false>;
    case 4: return IdctFixed<4, 8, true>;
    case 5: return IdctFixed<4, 4, false>;
    case 6: return IdctFixed<4, 2, false>;
    case 9: return IdctFixed<2, 4, false>;
    case 10: return Idct2x2;
    case 11: return Idct2x1;
    case 14: return Idct1x2;
    case 15: return Idct1x1;
    default: return nullptr;
    }
}
