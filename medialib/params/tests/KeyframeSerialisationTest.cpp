#include "params/ParameterKeyframe.h"
#include "params/ParameterKeyframeList.h"

#include <sstream>

#include <gtest/gtest.h>

#include "params/ParametricCurve.h"
#include "serial/Evaluators.h"
#include "serial/KuSerializer.h"

namespace {

// Saves the keyframes as one document and loads them back by type name.
std::vector<std::shared_ptr<KuSerializable>> RoundTrip(const std::vector<std::shared_ptr<KuSerializable>>& objects,
                                                        HRESULT expected = KU_S_OK)
{
    KuSerializer serializer;
    std::ostringstream text;
    serializer.SaveObjectsToStream(objects, text);
    serializer.SetFactories({CreateKeyframeObject, CreateEvaluatorByTypeName, CreateCurveObject});
    std::vector<std::shared_ptr<KuSerializable>> out;
    EXPECT_EQ(serializer.LoadObjects(text.str(), out, false), expected);
    return out;
}

template <typename T>
std::shared_ptr<T> As(const std::shared_ptr<KuSerializable>& object)
{
    auto typed = std::dynamic_pointer_cast<T>(object);
    EXPECT_TRUE(typed);
    return typed;
}

bool SameChannel(const KeyframeComponent& a, const KeyframeComponent& b)
{
    return a.value == b.value && a.d_prev_time == b.d_prev_time && a.d_prev_value == b.d_prev_value &&
           a.d_next_time == b.d_next_time && a.d_next_value == b.d_next_value;
}

} // namespace

TEST(KeyframeSerialisation, EveryKindRoundTrips)
{
    auto boolean = std::make_shared<ParameterKeyframeBoolean>(-5, 1, true);
    auto integer = std::make_shared<ParameterKeyframeInt>(10, 2, -7);
    auto big = std::make_shared<ParameterKeyframeInt64>(int64_t(1) << 40, 3, -(int64_t(1) << 50));
    auto pair = std::make_shared<ParameterKeyframeInt2>(1, 4, int2(3, -4));
    auto triple = std::make_shared<ParameterKeyframeInt3>(2, 5, int3(5, 6, -7));
    auto text = std::make_shared<ParameterKeyframeString>(3, 6, _KuString(u"a<b \u00e9"));
    auto number = std::make_shared<ParameterKeyframeDouble>(4, 7, 0.125);
    number->m_data.d_prev_time = -(int64_t(1) << 35);
    number->m_data.d_next_value = -2.5;
    number->m_type = kInterpolationFreeTangents;
    auto vector2 = std::make_shared<ParameterKeyframeDouble2>(5, 8, double2(1, 2));
    vector2->m_data[1].d_next_time = 77;
    auto vector3 = std::make_shared<ParameterKeyframeDouble3>(6, 9, double3(1, 2, 3));
    auto colour = std::make_shared<ParameterKeyframeDoubleRGB>(7, 10, doubleRGB(0.1, -0.2, 1.5));
    auto alpha = std::make_shared<ParameterKeyframeDoubleRGBA>(8, 11, doubleRGBA(0.1, 0.2, 0.3, 0.4));
    auto curves = std::make_shared<ParametricCurveSet>();
    auto parametric = std::make_shared<ParameterKeyframeParametric>(9, 12, curves);
    auto eased = std::make_shared<ParameterKeyframeDouble>(10, 13, 1.0);
    eased->m_type = kInterpolationEvaluator;
    eased->m_evaluator = CreateEvaluator(12, 1);

    const auto out = RoundTrip({boolean, integer, big, pair, triple, text, number, vector2, vector3, colour, alpha,
                                parametric, eased});
    // Collection order: each keyframe followed by what it owns.
    ASSERT_EQ(out.size(), 17u);
    EXPECT_EQ(As<ParameterKeyframeBoolean>(out[0])->m_data, true);
    EXPECT_EQ(As<ParameterKeyframeBoolean>(out[0])->m_ntTime, -5);
    EXPECT_EQ(As<ParameterKeyframeInt>(out[1])->m_data, -7);
    EXPECT_EQ(As<ParameterKeyframeInt64>(out[2])->m_data, -(int64_t(1) << 50));
    EXPECT_EQ(As<ParameterKeyframeInt64>(out[2])->m_ntTime, int64_t(1) << 40);
    EXPECT_EQ(As<ParameterKeyframeInt2>(out[3])->m_data, int2(3, -4));
    EXPECT_EQ(As<ParameterKeyframeInt3>(out[4])->m_data, int3(5, 6, -7));
    EXPECT_EQ(As<ParameterKeyframeString>(out[5])->m_data, u"a<b \u00e9");
    const auto number2 = As<ParameterKeyframeDouble>(out[6]);
    EXPECT_TRUE(SameChannel(number2->m_data, number->m_data));
    EXPECT_EQ(number2->m_type, kInterpolationFreeTangents);
    EXPECT_EQ(number2->m_id, 7);
    EXPECT_TRUE(SameChannel(As<ParameterKeyframeDouble2>(out[7])->m_data[1], vector2->m_data[1]));
    EXPECT_EQ(As<ParameterKeyframeDouble3>(out[8])->GetValue(), double3(1, 2, 3));
    EXPECT_EQ(As<ParameterKeyframeDoubleRGB>(out[9])->m_data, colour->m_data);
    EXPECT_EQ(As<ParameterKeyframeDoubleRGBA>(out[10])->m_data, alpha->m_data);
    const auto parametric2 = As<ParameterKeyframeParametric>(out[11]);
    EXPECT_EQ(parametric2->m_data, out[12]);
    const auto eased2 = As<ParameterKeyframeDouble>(out[14]);
    const auto out2 = std::dynamic_pointer_cast<OutEval>(eased2->m_evaluator);
    ASSERT_TRUE(out2);
    EXPECT_TRUE(std::dynamic_pointer_cast<BounceEval>(out2->m_base));
    EXPECT_EQ(eased2->m_evaluator->Evaluate(0.3), eased->m_evaluator->Evaluate(0.3));
}

