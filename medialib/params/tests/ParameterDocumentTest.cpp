#include "params/SerializableFactory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "serial/Evaluators.h"
#include "serial/KuSerializeContext.h"

namespace {

constexpr int64_t kSecond = 10000000;

template <typename T>
T* Kind(ParameterList& list, const char16_t* name)
{
    return dynamic_cast<T*>(list.FindParameter(name));
}

// A list with a parameter of every kind, values, ranges, choices, page
// children, keyframes with an evaluator and a curve set.
std::shared_ptr<ParameterList> Sample()
{
    auto list = std::make_shared<ParameterList>();
    const struct {
        int32_t type;
        const char16_t* name;
    } kinds[] = {
        {kParameterTypeAction, u"action"}, {kParameterTypeBoolean, u"bool"},   {kParameterTypeChoice, u"choice"},
        {kParameterTypeColor, u"rgb"},     {kParameterTypeColorA, u"rgba"},    {kParameterTypeDouble, u"double"},
        {kParameterTypeDouble2, u"d2"},    {kParameterTypeDouble3, u"d3"},     {kParameterTypeGroup, u"group"},
        {kParameterTypeInt, u"int"},       {kParameterTypeInt2, u"i2"},        {kParameterTypeInt3, u"i3"},
        {kParameterTypePage, u"page"},     {kParameterTypeParametric, u"curves"}, {kParameterTypeString, u"text"},
        {kParameterTypeInt64, u"int64"},
    };
    for (const auto& k : kinds) {
        ParameterHandle h = nullptr;
        EXPECT_EQ(list->AddParameter(k.type, k.name, &h), KU_S_OK);
        h->m_label = _KuString(u"Label of ") + k.name;
        h->m_parent = u"page";
    }
    auto* d = Kind<ParameterDouble>(*list, u"double");
    d->m_range = {-10, 10};
    d->m_flags = 6;
    d->m_units = u"dB";
    d->m_uflags |= Parameter::kAnimatedFlag;
    d->SetValueAt(0, 1.0);
    d->SetValueAt(kSecond, 5.0);
    d->SetValueAt(2 * kSecond, -3.0);
    d->SetKeyframeInterpolation(1, kInterpolationEvaluator);
    d->SetKeyframeEvaluator(1, CreateEvaluator(10, 2));
    auto* choice = Kind<ParameterChoice>(*list, u"choice");
    choice->m_choices = {{u"first", 10}, {u"second <&>", -2}};
    choice->m_value = 1;
    Kind<ParameterPage>(*list, u"page")->m_children = {u"bool", u"double"};
    Kind<ParameterGroup>(*list, u"group")->m_ignored = false;
    Kind<ParameterInt2>(*list, u"i2")->m_range[1] = {-5, 5};
    Kind<ParameterInt3>(*list, u"i3")->m_value = int3(1, 2, 3);
    Kind<ParameterInt64>(*list, u"int64")->m_value = int64_t(1) << 45;
    Kind<ParameterInt>(*list, u"int")->SetValueAt(kSecond, 42);
    Kind<ParameterString>(*list, u"text")->m_value = u"line one\nline \"two\"";
    Kind<ParameterString>(*list, u"text")->m_subtype = 3;
    Kind<ParameterColorA>(*list, u"rgba")->SetValueAt(0, doubleRGBA(0.1, 0.2, 0.3, 0.4));
    Kind<ParameterDouble3>(*list, u"d3")->m_displayrange[2] = {-1, 2};
    auto* curves = Kind<ParameterParametric>(*list, u"curves");
    curves->m_dimension = 2;
    CurvePoint point;
    point.ptControlPoint = double2(0.5, 0.25);
    point.ptRTangent.pt = double2(1, 2);
    curves->m_value->GetCurve(0)->AddPoint(point);
    return list;
}

std::string Save(const std::shared_ptr<ParameterList>& list)
{
    std::ostringstream out;
    SaveParameterListToStream(list, out);
    return out.str();
}

} // namespace

