#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "params/ParameterKeyframeList.h"
#include "serial/IEvaluator.h"
#include "serial/KeyframeInterpolation.h"

namespace {

constexpr int64_t kSecond = 10000000;

TEST(KeyframeList, EmptyAndSingleKeyframe)
{
    ParameterKeyframeListDouble list;
    double v = -1;
    EXPECT_EQ(list.GetValueAt(0, &v), KU_E_NOT_PRESENT);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(list.GetKeyframe(0), nullptr);
    EXPECT_EQ(list.GetKeyframeValue(0, &v), KU_E_NOT_PRESENT);
    EXPECT_EQ(list.Rate(5), 0.0);
    EXPECT_EQ(list.Integrate(0, kSecond), 0.0);

    list.SetValueAt(10 * kSecond, 5.0);
    for (int64_t t : {int64_t(0), 10 * kSecond, 60 * kSecond}) {
        ASSERT_EQ(list.GetValueAt(t, &v), 0);
        EXPECT_EQ(v, 5.0) << t;
    }
    EXPECT_DOUBLE_EQ(list.Integrate(0, 2 * kSecond), 10.0);
    EXPECT_DOUBLE_EQ(list.Integrate(2 * kSecond, 0), -10.0);
}

struct KindCase
{
    int32_t kind;
    double atMiddle;  // 0 -> 10 over one second, at half a second
    double atQuarter;
    double integral;  // over the whole second
};

TEST(KeyframeList, InterpolationKinds)
{
    const KindCase cases[] = {
        {kInterpolationLinear, 5.0, 2.5, 5.0},
        {kInterpolationHold, 0.0, 0.0, 0.0},
        {kInterpolationEaseOut, 7.5, 4.375, 20.0 / 3},
        {kInterpolationEaseIn, 2.5, 0.625, 10.0 / 3},
        {kInterpolationEaseInOut, 5.0, 1.5625, 5.0},
        {kInterpolationSmooth, 5.0, 4.375, 5.0},
        {kInterpolationMirroredTangents, 5.0, 1.5625, 5.0}, // creation handles are flat
        {kInterpolationFreeTangents, 5.0, 1.5625, 5.0},
        {kInterpolationEvaluator, 5.0, 2.5, 0.0}, // no evaluator: linear, but no integral
        {0, 0.0, 0.0, 0.0},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        ParameterKeyframeListDouble list;
        list.SetValueAt(0, 0.0);
        list.SetValueAt(kSecond, 10.0);
        list.SetKeyframeInterpolation(0, c.kind);
        double v = -1;
        ASSERT_EQ(list.GetValueAt(kSecond / 2, &v), 0);
        EXPECT_NEAR(v, c.atMiddle, 1e-12);
        ASSERT_EQ(list.GetValueAt(kSecond / 4, &v), 0);
        EXPECT_NEAR(v, c.atQuarter, 1e-12);
        EXPECT_NEAR(list.Integrate(0, kSecond), c.integral, 1e-12);
    }
}

TEST(KeyframeList, ValuesAroundTwoKeyframes)
{
    ParameterKeyframeListDouble list;
    list.SetValueAt(10 * kSecond, 1.0);
    list.SetValueAt(20 * kSecond, 3.0);
    const struct
    {
        int64_t time;
        double value;
    } cases[] = {{15 * kSecond, 2.0}, {5 * kSecond, 1.0}, {10 * kSecond, 1.0}, {20 * kSecond, 3.0}, {25 * kSecond, 3.0}};
    for (const auto& c : cases) {
        double v = 0;
        ASSERT_EQ(list.GetValueAt(c.time, &v), 0);
        EXPECT_DOUBLE_EQ(v, c.value) << c.time;
    }
    EXPECT_DOUBLE_EQ(list.Rate(15 * kSecond), 0.2);
    EXPECT_EQ(list.Rate(10 * kSecond), 0.0); // at the first keyframe
    EXPECT_EQ(list.Rate(20 * kSecond), 0.0); // at the last
    // Held before, the segment, held after.
    EXPECT_DOUBLE_EQ(list.Integrate(9 * kSecond, 21 * kSecond), 1.0 + 20.0 + 3.0);

    ParameterKeyframeListDouble ease;
    ease.SetValueAt(0, 0.0);
    ease.SetValueAt(kSecond, 10.0);
    ease.SetKeyframeInterpolation(0, kInterpolationEaseInOut);
    EXPECT_DOUBLE_EQ(ease.Rate(kSecond / 2), 15.0);
}

TEST(KeyframeList, SteppedValues)
{
    ParameterKeyframeListInt list;
    list.SetValueAt(10 * kSecond, 1);
    list.SetValueAt(20 * kSecond, 2);
    const struct
    {
        int64_t time;
        int value;
    } cases[] = {{19 * kSecond + 9 * kSecond / 10, 1}, {20 * kSecond, 2}, {0, 1}};
    for (const auto& c : cases) {
        int v = -1;
        ASSERT_EQ(list.GetValueAt(c.time, &v), 0);
        EXPECT_EQ(v, c.value) << c.time;
    }
}

TEST(KeyframeList, IdsAndMoves)
{
    ParameterKeyframeListInt list;
    list.SetValueAt(10, 1);
    list.SetValueAt(10, 9); // same time: replaced, one keyframe keeps id 1
    ASSERT_EQ(list.GetKeyframeCount(), 1);
    EXPECT_EQ(list.GetKeyframeId(0), 1);
    list.SetValueAt(20, 2);
    list.SetValueAt(30, 3);
    EXPECT_EQ(list.RemoveKeyframe(20), 0);
    EXPECT_EQ(list.RemoveKeyframe(20), KU_E_NOT_PRESENT);
    list.SetValueAt(20, 4);
    EXPECT_EQ(list.GetKeyframeId(1), 4); // never 2 again

    ParameterKeyframeListInt moves;
    moves.SetValueAt(10, 1);
    moves.SetValueAt(20, 2);
    moves.SetValueAt(30, 3);
    moves.MoveKeyframe(3, 20);
    EXPECT_EQ(moves.GetKeyframeId(0), 1);
    EXPECT_EQ(moves.GetKeyframeId(1), 3);
    EXPECT_EQ(moves.GetKeyframeId(2), 2);
    int v = 0;
    moves.GetValueAt(20, &v);
    EXPECT_EQ(v, 2); // the last keyframe at that time
    moves.SetValueAt(20, 7);
    int moved = 0;
    moves.GetKeyframeValue(1, &moved);
    EXPECT_EQ(moved, 7); // the first keyframe at that time changes
    moves.MoveKeyframe(99, 0); // unknown id: nothing
    EXPECT_EQ(moves.GetKeyframeCount(), 3);

    ParameterKeyframeListInt earliest;
    earliest.SetValueAt(10, 1);
    earliest.SetValueAt(20, 2);
    earliest.SetValueAt(30, 3);
    earliest.MoveKeyframe(1, 20);
    EXPECT_EQ(earliest.GetKeyframeId(0), 1);
    earliest.GetValueAt(20, &v);
    EXPECT_EQ(v, 1); // 20 is now the earliest time: the first keyframe answers
}

TEST(KeyframeList, TangentHandles)
{
    for (int32_t kind : {kInterpolationMirroredTangents, kInterpolationFreeTangents}) {
        ParameterKeyframeListDouble list;
        list.SetValueAt(0, 0.0);
        list.SetKeyframeInterpolation(0, kind);
        list.SetKeyframeTangents(0, 1, 0, -200000, -1.0);
        int64_t time = 0;
        double value = 0;
        list.GetKeyframeTangents(0, 2, 0, &time, &value);
        if (kind == kInterpolationMirroredTangents) {
            EXPECT_EQ(time, 200000);
            EXPECT_EQ(value, 1.0);
        } else {
            EXPECT_EQ(time, 100);
            EXPECT_EQ(value, 0.0);
        }
        time = -7;
        list.GetKeyframeTangents(0, 3, 0, &time, &value); // neither handle
        EXPECT_EQ(time, -7);
    }

    // A handle without a time offset is flat, not infinite.
    ParameterKeyframeListDouble flat;
    flat.SetValueAt(0, 0.0);
    flat.SetValueAt(kSecond, 10.0);
    flat.SetKeyframeInterpolation(0, kInterpolationFreeTangents);
    flat.SetKeyframeTangents(0, 2, 0, 0, 5.0);
    double v = 0;
    ASSERT_EQ(flat.GetValueAt(kSecond / 2, &v), 0);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_DOUBLE_EQ(v, 5.0);
    EXPECT_EQ(HandleSlope(5.0, 0), 0.0);
}

TEST(KeyframeList, ColoursAndEvaluators)
{
    ParameterKeyframeListDoubleRGBA colours;
    colours.SetValueAt(0, doubleRGBA(0, 0, 0, 0));
    colours.SetValueAt(kSecond, doubleRGBA(1, 1, 1, 1));
    doubleRGBA c;
    ASSERT_EQ(colours.GetValueAt(kSecond / 2, &c), 0);
    EXPECT_EQ(c, doubleRGBA(0.5, 0.5, 0.5, 0.5));
    colours.SetKeyframeInterpolation(0, kInterpolationMirroredTangents); // slopes 1: a straight line
    ASSERT_EQ(colours.GetValueAt(kSecond / 4, &c), 0);
    EXPECT_DOUBLE_EQ(c.a, 0.25);
    EXPECT_DOUBLE_EQ(colours.Integrate(0, kSecond).a, 0.5);

    struct Square : IEvaluator
    {
        double Evaluate(double f) const override { return f * f; }
        double Derivative(double f) const override { return 2 * f; }
    };
    ParameterKeyframeListDouble eased;
    eased.SetValueAt(0, 0.0);
    eased.SetValueAt(kSecond, 10.0);
    eased.SetKeyframeEvaluator(0, std::make_shared<Square>());
    EXPECT_EQ(eased.GetKeyframeInterpolation(0), kInterpolationEvaluator);
    double v = 0;
    eased.GetValueAt(kSecond / 2, &v);
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_DOUBLE_EQ(eased.Rate(kSecond / 2), 10.0); // the derivative 2f = 1 at the middle, times 10
}

TEST(KeyframeList, CurveSets)
{
    auto makeSet = [](double y) {
        auto set = std::make_shared<ParametricCurveSet>();
        set->SetCurveCount(2);
        for (std::size_t i = 0; i < 2; ++i) {
            CurvePoint a, b;
            a.ptControlPoint = double2(0, y);
            b.ptControlPoint = double2(1, y);
            set->GetCurve(i)->AddPoint(a);
            set->GetCurve(i)->AddPoint(b);
        }
        return set;
    };
    const auto first = makeSet(0.0);
    const auto second = makeSet(1.0);
    ParameterKeyframeListParametric list;
    list.SetValueAt(0, first);
    list.SetValueAt(kSecond, second);
    std::shared_ptr<ParametricCurveSet> out;
    ASSERT_EQ(list.GetValueAt(-5, &out), 0);
    EXPECT_EQ(out, first); // outside: the keyframe's own set
    ASSERT_EQ(list.GetValueAt(kSecond / 2, &out), 0);
    ASSERT_NE(out, first);
    ASSERT_EQ(out->GetCurveCount(), 2u);
    EXPECT_DOUBLE_EQ(out->GetCurve(1)->m_points[0].ptControlPoint.y, 0.5);
}

} // namespace