TEST(KeyframeSerialisation, KeysAndLenientReading)
{
    KuSerializeContext context;
    // No evaluator, no curve set: no keys for them.
    KuPropertyMap plain;
    ParameterKeyframeParametric(1, 1).Serialize(plain, context);
    EXPECT_EQ(plain.count(u"m_evaluator"), 0u);
    EXPECT_EQ(plain.count(u"m_data"), 0u);

    // Nested values keep an entry already there; single values replace it.
    KuPropertyMap taken;
    taken.SetString(u"m_data", u"old");
    ParameterKeyframeInt2(1, 1, int2(1, 2)).Serialize(taken, context);
    EXPECT_EQ(taken.at(u"m_data").AsString(), u"old");
    ParameterKeyframeInt(1, 1, 5).Serialize(taken, context);
    EXPECT_EQ(taken.at(u"m_data").AsInt(), 5);

    KuPropertyMap defaults;
    ParameterKeyframeDoubleRGBA().Serialize(defaults, context);
    EXPECT_EQ(defaults.at(u"m_data").AsPropertyMap().at(u"a").AsDouble(), 1.0);

    // Two channel maps for three channels; "m_type" of another kind reads 0;
    // a map without "m_evaluator" clears the evaluator.
    auto keyframe = std::make_shared<ParameterKeyframeDouble3>(0, 0, double3(7, 8, 9));
    keyframe->m_evaluator = std::make_shared<QuadEval>();
    KuPropertyMap source;
    source.SetUInt64(u"id", keyframe->ObjectId());
    source.SetInt64(u"m_type", 9);
    KuPropertyMap channel;
    channel.SetDouble(u"value", 1);
    source.AddPropertyMapList(u"m_data", {channel, channel});
    keyframe->Deserialize(source, context);
    keyframe->ResolveReferences(source, context);
    EXPECT_EQ(keyframe->GetValue(), double3(1, 1, 9));
    EXPECT_EQ(keyframe->m_type, 0);
    EXPECT_EQ(keyframe->m_evaluator, nullptr);

    KuPropertyMap wrongCase;
    wrongCase.SetString(u"type", u"parameterkeyframeint");
    EXPECT_EQ(CreateKeyframeObject(wrongCase, context), nullptr);
    EXPECT_EQ(CreateKeyframeObject(KuPropertyMap(), context), nullptr);
}

TEST(KeyframeSerialisation, UnknownEvaluatorIdResolvesEmptyAndFailsTheLoad)
{
    KuPropertyMap map;
    map.SetString(u"type", u"ParameterKeyframeDouble");
    map.SetUInt64(u"id", 901);
    map.SetUInt64(u"m_evaluator", 902);
    KuSerializeContext context;
    context.SetFactories({CreateKeyframeObject});
    std::vector<std::shared_ptr<KuSerializable>> out;
    EXPECT_EQ(context.LoadFromMaps({map}, out), KU_E_UNEXPECTED);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(As<ParameterKeyframeDouble>(out[0])->m_evaluator, nullptr);
}

namespace {

std::vector<int64_t> Times(const ParameterKeyframeList& list)
{
    std::vector<int64_t> times;
    for (const auto& k : list.m_keyframes)
        times.push_back(k->m_ntTime);
    return times;
}

std::shared_ptr<ParameterKeyframeListInt> IntList(const std::vector<int64_t>& times)
{
    auto list = std::make_shared<ParameterKeyframeListInt>();
    for (int64_t t : times) {
        list->m_keyframes.push_back(std::make_shared<ParameterKeyframeInt>(t, list->m_idafter, int32_t(t)));
        ++list->m_idafter;
    }
    return list;
}

} // namespace