TEST(ParameterDocument, EveryKindSavesAndLoadsToTheSameDocument)
{
    const auto list = Sample();
    const std::string text = Save(list);
    HRESULT result = KU_E_FAIL;
    const auto loaded = LoadParameterListFromText(text, &result);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(result, KU_S_OK);
    // Saved again, the loaded list gives the same bytes: every key and id
    // came back.
    EXPECT_EQ(Save(loaded), text);

    ASSERT_EQ(loaded->GetParameterCount(), 16u);
    EXPECT_EQ(typeid(*loaded->FindParameter(u"action")), typeid(Parameter));
    EXPECT_EQ(loaded->FindParameter(u"int")->List(), loaded.get());
    auto* d = Kind<ParameterDouble>(*loaded, u"double");
    ASSERT_TRUE(d);
    for (int64_t t : {int64_t(0), kSecond / 3, kSecond + kSecond / 4, 3 * kSecond}) {
        EXPECT_EQ(d->GetValueAtTime(t), Kind<ParameterDouble>(*list, u"double")->GetValueAtTime(t)) << t;
        EXPECT_EQ(d->GetRateAtTime(t), Kind<ParameterDouble>(*list, u"double")->GetRateAtTime(t)) << t;
    }
    EXPECT_EQ(d->Integrate(0, 2 * kSecond), Kind<ParameterDouble>(*list, u"double")->Integrate(0, 2 * kSecond));
    EXPECT_TRUE(std::dynamic_pointer_cast<InOutEval>(d->GetKeyframeEvaluator(1)));
    EXPECT_EQ(d->m_range.low, -10);
    EXPECT_EQ(d->m_units, u"dB");
    EXPECT_EQ(Kind<ParameterChoice>(*loaded, u"choice")->m_choices[1].label, u"second <&>");
    EXPECT_EQ(Kind<ParameterPage>(*loaded, u"page")->m_children, (std::vector<_KuString>{u"bool", u"double"}));
    EXPECT_FALSE(Kind<ParameterGroup>(*loaded, u"group")->m_ignored);
    EXPECT_EQ(Kind<ParameterInt2>(*loaded, u"i2")->m_range[1].high, 5);
    EXPECT_EQ(Kind<ParameterString>(*loaded, u"text")->m_value, u"line one\nline \"two\"");
    const auto set = Kind<ParameterParametric>(*loaded, u"curves")->m_value;
    ASSERT_EQ(set->GetCurveCount(), 1u);
    EXPECT_EQ(set->GetCurve(0)->GetPoint(0).ptControlPoint, double2(0.5, 0.25));

    char path[] = "/tmp/kuparamsXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    EXPECT_EQ(std::system((std::string("xmllint --noout ") + path).c_str()), 0);
    unlink(path);
}

TEST(ParameterDocument, LenientKeysAndMissingObjects)
{
    KuSerializeContext context;
    // A choice map without "m_choices" empties the choices; a range of
    // another kind leaves the range; "m_uflags" as an int reads as 0; a
    // group without "m_ignored" keeps it true.
    auto choice = std::make_shared<ParameterChoice>();
    choice->m_choices = {{u"x", 1}};
    KuPropertyMap map;
    map.SetInt(u"m_uflags", 15);
    choice->Deserialize(map, context);
    EXPECT_TRUE(choice->m_choices.empty());
    EXPECT_EQ(choice->m_uflags, 0u);
    auto number = std::make_shared<ParameterDouble>();
    KuPropertyMap badRange;
    badRange.SetString(u"m_range", u"wide");
    number->Deserialize(badRange, context);
    EXPECT_EQ(number->m_range.high, ParameterDouble().m_range.high);
    auto pair = std::make_shared<ParameterDouble2>();
    KuPropertyMap oneRange;
    KuPropertyMap x;
    x.SetDouble(u"low", -1);
    oneRange.AddPropertyMapList(u"m_range", {x});
    pair->Deserialize(oneRange, context);
    EXPECT_EQ(pair->m_range[0].low, -1);
    EXPECT_EQ(pair->m_range[1].low, ParameterDouble2().m_range[1].low);
    auto group = std::make_shared<ParameterGroup>();
    group->Deserialize(KuPropertyMap(), context);
    EXPECT_TRUE(group->m_ignored);

    // A list naming a parameter the document lacks keeps the others, and
    // the load says so.
    auto list = std::make_shared<ParameterList>();
    ParameterHandle h;
    list->AddParameter(kParameterTypeInt, u"a", &h);
    list->AddParameter(kParameterTypeInt, u"b", &h);
    std::string text = Save(list);
    const std::string idOfA = std::to_string(list->FindParameter(u"a")->ObjectId());
    const size_t item = text.find("<item>", text.find("<uint64>" + idOfA + "</uint64>") + 1);
    text.replace(text.find("\"id\">" + idOfA + "<", item), idOfA.size() + 6, "\"id\">999999999<");
    HRESULT result = KU_S_OK;
    const auto loaded = LoadParameterListFromText(text, &result);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(result, KU_E_UNEXPECTED);
    ASSERT_EQ(loaded->GetParameterCount(), 1u);
    EXPECT_TRUE(loaded->FindParameter(u"b"));

    EXPECT_EQ(LoadParameterListFromText("not a document"), nullptr);
    KuPropertyMap quad;
    quad.SetString(u"type", u"QuadEval");
    quad.SetUInt64(u"id", 7);
    KuSerializeContext factory;
    const auto made = CreateSerializableByTypeName(quad, factory);
    ASSERT_TRUE(std::dynamic_pointer_cast<QuadEval>(made));
    EXPECT_EQ(made->ObjectId(), 7u);
    EXPECT_EQ(factory.FindObject(7), made);
    for (const char16_t* name : {u"quadeval", u" QuadEval", u"unknown", u"ParameterAction"}) {
        KuPropertyMap other;
        other.SetString(u"type", name);
        EXPECT_EQ(CreateSerializableByTypeName(other, factory), nullptr);
    }
}

