#include "prores/ProResIdct.h"

#include <cmath>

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

inline int16_t Dequant(int16_t coefficient, int16_t entry)
{
    return static_cast<int16_t>(static_cast<int16_t>(coefficient * entry) >> 1);
}

// 8-point row: x holds 8 dequantised values; j the coefficient row (table).
void Row8(const int16_t* x, int16_t* out, int j)
{
    const int32_t* c = kRowTables[kRowClass[j]];
    const int32_t r = kRowRounders[j];
    const int32_t a0 = c[4] * x[0] + c[2] * x[2] + c[4] * x[4] + c[6] * x[6] + r;
    const int32_t a1 = c[4] * x[0] + c[6] * x[2] - c[4] * x[4] - c[2] * x[6] + r;
    const int32_t a2 = c[4] * x[0] - c[6] * x[2] - c[4] * x[4] + c[2] * x[6] + r;
    const int32_t a3 = c[4] * x[0] - c[2] * x[2] + c[4] * x[4] - c[6] * x[6] + r;
    const int32_t b0 = c[1] * x[1] + c[3] * x[3] + c[5] * x[5] + c[7] * x[7];
    const int32_t b1 = c[3] * x[1] - c[7] * x[3] - c[1] * x[5] - c[5] * x[7];
    const int32_t b2 = c[5] * x[1] - c[1] * x[3] + c[7] * x[5] + c[3] * x[7];
    const int32_t b3 = c[7] * x[1] - c[5] * x[3] + c[3] * x[5] - c[1] * x[7];
    out[0] = Sat16((a0 + b0) >> 14);
    out[1] = Sat16((a1 + b1) >> 14);
    out[2] = Sat16((a2 + b2) >> 14);
    out[3] = Sat16((a3 + b3) >> 14);
    out[4] = Sat16((a3 - b3) >> 14);
    out[5] = Sat16((a2 - b2) >> 14);
    out[6] = Sat16((a1 - b1) >> 14);
    out[7] = Sat16((a0 - b0) >> 14);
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

} // namespace

ProResIdct ProResSelectIdct(int hshift, int vshift)
{
    switch (hshift * 4 + vshift) {
    case 0: return IdctFixed<8, 8, true>;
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
