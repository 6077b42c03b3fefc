#include "fileio/RateRationals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct RateRow
{
    double rate;
    double tolerance;
    uint32_t numerator;
    uint32_t denominator;
};

// Searched in order: the first row within its tolerance wins.
constexpr RateRow kRates[] = {
    {29.97, 0.01, 30000, 1001},   {25, 0.001, 25, 1},         {23.976, 0.01, 24000, 1001},
    {24, 0.001, 24, 1},           {30, 0.001, 30, 1},         {59.94, 0.02, 60000, 1001},
    {50, 0.001, 50, 1},           {47.952, 0.02, 48000, 1001}, {48, 0.001, 48, 1},
    {60, 0.001, 60, 1},           {100, 0.001, 100, 1},       {119.88, 0.03, 120000, 1001},
    {120, 0.001, 120, 1},         {239.76, 0.04, 240000, 1001}, {240, 0.001, 240, 1},
    {14.985, 0.005, 15000, 1001}, {12.5, 0.001, 25, 2},       {11.988, 0.002, 12000, 1001},
    {12, 0.001, 12, 1},           {15, 0.001, 15, 1},
};

struct AspectRow
{
    double key;
    double value;
};

constexpr AspectRow kAspects[] = {
    {1.0, 1.0},           {1.3333, 4.0 / 3.0},   {1.7778, 16.0 / 9.0},     {2.21, 2.21},
    {0.9091, 10.0 / 11.0}, {1.2121, 40.0 / 33.0}, {1.0926, 59.0 / 54.0},   {1.4568, 118.0 / 81.0},
    {0.9132, 200.0 / 219.0}, {1.0921, 10000.0 / 9157.0},
};

using u128 = unsigned __int128;

// |n/d - p/q| scaled by d*q, exact.
u128 Distance(uint64_t n, uint64_t d, uint64_t p, uint64_t q)
{
    const u128 a = u128(n) * q;
    const u128 b = u128(p) * d;
    return a > b ? a - b : b - a;
}

} // namespace

void FrameRateToRational(uint32_t* numerator, uint32_t* denominator, double frameRate)
{
    for (const RateRow& row : kRates) {
        if (std::fabs(row.rate - frameRate) < row.tolerance) {
            if (numerator)
                *numerator = row.numerator;
            if (denominator)
                *denominator = row.denominator;
            return;
        }
    }
    if (numerator)
        *numerator = static_cast<uint32_t>(frameRate + 0.5);
    if (denominator)
        *denominator = 1;
}

void AspectRatioToRational(int32_t* numerator, int32_t* denominator, double ratio)
{
    for (const AspectRow& row : kAspects) {
        if (std::fabs(row.key - ratio) < 0.0001) {
            ratio = row.value;
            break;
        }
    }
    const RationalApproximation r = BestRationalApproximation(ratio, 10000);
    if (numerator)
        *numerator = r.numerator;
    if (denominator)
        *denominator = r.denominator;
}

RationalApproximation BestRationalApproximation(double x, int64_t bound)
{
    RationalApproximation result;
    if (x == 0.0 || !std::isfinite(x))
        return result;

    const double magnitude = std::fabs(x);
    uint64_t limit = 2147483647u;
    if (bound != 0) {
        const double larger = std::max(magnitude, double(std::llabs(bound)));
        limit = larger >= 2147483647.0 ? 2147483647u : uint64_t(larger);
    }
    const bool inverted = magnitude > 1.0;
    const double y = inverted ? 1.0 / magnitude : magnitude;

    // y as the binary fraction the double holds: mantissa / 2^shift.
    int exponent = 0;
    const double fraction = std::frexp(y, &exponent); // y = fraction * 2^exponent
    uint64_t n = uint64_t(std::ldexp(fraction, 53));
    int shift = 53 - exponent;
    while (shift > 63) { // too small for 64 bits: drop low bits of the mantissa
        n >>= 1;
        --shift;
    }
    while (shift > 0 && (n & 1) == 0) {
        n >>= 1;
        --shift;
    }
    const uint64_t d0 = uint64_t(1) << shift;
    const uint64_t n0 = n;

    uint64_t pPrev2 = 0, qPrev2 = 1, pPrev = 1, qPrev = 0;
    uint64_t num = n0, den = d0;
    while (den != 0) {
        const uint64_t a = num / den;
        const uint64_t rest = num % den;
        const bool fits = qPrev == 0 || a <= (limit - qPrev2) / qPrev;
        if (!fits) {
            const uint64_t t = (limit - qPrev2) / qPrev;
            const uint64_t pSemi = pPrev2 + t * pPrev, qSemi = qPrev2 + t * qPrev;
            bool takeSemi = 2 * t > a;
            if (!takeSemi && 2 * t == a) {
                // Cross-compare |y - pSemi/qSemi| and |y - pPrev/qPrev|.
                const u128 semi = Distance(n0, d0, pSemi, qSemi) * qPrev;
                const u128 last = Distance(n0, d0, pPrev, qPrev) * qSemi;
                takeSemi = semi < last;
            }
            if (takeSemi && t > 0) {
                pPrev = pSemi;
                qPrev = qSemi;
            }
            break;
        }
        const uint64_t p = a * pPrev + pPrev2, q = a * qPrev + qPrev2;
        pPrev2 = pPrev;
        qPrev2 = qPrev;
        pPrev = p;
        qPrev = q;
        num = den;
        den = rest;
    }
    if (qPrev == 0) { // nothing fits (cannot happen with a bound of at least 1)
        pPrev = 0;
        qPrev = 1;
    }
    const int32_t sign = x < 0 ? -1 : 1;
    if (inverted) {
        if (pPrev == 0) { // y below 1/limit: the fraction is limit/1
            pPrev = 1;
            qPrev = limit;
        }
        result.numerator = sign * int32_t(qPrev);
        result.denominator = int32_t(pPrev);
    } else {
        result.numerator = sign * int32_t(pPrev);
        result.denominator = int32_t(qPrev);
    }
    result.error = x - double(result.numerator) / double(result.denominator);
    result.ok = true;
    return result;
}
