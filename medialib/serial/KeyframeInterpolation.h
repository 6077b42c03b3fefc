// The shapes between two keyframes: the earlier keyframe's interpolation
// kind decides how its value y0 moves to the next value y1 over the
// fraction t of the segment.
#pragma once

#include <cstdint>
#include <memory>

class ParameterKeyframe;

// Through p0 at t = 0 and p1 at t = 1 with slopes m0 and m1 there.
double HermiteValue(double t, double m0, double m1, double p0, double p1);
// The slope of the unit curve (0 to 1).
double HermiteSlope(double t, double m0, double m1);
// The end slopes of the ease kinds 3 to 6; other kinds leave both alone.
void EaseSlopes(int32_t kind, double& m0, double& m1);
// The slope of a handle (value offset over time offset). A handle with no
// time offset is flat: its slope is 0, never infinite or not-a-number.
double HandleSlope(double valueOffset, int64_t timeOffset);

double InterpolateKeyframeValue(double t, const std::shared_ptr<ParameterKeyframe>& k0, double y0, double y1,
                                double m0, double m1);
// The value on a cyclic range [low, high]: the shorter way round.
double InterpolateKeyframeValueWrapped(double t, const std::shared_ptr<ParameterKeyframe>& k0, double y0, double y1,
                                       double low, double high, double m0, double m1);
double InterpolateKeyframeSlope(double t, const std::shared_ptr<ParameterKeyframe>& k0, double y0, double y1,
                                double m0, double m1);
// Integral of an eased or tangent segment over [t0, t1] in value-seconds.
double HermiteIntegral(int64_t t0, int64_t t1, int64_t tp, double y0, int64_t tn, double y1, double m0, double m1);
// Integral of one segment from k0 to k1 over [t0, t1] in value-seconds.
double IntegrateKeyframeSegment(int64_t t0, int64_t t1, const std::shared_ptr<ParameterKeyframe>& k0,
                                const std::shared_ptr<ParameterKeyframe>& k1, double y0, double y1, double m0,
                                double m1);
