#include "params/ParameterKeyframeList.h"

#include <cmath>

#include <gtest/gtest.h>

#include "serial/Evaluators.h"
#include "serial/KeyframeInterpolation.h"

namespace {

constexpr int64_t kSecond = 10000000;

// Simpson's rule over the list's own values, 10,000 steps, value-seconds.
double Simpson(const ParameterKeyframeListDouble& list, int64_t t0, int64_t t1)
{
    const int steps = 10000;
    const double h = double(t1 - t0) / steps;
    auto f = [&](double t) {
        double v = 0;
        list.GetValueAt(int64_t(std::llround(t)), &v);
        return v;
    };
    double sum = f(double(t0)) + f(double(t1));
    for (int i = 1; i < steps; ++i)
        sum += (i % 2 ? 4 : 2) * f(double(t0) + i * h);
    return sum * h / 3 / kSecond;
}

} // namespace

TEST(KeyframeIntegral, ClosedFormsAgreeWithSimpson)
{
    // Every continuous kind (holding steps are checked exactly below).
    const int32_t kinds[] = {kInterpolationLinear, kInterpolationEaseOut,
                             kInterpolationEaseIn,  kInterpolationEaseInOut, kInterpolationSmooth,
                             kInterpolationMirroredTangents, kInterpolationFreeTangents};
    for (int32_t kind : kinds) {
        ParameterKeyframeListDouble list;
        list.SetValueAt(1 * kSecond, 2.0);
        list.SetValueAt(3 * kSecond, -6.0);
        list.SetValueAt(4 * kSecond, 10.0);
        for (int32_t i = 0; i < list.GetKeyframeCount(); ++i)
            list.SetKeyframeInterpolation(i, kind);
        const struct {
            int64_t t0, t1;
        } ranges[] = {{0, 5 * kSecond}, {kSecond, 4 * kSecond}, {2 * kSecond, 3 * kSecond + kSecond / 2}};
        for (const auto& r : ranges) {
            const double exact = list.Integrate(r.t0, r.t1);
            const double numeric = Simpson(list, r.t0, r.t1);
            EXPECT_NEAR(exact, numeric, 1e-9 * std::max(1.0, std::fabs(numeric))) << "kind " << kind << " from "
                                                                                  << r.t0;
        }
        if (kind == kInterpolationLinear) {
            for (int32_t i = 0; i < list.GetKeyframeCount(); ++i)
                list.SetKeyframeInterpolation(i, kInterpolationHold);
            // 2 held before, 2 for two seconds, -6 for one, 10 held after.
            EXPECT_DOUBLE_EQ(list.Integrate(0, 5 * kSecond), 2 + 4 - 6 + 10);
        }
    }
}

TEST(KeyframeIntegral, DocumentedFigures)
{
    ParameterKeyframeListDouble list;
    list.SetValueAt(0, 0.0);
    list.SetValueAt(kSecond, 10.0);
    const struct {
        int32_t kind;
        double middle, quarter, integral;
    } kinds[] = {
        {kInterpolationLinear, 5, 2.5, 5},           {kInterpolationEaseOut, 7.5, 4.375, 20.0 / 3},
        {kInterpolationEaseIn, 2.5, 0.625, 10.0 / 3}, {kInterpolationEaseInOut, 5, 1.5625, 5},
        {kInterpolationSmooth, 5, 4.375, 5},
    };
    for (const auto& k : kinds) {
        list.SetKeyframeInterpolation(0, k.kind);
        double v = 0;
        list.GetValueAt(kSecond / 2, &v);
        EXPECT_NEAR(v, k.middle, 1e-12) << k.kind;
        list.GetValueAt(kSecond / 4, &v);
        EXPECT_NEAR(v, k.quarter, 1e-12) << k.kind;
        EXPECT_NEAR(list.Integrate(0, kSecond), k.integral, 1e-12) << k.kind;
    }
    list.SetKeyframeInterpolation(0, kInterpolationEaseInOut);
    EXPECT_NEAR(list.Rate(kSecond / 2), 15, 1e-9);

    // Empty lists integrate to 0; a single keyframe holds both ways.
    ParameterKeyframeListDouble empty;
    EXPECT_EQ(empty.Integrate(0, kSecond), 0);
    EXPECT_EQ(empty.Rate(0), 0);
    ParameterKeyframeListDouble single;
    single.SetValueAt(5, 4.0);
    EXPECT_EQ(single.Integrate(0, 2 * kSecond), 8);
    EXPECT_EQ(single.Integrate(2 * kSecond, 0), -8);

    // An evaluator segment contributes nothing to the integral.
    ParameterKeyframeListDouble held;
    held.SetValueAt(kSecond, 2.0);
    held.SetValueAt(2 * kSecond, 2.0);
    EXPECT_NEAR(held.Integrate(0, 3 * kSecond), 6, 1e-12);
    held.SetKeyframeEvaluator(0, CreateEvaluator(2, 0));
    EXPECT_NEAR(held.Integrate(0, 3 * kSecond), 4, 1e-12);
}

TEST(KeyframeIntegral, WrappedValuesTakeTheShorterWay)
{
    auto linear = std::make_shared<ParameterKeyframeDouble>(0, 1, 0.0);
    const struct {
        double y0, y1, t, value;
    } cases[] = {
        {10, 350, 0.5, 360},  // up through the top: 370 seen as 10, halfway 360
        {10, 350, 0.25, 365 - 360},
        {10, 20, 0.5, 15},    // direct
        {350, 10, 0.5, 360},  // 350 to 370
        {350, 10, 0.75, 5},
        {20, 10, 0.5, 15},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(InterpolateKeyframeValueWrapped(c.t, linear, c.y0, c.y1, 0, 360, 0, 0), c.value, 1e-12)
            << c.y0 << " " << c.y1 << " " << c.t;
}
