#include "MpxMbQuantState.h"

#include <algorithm>
#include <cmath>

namespace tvcore {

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
    range.min = lowerStep;
    range.max = upperStep;
}

void MpxMbQuantState::Set(int qp, int32_t meanValue, int32_t useSecond, int32_t meanValue2, int32_t x)
{
    const int q = std::clamp(qp + qpOffset, minQp, maxQp);
    range = MpxStepRange{MpxQpStepRatioTable[q], lowerStep, upperStep};
    values.meanValue = meanValue;
    values.useSecond = useSecond;
    values.meanValue2 = meanValue2;
    control.Prepare(&range.value, &range.value, &values);
    extra = x;
}

int32_t MpxMbQuantState::WeightedStep(int32_t mbValue, int32_t mbValue2)
{
    values.mbValue = mbValue;
    values.mbValue2 = mbValue2;
    int32_t out[2];
    control.Weight(&range, &range, &values, out);
    return std::clamp(out[0], lowerStep, upperStep);
}

int MpxBitsToQp(int32_t v, int b)
{
    if (v <= 0)
        return 0;
    const int c = int(6.0 * std::log(double(v)) / std::log(2.0) + 0.5);
    return std::min(c, 51 + 6 * b);
}

} // namespace tvcore