TEST(KeyframeListOperations, FindsWithTheirTieBreaks)
{
    const auto list = IntList({10, 20, 20, 30});
    const struct {
        int64_t time;
        int32_t direction;
        HRESULT result;
        int32_t index;
    } finds[] = {{20, 1, KU_S_OK, 3}, {20, -1, KU_S_OK, 0}, {20, 0, KU_S_OK, 1}, {10, -1, KU_E_NOT_PRESENT, -9},
                 {30, 1, KU_E_NOT_PRESENT, -9}, {25, 0, KU_E_NOT_PRESENT, -9}};
    for (const auto& f : finds) {
        int32_t index = -9;
        EXPECT_EQ(list->FindKeyframe(f.time, f.direction, &index), f.result) << f.time << " " << f.direction;
        EXPECT_EQ(index, f.index) << f.time << " " << f.direction;
    }
    int32_t index = -9;
    EXPECT_EQ(IntList({})->FindKeyframe(0, 0, &index), KU_E_NOT_PRESENT);

    const struct {
        int64_t time;
        int32_t earlier, later;
        double fraction;
    } around[] = {{5, 0, -1, 0}, {10, 0, -1, 0}, {15, 0, 1, 0.5}, {20, 2, 3, 0}, {30, 3, -1, 0}, {40, 3, -1, 0}};
    for (const auto& a : around) {
        std::shared_ptr<ParameterKeyframe> earlier, later;
        double fraction = -1;
        list->FindSurroundingKeyframes(a.time, earlier, later, &fraction);
        EXPECT_EQ(earlier, list->GetKeyframe(a.earlier)) << a.time;
        EXPECT_EQ(later, a.later < 0 ? nullptr : list->GetKeyframe(a.later)) << a.time;
        EXPECT_EQ(fraction, a.fraction) << a.time;
    }
}

TEST(KeyframeListOperations, PlacesRemovalsAndShifts)
{
    auto list = IntList({10, 20, 30});
    EXPECT_EQ(list->FindInsertIndex(20), 1);
    EXPECT_EQ(list->FindInsertIndex(31), 3);
    EXPECT_EQ(list->FindKeyframeAtOrAfter(15)->m_ntTime, 20);
    EXPECT_EQ(list->FindKeyframeAtOrAfter(31), nullptr);

    list = IntList({5, 10, 20, 30, 35});
    list->RemoveKeyframesOutside(10, 30);
    EXPECT_EQ(Times(*list), (std::vector<int64_t>{10, 20, 30}));
    list->MoveKeyframeAt(2, 20); // in front of the keyframe already there
    EXPECT_EQ(list->m_keyframes[1]->m_id, 4);
    list->MoveKeyframeAt(7, 0);
    list->RemoveKeyframeAt(-1);
    list->RemoveKeyframeAt(0);
    EXPECT_EQ(Times(*list), (std::vector<int64_t>{20, 20}));
    list->ShiftKeyframes(-50);
    EXPECT_EQ(Times(*list), (std::vector<int64_t>{-30, -30}));
    EXPECT_EQ(list->m_keyframes[0]->m_id, 4);
}

TEST(KeyframeListOperations, ListsSaveTheirKeyframesInOrder)
{
    // Out of time order on purpose: loading never reorders.
    auto list = IntList({30, 10, 20});
    list->m_idafter = 9;
    auto empty = std::make_shared<ParameterKeyframeListDouble>();
    KuSerializeContext context;
    KuPropertyMap emptyMap;
    empty->Serialize(emptyMap, context);
    EXPECT_EQ(emptyMap.count(u"m_keyframes"), 0u);

    const auto out = RoundTrip({list, empty});
    ASSERT_EQ(out.size(), 5u);
    const auto list2 = As<ParameterKeyframeListInt>(out[0]);
    EXPECT_EQ(Times(*list2), (std::vector<int64_t>{30, 10, 20}));
    EXPECT_EQ(list2->m_idafter, 9);
    EXPECT_EQ(list2->m_keyframes[0], out[1]);
    EXPECT_TRUE(As<ParameterKeyframeListDouble>(out[4])->m_keyframes.empty());
    EXPECT_EQ(out[4]->TypeName(), u"ParameterKeyframeListDouble");

    // Ids that name nothing, or no keyframe, are dropped.
    KuPropertyMap map;
    map.SetString(u"type", u"ParameterKeyframeListChoice");
    map.SetUInt64(u"id", 7001);
    map.AddUInt64List(u"m_keyframes", {7001, 7002});
    KuSerializeContext load;
    load.SetFactories({CreateKeyframeObject});
    std::vector<std::shared_ptr<KuSerializable>> loaded;
    EXPECT_EQ(load.LoadFromMaps({map}, loaded), KU_E_UNEXPECTED);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(As<ParameterKeyframeListChoice>(loaded[0])->m_keyframes.empty());
    EXPECT_EQ(As<ParameterKeyframeListChoice>(loaded[0])->m_idafter, 1);
}
