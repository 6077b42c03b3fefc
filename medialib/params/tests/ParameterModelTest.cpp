#include <cfloat>
#include <climits>
#include <memory>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"
#include "serial/KuPropertyMap.h"
#include "serial/KuSerializeContext.h"

namespace {

TEST(ParameterModel, KindsByTypeId)
{
    const struct
    {
        int32_t typeId;
        const char16_t* typeName;
        bool animatable, interpolated, tangents;
    } kinds[] = {
        {1, u"ParameterAction", false, false, false},     {3, u"ParameterBoolean", true, false, false},
        {4, u"ParameterChoice", true, false, false},      {5, u"ParameterColor", true, true, false},
        {6, u"ParameterColorA", true, true, false},       {7, u"ParameterDouble", true, true, true},
        {8, u"ParameterDouble2", true, true, true},       {9, u"ParameterDouble3", true, true, true},
        {10, u"ParameterGroup", false, false, false},     {12, u"ParameterInt", true, false, false},
        {13, u"ParameterInt2", true, false, false},       {14, u"ParameterInt3", true, false, false},
        {15, u"ParameterPage", false, false, false},      {16, u"ParameterParametric", true, true, false},
        {17, u"ParameterString", true, false, false},     {18, u"ParameterInt64", true, false, false},
    };
    for (const auto& k : kinds) {
        auto p = MakeParameterOfType(k.typeId, nullptr, u"p");
        ASSERT_NE(p, nullptr) << k.typeId;
        EXPECT_EQ(p->GetType(), k.typeId);
        EXPECT_EQ(p->TypeName(), k.typeName);
        EXPECT_EQ(p->IsAnimatable(), k.animatable) << k.typeId;
        EXPECT_EQ(p->IsInterpolated(), k.interpolated) << k.typeId;
        EXPECT_EQ(p->HasKeyframeTangents(), k.tangents) << k.typeId;
        EXPECT_EQ(p->m_uflags, 15u);
        EXPECT_EQ(p->Name(), u"p");
    }
    for (int32_t none : {0, 2, 11, 19, -1})
        EXPECT_EQ(MakeParameterOfType(none, nullptr, u"p"), nullptr) << none;
    EXPECT_EQ(Parameter().GetType(), 0);
}

TEST(ParameterModel, Defaults)
{
    ParameterInt i(nullptr, u"i");
    EXPECT_EQ(i.m_range.low, INT_MIN);
    EXPECT_EQ(i.m_range.high, INT_MAX);
    EXPECT_EQ(i.m_displayrange.low, 0);
    EXPECT_EQ(i.m_displayrange.high, 100);
    EXPECT_EQ(i.m_value, 0);
    EXPECT_EQ(i.m_subtype, 0);
    EXPECT_EQ(i.m_keyframes, nullptr);

    ParameterInt64 i64(nullptr, u"i64");
    EXPECT_EQ(i64.m_range.low, INT64_MIN);
    EXPECT_EQ(i64.m_displayrange.low, INT64_MIN);
    EXPECT_EQ(i64.m_displayrange.high, INT64_MAX);

    ParameterDouble d(nullptr, u"d");
    EXPECT_EQ(d.m_range.low, -DBL_MAX); // finite, not infinity
    EXPECT_EQ(d.m_range.high, DBL_MAX);
    EXPECT_EQ(d.m_displayrange.high, 1.0);
    EXPECT_EQ(d.m_increment, 0.1);
    EXPECT_EQ(d.m_digitsmin, 2);
    EXPECT_EQ(d.m_digitsmax, 2);

    EXPECT_EQ(ParameterColorA(nullptr, u"c").m_value, doubleRGBA(0, 0, 0, 1));
    EXPECT_EQ(ParameterColorA(nullptr, u"c").m_default.a, 1.0);
    EXPECT_EQ(ParameterColor(nullptr, u"c").m_value, doubleRGB(0, 0, 0));
    EXPECT_TRUE(ParameterGroup(nullptr, u"g").m_groupflag);
    EXPECT_TRUE(ParameterGroup(nullptr, u"g").m_ignored);

    ParameterParametric curves(nullptr, u"curves");
    ASSERT_NE(curves.m_value, nullptr);
    EXPECT_EQ(curves.m_value->GetCurveCount(), 1u);
    EXPECT_TRUE(curves.m_value->GetCurve(0)->m_points.empty());
    EXPECT_EQ(curves.m_default, nullptr);

    EXPECT_NE(doubleRGBA(0, 0, 0, 1), doubleRGBA(0, 0, 0, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(double2(nan, 0), double2(nan, 0));
    const KeyframeComponent k(2.0);
    EXPECT_EQ(k.d_prev_time, -100);
    EXPECT_EQ(k.d_next_time, 100);
}

TEST(ParameterModel, ObjectIdsFromOneCounter)
{
    auto a = std::make_shared<ParameterInt>(nullptr, u"a");
    auto b = std::make_shared<ParameterInt>(nullptr, u"b");
    EXPECT_EQ(b->ObjectId(), a->ObjectId() + 1);
    const uint64_t before = KuSerializable::PeekNextObjectId();
    auto curves = std::make_shared<ParameterParametric>(nullptr, u"c");
    EXPECT_EQ(curves->ObjectId(), before);
    EXPECT_EQ(KuSerializable::PeekNextObjectId(), before + 4); // parameter, set, first and replacement curve

    // A stored id at or above the counter raises it; a lower one does not.
    const uint64_t next = KuSerializable::PeekNextObjectId();
    KuPropertyMap stored;
    stored.SetUInt64(u"id", next);
    KuSerializeContext context;
    a->Deserialize(stored, context);
    EXPECT_EQ(a->ObjectId(), next);
    auto c = std::make_shared<ParameterInt>(nullptr, u"c");
    EXPECT_GT(c->ObjectId(), next);
    a->AdoptObjectId(1);
    EXPECT_EQ(KuSerializable::PeekNextObjectId(), c->ObjectId() + 1);

    // Only an unsigned 64-bit "id" counts.
    KuPropertyMap signedId;
    signedId.SetInt64(u"id", 99);
    b->Deserialize(signedId, context);
    EXPECT_EQ(b->ObjectId(), 0u);
}

TEST(ParameterModel, KeyframesAndListsStartAsSpecified)
{
    ParameterKeyframeDouble d(5, 1, 2.5);
    EXPECT_EQ(d.m_type, kInterpolationLinear);
    EXPECT_EQ(d.m_data.value, 2.5);
    EXPECT_EQ(d.m_data.d_prev_time, -100);
    ParameterKeyframeInt stepped(5, 1, 7);
    EXPECT_EQ(stepped.m_type, kInterpolationHold);
    EXPECT_EQ(stepped.TypeName(), u"ParameterKeyframeInt");
    ParameterKeyframeDouble2 d2(0, 1, double2(1, 2));
    EXPECT_EQ(d2.m_data[1].value, 2.0);
    EXPECT_EQ(d2.GetEvaluator(), nullptr);

    ParameterInt owner(nullptr, u"owner");
    ParameterKeyframeListInt list(&owner);
    EXPECT_EQ(list.m_idafter, 1);
    EXPECT_EQ(list.m_parameter, &owner);
    EXPECT_EQ(list.TypeName(), u"ParameterKeyframeListInt");
    EXPECT_EQ(ParameterKeyframeListChoice().TypeName(), u"ParameterKeyframeListChoice");
}

} // namespace
