#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"

namespace {

constexpr int64_t kSecond = 10000000;

TEST(ParameterOperations, KeyframesThroughTheParameter)
{
    auto d = std::make_shared<ParameterDouble>(nullptr, u"d");
    EXPECT_EQ(d->GetKeyframeCount(), 0);
    d->SetValue(4.0);
    d->AddKeyframe(10);
    ASSERT_EQ(d->GetKeyframeCount(), 1);
    EXPECT_EQ(d->GetKeyframeId(0), 1);
    EXPECT_EQ(d->GetKeyframeTime(0), 10);
    EXPECT_EQ(d->GetKeyframeInterpolation(0), kInterpolationLinear);
    EXPECT_EQ(d->GetKeyframeValue(0), 4.0);

    // Not animated: a keyframe at an occupied time takes the current value.
    d->SetValue(6.0);
    d->AddKeyframe(10);
    EXPECT_EQ(d->GetKeyframeCount(), 1);
    EXPECT_EQ(d->GetKeyframeId(0), 1);
    EXPECT_EQ(d->GetKeyframeValue(0), 6.0);

    d->RemoveAllKeyframes();
    EXPECT_EQ(d->m_keyframes, nullptr);
    d->SetIntAttribute(kAttrAnimated, 1, 0);
    d->AddKeyframe(20);
    EXPECT_EQ(d->GetKeyframeId(0), 1); // a new list starts again at 1
    EXPECT_TRUE(d->IsAnimated());     // the flag stays

    for (int32_t type : {kParameterTypeGroup, kParameterTypePage, kParameterTypeAction}) {
        auto p = MakeParameterOfType(type, nullptr, u"p");
        p->AddKeyframe(10);
        EXPECT_EQ(p->GetKeyframeCount(), 0) << type;
    }

    auto i = std::make_shared<ParameterInt>(nullptr, u"i");
    i->SetValueAt(10, 1);
    i->SetValueAt(20, 2);
    i->SetKeyframeInterpolation(0, kInterpolationLinear);
    EXPECT_EQ(i->GetKeyframeInterpolation(0), kInterpolationHold);
    EXPECT_EQ(i->GetKeyframeInterpolation(1), kInterpolationHold);
}

TEST(ParameterOperations, ValueAtTimeFollowsTheAnimatedFlag)
{
    ParameterDouble d(nullptr, u"d");
    d.SetValue(7.0);
    d.SetValueAt(10 * kSecond, 1.0);
    d.SetValueAt(20 * kSecond, 3.0);
    d.UpdateValueAtTime(15 * kSecond);
    EXPECT_EQ(d.m_value, 7.0); // not animated: keyframes ignored
    d.SetIntAttribute(kAttrAnimated, 1, 0);
    const struct
    {
        int64_t time;
        double value;
    } cases[] = {{15 * kSecond, 2.0}, {5 * kSecond, 1.0}, {25 * kSecond, 3.0}};
    for (const auto& c : cases) {
        d.UpdateValueAtTime(c.time);
        EXPECT_DOUBLE_EQ(d.m_value, c.value) << c.time;
    }
}

TEST(ParameterOperations, SettingValues)
{
    ParameterInt i(nullptr, u"i");
    i.SetIntAttribute(kAttrRangeLow, 0, 0);
    i.SetIntAttribute(kAttrRangeHigh, 10, 0);
    i.SetValue(10);
    EXPECT_TRUE(i.SetValue(15)); // a change, though 10 stays stored
    EXPECT_EQ(i.m_value, 10);
    EXPECT_FALSE(i.SetValue(10));
    EXPECT_TRUE(i.SetValue(-3));
    EXPECT_EQ(i.m_value, 0);

    ParameterDouble d(nullptr, u"d");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(d.SetValue(nan));
    EXPECT_TRUE(std::isnan(d.m_value));
    EXPECT_TRUE(d.SetValue(nan)); // NaN never equals

    ParameterChoice choice(nullptr, u"c");
    EXPECT_TRUE(choice.SetValue(42)); // a choice index is never clamped
    EXPECT_EQ(choice.m_value, 42);

    ParameterString s(nullptr, u"s");
    EXPECT_TRUE(s.SetValue(u"abc"));
    EXPECT_FALSE(s.SetValue(u"abc"));

    ParameterParametric curves(nullptr, u"p");
    auto same = curves.m_value;
    EXPECT_FALSE(curves.SetValue(same));
    EXPECT_TRUE(curves.SetValue(std::make_shared<ParametricCurveSet>())); // identity, not contents
}

TEST(ParameterOperations, KeyframeValuesRatesAndIntegrals)
{
    ParameterDouble2 d2(nullptr, u"d2");
    d2.SetValue(double2(3, 4));
    EXPECT_EQ(d2.GetKeyframeValue(5), double2(3, 4)); // no keyframes: the current value
    d2.SetValueAt(0, double2(1, 1));
    d2.SetValueAt(10, double2(2, 2));
    EXPECT_EQ(d2.GetKeyframeValue(5), double2(0, 0));

    ParameterColorA c(nullptr, u"c");
    c.SetValueAt(0, doubleRGBA(1, 1, 1, 0.5));
    EXPECT_EQ(c.GetKeyframeValue(3), doubleRGBA(0, 0, 0, 1.0));

    ParameterDouble d(nullptr, u"d");
    d.SetValue(2.0);
    EXPECT_EQ(d.GetRateAtTime(123), 0.0);
    EXPECT_DOUBLE_EQ(d.Integrate(0, 5 * kSecond), 10.0);
    d.SetValueAt(0, 0.0);
    d.SetValueAt(kSecond, 10.0);
    EXPECT_DOUBLE_EQ(d.GetRateAtTime(kSecond / 2), 10.0);
    EXPECT_DOUBLE_EQ(d.Integrate(0, kSecond), 5.0);

    d.SetKeyframeInterpolation(0, kInterpolationMirroredTangents);
    d.SetKeyframeTangents(0, 2, 0, 500000, 0.5);
    int64_t time = 0;
    double value = 0;
    d.GetKeyframeTangents(0, 1, 0, &time, &value);
    EXPECT_EQ(time, -500000);
    EXPECT_EQ(value, -0.5);
    d.SetKeyframeInterpolation(1, kInterpolationFreeTangents);
    d.SetKeyframeTangents(1, 2, 0, 500000, 0.5);
    d.GetKeyframeTangents(1, 1, 0, &time, &value);
    EXPECT_EQ(time, -100); // kind 8: the incoming handle is not touched
    EXPECT_EQ(value, 0.0);
}

} // namespace