namespace {

CurvePoint point(double x, double y)
{
    CurvePoint p;
    p.ptControlPoint = double2(x, y);
    p.ptLTangent.pt = double2(-1, 0);
    p.ptRTangent.pt = double2(1, 0);
    return p;
}

TEST(ParametricCurve, BlendsCurvesOfDifferentCounts)
{
    ParametricCurve more, fewer, result;
    for (const auto& p : {point(0, 0), point(50, 30), point(100, 40), point(200, 60)})
        more.AddPoint(p);
    for (const auto& p : {point(0, 0), point(100, 10), point(200, 20)})
        fewer.AddPoint(p);
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        if (swapped)
            result.Interpolate(fewer, more, 0.5); // the longer curve second: same blend at the middle
        else
            result.Interpolate(more, fewer, 0.5);
        ASSERT_EQ(result.m_points.size(), 4u);
        const double expected[4][2] = {{0, 0}, {50, 17.5}, {100, 25}, {200, 40}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(result.m_points[i].ptControlPoint.x, expected[i][0]) << i;
            EXPECT_DOUBLE_EQ(result.m_points[i].ptControlPoint.y, expected[i][1]) << i;
        }
    }

    // A tangent without a run is flat, not infinite.
    CurvePoint vertical = point(5, 5);
    vertical.ptRTangent.pt = double2(0, 3);
    ParametricCurve one;
    one.AddPoint(vertical);
    EXPECT_EQ(one.m_points[0].ptRTangent.dSlope, 0.0);
}

} // namespace
