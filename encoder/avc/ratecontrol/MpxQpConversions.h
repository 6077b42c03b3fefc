// Quantiser step conversions of the rate control: QP to step ratio and back.
// The step ratio of a QP is 2^(QP/6); coded QPs end at 51, the rate model's
// at 101, and both start at -6 x (bit depth - 8).
#pragma once

#include <algorithm>
#include <cmath>

namespace tvcore {

inline double MpxQpToStepRatio(int qp, int /*maxQp*/ = 51, int /*bitDepthOffset*/ = 0)
{
    return std::pow(2.0, double(qp) / 6.0);
}

// Step ratio of the lowest QP of a bit depth: 2^(-offset).
inline double MpxMinStepRatio(int bitDepthOffset)
{
    return std::pow(2.0, -double(bitDepthOffset));
}

// Rounds 6 x log2(ratio) half away from zero into [lowest, maxQp]; a ratio
// below that of the lowest QP, or not a number, gives the lowest QP.
inline int MpxStepRatioToQp(double ratio, int maxQp, int bitDepthOffset)
{
    const int lowest = -6 * bitDepthOffset;
    if (!(ratio >= std::pow(2.0, lowest / 6.0)))
        return lowest;
    double q = 8.656170245333781 * std::log(ratio);
    q += ratio < 1.0 ? -0.5 : 0.5;
    // Clamped in double first so that an infinite ratio cannot overflow the cast.
    q = std::min(q, double(maxQp));
    return std::clamp(int(q), lowest, maxQp);
}

// Quantiser step by QP + QpBdOffsetY, for the QP statistics of the slice writers.
inline constexpr int kQpStepTable[88] = {
    1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    3,    3,    4,    4,    5,    5,    6,    7,
    7,    8,    10,   11,   12,   14,   16,   17,   20,   22,   25,   28,   32,   35,   40,   45,   50,   57,
    63,   71,   80,   90,   101,  114,  127,  143,  161,  181,  203,  228,  256,  287,  322,  362,  406,  456,
    512,  574,  645,  724,  812,  912,  1024, 1149, 1290, 1448, 1625, 1824, 2048, 2298, 2580, 2896, 3250, 3649,
    4095, 4597, 5160, 5792, 6501, 7298, 8191, 9195, 10321, 11585, 13003, 14596, 16383, 18390, 20642, 23170};

} // namespace tvcore