TEST(ParameterDocument, Int64RangesOfCreationAndOfLoading)
{
    // Made by name: both ranges full, and a document keeps them.
    auto list = std::make_shared<ParameterList>();
    ParameterHandle h;
    list->AddParameter(kParameterTypeInt64, u"wide", &h);
    std::ostringstream out;
    SaveParameterListToXml(list, out);
    const auto reloaded = LoadParameterListFromXml(out.str());
    ASSERT_TRUE(reloaded);
    const auto* wide = Kind<ParameterInt64>(*reloaded, u"wide");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->m_range.low, INT64_MIN);
    EXPECT_EQ(wide->m_range.high, INT64_MAX);
    EXPECT_EQ(wide->m_displayrange.low, INT64_MIN);
    EXPECT_EQ(wide->m_displayrange.high, INT64_MAX);

    // Loaded from a map: a range key that is missing gives the loading
    // range, one that is present its saved value.
    ParameterInt64 saved(nullptr, u"p");
    saved.m_range = {-5, int64_t(1) << 40};
    saved.m_displayrange = {1, 2};
    KuSerializeContext saving;
    KuPropertyMap map;
    saved.Serialize(map, saving);
    const int64Range narrow(INT32_MIN, INT32_MAX), percent(0, 100);
    const struct {
        std::vector<const char16_t*> dropped;
        int64Range range, display;
    } cases[] = {
        {{}, saved.m_range, saved.m_displayrange},
        {{u"m_range"}, narrow, saved.m_displayrange},
        {{u"m_displayrange"}, saved.m_range, percent},
        {{u"m_range", u"m_displayrange"}, narrow, percent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped.size());
        KuPropertyMap partial = map;
        for (const char16_t* key : c.dropped)
            partial.erase(key);
        KuSerializeContext loading;
        const auto loaded = std::dynamic_pointer_cast<ParameterInt64>(CreateSerializableByTypeName(partial, loading));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->m_range.low, c.range.low);
        EXPECT_EQ(loaded->m_range.high, c.range.high);
        EXPECT_EQ(loaded->m_displayrange.low, c.display.low);
        EXPECT_EQ(loaded->m_displayrange.high, c.display.high);
    }
}

TEST(ParameterDocument, ReferenceStoredAsIdResolvesOnlyToItsClass)
{
    auto ints = std::make_shared<ParameterKeyframeListInt>();
    auto choices = std::make_shared<ParameterKeyframeListChoice>();
    KuPropertyMap saved;
    SerializeReference(ints, saved, u"ref");
    SerializeReference(std::shared_ptr<ParameterKeyframeListInt>(), saved, u"none");
    EXPECT_EQ(saved.at(u"ref"), KuProperty(uint64_t(ints->ObjectId())));
    EXPECT_EQ(saved.count(u"none"), 0u);

    KuSerializeContext context;
    context.RegisterObject(ints->ObjectId(), ints);
    context.RegisterObject(choices->ObjectId(), choices);
    const uint64_t unknownId = std::max(ints->ObjectId(), choices->ObjectId()) + 1000;
    const struct {
        const char* what;
        KuProperty stored; // empty: no key
        std::shared_ptr<ParameterKeyframeListInt> expected;
    } cases[] = {
        {"its own class", saved.at(u"ref"), ints},
        {"an object of another class", KuProperty(uint64_t(choices->ObjectId())), nullptr},
        {"an id nothing was recorded under", KuProperty(unknownId), nullptr},
        {"the id with another value type", KuProperty(int64_t(ints->ObjectId())), nullptr},
        {"no key", KuProperty(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KuPropertyMap map;
        if (!c.stored.empty())
            map[u"m_keyframes"] = c.stored;
        auto target = std::make_shared<ParameterKeyframeListInt>(); // replaced or emptied
        context.ResolveReference(target, map, u"m_keyframes");
        EXPECT_EQ(target, c.expected);
    }
}

TEST(ParameterDocument, ReferencesByExactClassAndRestoredNotifications)
{
    // An int parameter whose "m_keyframes" names a choice list ends without
    // keyframes although the list loads.
    auto list = std::make_shared<ParameterList>();
    ParameterHandle h;
    list->AddParameter(kParameterTypeInt, u"i", &h);
    static_cast<ParameterInt*>(h)->SetValueAt(0, 3);
    std::ostringstream out;
    SaveParameterListToXml(list, out);
    std::string text = out.str();
    const size_t at = text.find("ParameterKeyframeListInt");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("ParameterKeyframeListInt").size(), "ParameterKeyframeListChoice");
    auto loaded = LoadParameterListFromXml(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->FindParameter(u"i")->GetKeyframeCount(), 0);

    // A list with a subscriber hears one "restored" record per parameter
    // that finishes loading under it.
    list->AddParameter(kParameterTypeString, u"s", &h);
    std::vector<std::u16string> heard;
    auto connection = list->Connect([&](std::shared_ptr<IParameterList>, ParameterListNotification& n) {
        if (n.kind == ParameterListNotification::kParameterChanged && n.detail == ParameterListNotification::kRestored)
            heard.push_back(n.name);
    });
    KuSerializeContext context;
    for (uint32_t i = 0; i < list->GetParameterCount(); ++i)
        list->GetParameter(int32_t(i))->AfterLoad(KuPropertyMap(), context);
    EXPECT_EQ(heard, (std::vector<std::u16string>{u"i", u"s"}));
}
