// Quantiser step conversions of the rate control: QP to step ratio and back.
#pragma once

#include <algorithm>
#include <cmath>

namespace tvcore {

inline double MpxQpToStepRatio(int qp, int /*maxQp*/, int /*bitDepthOffset*/)
{
    return std::pow(2.0, qp / 6.0);
}

// m = -6 x bit-depth offset; below the ratio of m, m; otherwise 6 x log2 of
// the ratio rounded half away from zero, clamped to [m, maxQp].
inline int MpxStepRatioToQp(double ratio, int maxQp, int bitDepthOffset)
{
    const int m = -6 * bitDepthOffset;
    if (ratio < std::pow(2.0, m / 6.0))
        return m;
    const int qp = int(std::round(6.0 * std::log2(ratio)));
    return std::clamp(qp, m, maxQp);
}

// Quantiser step by QP + QpBdOffsetY, for the QP statistics of the slice writers.
inline constexpr int kQpStepTable[88] = {
    1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    3,    3,    4,    4,    5,    5,    6,    7,
    7,    8,    10,   11,   12,   14,   16,   17,   20,   22,   25,   28,   32,   35,   40,   45,   50,   57,
    63,   71,   80,   90,   101,  114,  127,  143,  161,  181,  203,  228,  256,  287,  322,  362,  406,  456,
    512,  574,  645,  724,  812,  912,  1024, 1149, 1290, 1448, 1625, 1824, 2048, 2298, 2580, 2896, 3250, 3649,
    4095, 4597, 5160, 5792, 6501, 7298, 8191, 9195, 10321, 11585, 13003, 14596, 16383, 18390, 20642, 23170};

} // namespace tvcore
