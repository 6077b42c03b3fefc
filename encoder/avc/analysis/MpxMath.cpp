#include "MpxMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tvcore {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kLog2E = 1.4426950408889634;

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// 2^e built from its exponent field; 0 outside the normal range.
double PowerOfTwo(int e)
{
    const int field = e + 1023;
    if (field < 1 || field > 2046)
        return 0.0;
    return FromBits(uint64_t(field) << 52);
}

// e^v for |v| <= 10000 and v != 0: 2^(f + 0.5) by a rational
// approximation, scaled by 2^n through the exponent field.
double ExpSteps(double v)
{
    const double t = v * kLog2E;
    const double n = std::floor(t);
    const double f = t - 0.5 - n;
    const double z = f * f;
    const double p = ((z + 1749.2876890930763) * z + 327725.15180829144) * z + 6002720.360238832;
    const double q = ((60.61485330061081 * z + 30286.971697440364) * z + 2080384.346694663) * f;
    const double r = kSqrt2 * (p + q) / (p - q);
    const uint64_t bits = Bits(r);
    const int64_t field = int64_t((bits >> 52) & 0x7FF) + int64_t(n);
    if (field <= 0)
        return 0.0;
    if (field >= 2047)
        return r < 0 ? -0.0 : 0.0;
    return FromBits((bits & ~(uint64_t(0x7FF) << 52)) | (uint64_t(field) << 52));
}

} // namespace

double MpxLog(double x)
{
    int e = 0;
    const double scaled = x / kSqrt2;
    if (scaled != 0.0)
        std::frexp(scaled, &e);
    const int b = scaled != 0.0 ? e : 0;
    const double divisor = PowerOfTwo(b);
    const double m = x / divisor;
    const double c = (m - 1) / (m + 1);
    double s = c, term = c;
    // |c| <= 0.1716, so the series settles in a few dozen terms at most.
    for (int k = 3; k < 200; k += 2) {
        term *= c * c;
        const double next = s + term / k;
        if (next == s)
            break;
        s = next;
    }
    return b * kLn2 + 2 * s;
}

double MpxExp(double x)
{
    if (x == 0)
        return 1.0;
    if (x < -10000 || x > 10000)
        return 0.0;
    return ExpSteps(x);
}

double MpxPow(double x, double y)
{
    const double v = y * MpxLog(x);
    if (v == 0)
        return 1.0;
    if (v < -10000 || v > 10000)
        return 0.0;
    return ExpSteps(v);
}

} // namespace tvcore
