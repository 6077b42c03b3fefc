#include "MpxMbQuantState.h"

#include <algorithm>
#include <cmath>

namespace tvcore {

void CMpxMqwTICtrl::SetMbStep(const MpxStepRecord& a, const MpxStepRecord& b, const MpxMbQuantState* state)
{
    lastStep = a;
    lastRange = b;
    lastState = state;
}

void MpxMbQuantState::SetBitDepth(int b)
{
    bitDepthOffset = b;
    qpOffset = 6 * b;
    maxQp = 6 * b + 51;
    minQp = 0;
    upperStep = int32_t(MpxQpToStepRatio(maxQp, maxQp, b));
    lowerStep = int32_t(MpxQpToStepRatio(0, maxQp, b));
    control.m_minStep = lowerStep;
    control.m_maxStep = upperStep;
}

void MpxMbQuantState::Set(int qp, int32_t v, int32_t flag, int32_t v2, int32_t v3)
{
    const int q = std::clamp(qp + qpOffset, minQp, maxQp);
    step = MpxStepRecord{MpxQpStepRatioTable[q], lowerStep, upperStep};
    mbValue = v;
    weightingFlag = flag;
    mbValue2 = v2;
    control.SetMbStep(step, step, this);
    mbValue3 = v3;
}

int MpxBitsToQp(int32_t v, int b)
{
    if (v <= 0)
        return 0;
    const int c = int(6.0 * std::log(double(v)) / std::log(2.0) + 0.5);
    return std::min(c, 51 + 6 * b);
}

} // namespace tvcore
