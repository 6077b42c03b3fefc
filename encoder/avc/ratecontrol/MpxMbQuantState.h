// The quantiser state of the macroblocks of a picture: the picture's step
// and its limits, the values the weighting compares, and the weighting
// controller itself; and the conversion of a weighted step back to a QP.
#pragma once

#include <cstdint>

#include "CMpxMqwCtrl.h"
#include "MpxQpConversions.h"

namespace tvcore {

// Step ratio by QP' 0..87 (floor of 2^(q/6), a few entries one below the power of two).
inline constexpr const int* MpxQpStepRatioTable = kQpStepTable;

class MpxMbQuantState {
public:
    void SetBitDepth(int bitDepthOffset);
    // Before the macroblocks of a picture: its QP, the means the weighting
    // compares with, and a value kept for the task.
    void Set(int qp, int32_t meanValue, int32_t useSecond, int32_t meanValue2, int32_t extra);
    // The weighted step of a macroblock with its measured values, within
    // the state's own limits.
    int32_t WeightedStep(int32_t mbValue, int32_t mbValue2);

    MpxMbValues values;
    CMpxMqwTICtrl control;
    MpxStepRange range;
    int32_t bitDepthOffset = 0, qpOffset = 0, maxQp = 51, minQp = 0, upperStep = 362, lowerStep = 1;
    int32_t extra = 0;
};

// 0 for v <= 0; otherwise round(6 log2 v) (half up), at most 51 + 6 b.
int MpxBitsToQp(int32_t v, int bitDepthOffset);

} // namespace tvcore
