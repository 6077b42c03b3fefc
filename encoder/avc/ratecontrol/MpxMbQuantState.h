// The quantiser values of the macroblock being coded, handed to the
// macroblock quantiser-weighting control, and the conversion of a value on
// the step-ratio scale back to a QP.
#pragma once

#include <cstdint>

#include "MpxQpConversions.h"

namespace tvcore {

// Step ratio by QP' 0..87 (floor of 2^(q/6), a few entries one below the power of two).
inline constexpr const int* MpxQpStepRatioTable = kQpStepTable;

struct MpxStepRecord {
    int32_t step = -1, lower = -1, upper = -1;
};

class MpxMbQuantState;

// Stand-in of the macroblock quantiser-weighting control: it keeps its step
// bounds and the step records it is handed (the weighting itself comes with
// rate control).
class CMpxMqwTICtrl {
public:
    void SetMbStep(const MpxStepRecord& a, const MpxStepRecord& b, const MpxMbQuantState* state);

    int32_t m_minStep = 0, m_maxStep = 0;
    MpxStepRecord lastStep, lastRange;
    const MpxMbQuantState* lastState = nullptr;
};

class MpxMbQuantState {
public:
    void SetBitDepth(int bitDepthOffset);
    void Set(int qp, int32_t mbValue, int32_t weightingFlag, int32_t mbValue2, int32_t mbValue3);

    int32_t reserved0 = -1, mbValue = -1, weightingFlag = 0, reserved1 = -1, mbValue2 = -1;
    CMpxMqwTICtrl control;
    MpxStepRecord step;
    int32_t bitDepthOffset = 0, qpOffset = 0, maxQp = 51, minQp = 0, upperStep = 362, lowerStep = 1;
    int32_t mbValue3 = 0;
};

// 0 for v <= 0; otherwise round(6 log2 v) (half up), at most 51 + 6 b.
int MpxBitsToQp(int32_t v, int bitDepthOffset);

} // namespace tvcore
