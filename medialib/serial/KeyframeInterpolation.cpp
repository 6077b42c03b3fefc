#include "serial/KeyframeInterpolation.h"

#include <algorithm>

#include "params/ParameterKeyframe.h"
#include "serial/IEvaluator.h"

namespace {
constexpr double kUnitsPerSecond = 10000000.0;

bool isEase(int32_t kind)
{
    return kind >= kInterpolationEaseOut && kind <= kInterpolationSmooth;
}
bool isTangent(int32_t kind)
{
    return kind == kInterpolationMirroredTangents || kind == kInterpolationFreeTangents;
}
} // namespace

double HermiteValue(double t, double m0, double m1, double p0, double p1)
{
    return (2 * p0 - 2 * p1 + m0 + m1) * t * t * t + (3 * p1 - 3 * p0 - 2 * m0 - m1) * t * t + m0 * t + p0;
}

double HermiteSlope(double t, double m0, double m1)
{
    return 3 * (m0 + m1 - 2) * t * t + 2 * (3 - m1 - 2 * m0) * t + m0;
}

void EaseSlopes(int32_t kind, double& m0, double& m1)
{
    switch (kind) {
    case kInterpolationEaseOut: m0 = 2; m1 = 0; break;
    case kInterpolationEaseIn: m0 = 0; m1 = 2; break;
    case kInterpolationEaseInOut: m0 = 0; m1 = 0; break;
    case kInterpolationSmooth: m0 = 3; m1 = 3; break;
    default: break;
    }
}

double HandleSlope(double valueOffset, int64_t timeOffset)
{
    return timeOffset == 0 ? 0.0 : valueOffset / static_cast<double>(timeOffset);
}

double InterpolateKeyframeValue(double t, const std::shared_ptr<ParameterKeyframe>& k0, double y0, double y1,
                                double m0, double m1)
{
    const int32_t kind = k0 ? k0->m_type : kInterpolationHold;
    if (kind == kInterpolationLinear)
        return y0 + t * (y1 - y0);
    if (isEase(kind)) {
        double e0 = 0, e1 = 0;
        EaseSlopes(kind, e0, e1);
        return y0 + HermiteValue(t, e0, e1, 0.0, 1.0) * (y1 - y0);
    }
    if (isTangent(kind))
        return HermiteValue(t, m0, m1, y0, y1);
    if (kind == kInterpolationEvaluator) {
        const auto evaluator = k0->GetEvaluator();
        return y0 + (evaluator ? evaluator->Evaluate(t) : t) * (y1 - y0);
    }
    return y0;
}

double InterpolateKeyframeValueWrapped(double t, const std::shared_ptr<ParameterKeyframe>& k0, double y0, double y1,
                                       double low, double high, double m0, double m1)
{
    const double period = high - low;
    double r;
    if (y0 < y1) {
        const double w = y0 + period;
        if (w - y1 > y1 - y0)
            return InterpolateKeyframeValue(t, k0, y0, y1, m0, m1);
        r = InterpolateKeyframeValue(t, k0, w, y1, m0, m1);
    } else {
        const double w = y1 + period;
        if (w - y0 > y0 - y1)
            return InterpolateKeyframeValue(t, k0, y0, y1, m0, m1);
        r = InterpolateKeyframeValue(t, k0, y0, w, m0, m1);
    }
    return r > high ? r - period : r;
}

double InterpolateKeyframeSlope(double t, const std::shared_ptr<ParameterKeyframe>& k0, double y0, double y1,
                                double m0, double m1)
{
    const int32_t kind = k0 ? k0->m_type : kInterpolationHold;
    if (kind == kInterpolationLinear)
        return y1 - y0;
    if (isEase(kind)) {
        double e0 = 0, e1 = 0;
        EaseSlopes(kind, e0, e1);
        return HermiteSlope(t, e0, e1) * (y1 - y0);
    }
    if (isTangent(kind))
        return HermiteSlope(t, m0, m1) * (y1 - y0);
    if (kind == kInterpolationEvaluator) {
        const auto evaluator = k0->GetEvaluator();
        return (evaluator ? evaluator->Derivative(t) : 1.0) * (y1 - y0);
    }
    return 0.0;
}

double HermiteIntegral(int64_t t0, int64_t t1, int64_t tp, double y0, int64_t tn, double y1, double m0, double m1)
{
    if (t1 < tp || tn < t0)
        return 0.0;
    const double d = static_cast<double>(tn - tp);
    const double f = static_cast<double>(std::max(t0, tp) - tp) / d;
    const double e = static_cast<double>(std::min(t1, tn) - tp) / d;
    const double shape = (m0 + m1 - 2) * (e * e * e * e - f * f * f * f) / 4 + (3 - m1 - 2 * m0) * (e * e * e - f * f * f) / 3 +
                         m0 * (e * e - f * f) / 2;
    return (y0 * (e - f) + (y1 - y0) * shape) * d / kUnitsPerSecond;
}

double IntegrateKeyframeSegment(int64_t t0, int64_t t1, const std::shared_ptr<ParameterKeyframe>& k0,
                                const std::shared_ptr<ParameterKeyframe>& k1, double y0, double y1, double m0,
                                double m1)
{
    const int64_t tp = k0->m_ntTime;
    const int64_t tn = k1->m_ntTime;
    if (t0 >= tn || t1 <= tp)
        return 0.0;
    const double d = static_cast<double>(tn - tp);
    const int64_t a = std::max(t0, tp);
    const int64_t b = std::min(t1, tn);
    const double f = static_cast<double>(a - tp) / d;
    const double e = static_cast<double>(b - tp) / d;
    const int32_t kind = k0->m_type;
    if (kind == kInterpolationLinear)
        return (y0 * (e - f) + (y1 - y0) * (e * e - f * f) / 2) * d / kUnitsPerSecond;
    if (kind == kInterpolationHold)
        return y0 * static_cast<double>(b - a) / kUnitsPerSecond;
    if (isEase(kind)) {
        double e0 = 0, e1 = 0;
        EaseSlopes(kind, e0, e1);
        return HermiteIntegral(t0, t1, tp, y0, tn, y1, e0, e1);
    }
    if (isTangent(kind))
        return HermiteIntegral(t0, t1, tp, y0, tn, y1, m0, m1);
    return 0.0; // evaluator segments and unknown kinds contribute nothing
}
