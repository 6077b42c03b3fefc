#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"

namespace {

constexpr int64_t kSecond = 10000000;

struct Heard
{
    int32_t kind, detail;
    std::u16string name;
    int32_t attribute;
    int64_t time;
    bool operator==(const Heard& o) const
    {
        return kind == o.kind && detail == o.detail && name == o.name && attribute == o.attribute && time == o.time;
    }
};

std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "{" << h.kind << "," << h.detail << ",len " << h.name.size() << "," << h.attribute << "," << h.time << "}";
}

// A list with one observer that records everything it hears.
struct ObservedList
{
    std::shared_ptr<IParameterList> list = CreateParameterList();
    std::vector<Heard> heard;
    ParameterListConnection connection = list->Connect([this](std::shared_ptr<IParameterList> sender,
                                                              ParameterListNotification& n) {
        EXPECT_EQ(sender, list);
        heard.push_back({n.kind, n.detail, n.name, n.attribute, n.time});
    });

    ParameterHandle add(int32_t type, const char16_t* name)
    {
        ParameterHandle h = nullptr;
        EXPECT_EQ(list->AddParameter(type, name, &h), 0);
        return h;
    }
};

TEST(ParameterList, AddFindRemove)
{
    auto list = CreateParameterList();
    ParameterHandle h = nullptr;
    EXPECT_EQ(list->AddParameter(kParameterTypeDouble, u"VideoBitrate", &h), 0);
    ASSERT_NE(h, nullptr);
    ParameterHandle again = reinterpret_cast<ParameterHandle>(1);
    EXPECT_EQ(list->AddParameter(kParameterTypeInt, u"VideoBitrate", &again), KU_E_NAME_EXISTS);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(list->GetParameterCount(), 1u);
    const uint64_t nextId = KuSerializable::PeekNextObjectId();
    EXPECT_EQ(list->AddParameter(kParameterTypeInt, u"VideoBitrate", &again), KU_E_NAME_EXISTS);
    EXPECT_EQ(KuSerializable::PeekNextObjectId(), nextId); // nothing was made
    for (int32_t type : {0, 2, 11, 19, -1})
        EXPECT_EQ(list->AddParameter(type, u"other", &again), KU_E_NOTIMPL) << type;
    EXPECT_EQ(list->GetParameterCount(), 1u);
    EXPECT_EQ(list->AddParameter(kParameterTypeBoolean, u"", &again), 0);
    EXPECT_EQ(list->AddParameter(kParameterTypeBoolean, u"", &again), KU_E_NAME_EXISTS);

    EXPECT_EQ(list->FindParameter(u"VideoBitrate"), h);
    EXPECT_EQ(list->FindParameter(u"videobitrate"), nullptr);
    EXPECT_EQ(list->FindParameter(u"VideoBitrate "), nullptr);

    ParameterHandle a = nullptr, b = nullptr, c = nullptr;
    auto three = CreateParameterList();
    three->AddParameter(kParameterTypeInt, u"a", &a);
    three->AddParameter(kParameterTypeInt, u"b", &b);
    three->AddParameter(kParameterTypeInt, u"c", &c);
    three->RemoveParameter(h); // not held by this list: nothing
    EXPECT_EQ(three->GetParameterCount(), 3u);
    three->RemoveParameter(b);
    ASSERT_EQ(three->GetParameterCount(), 2u);
    EXPECT_EQ(three->GetParameter(0), a);
    EXPECT_EQ(three->GetParameter(1), c);
    EXPECT_EQ(three->GetParameter(2), nullptr);
    three->SortParameters([](ParameterHandle x, ParameterHandle y) { return x->Name() > y->Name(); });
    EXPECT_EQ(three->GetParameter(0), c);
}

TEST(ParameterList, HandlesAreCheckedAgainstTheList)
{
    ObservedList o;
    ParameterHandle h = o.add(kParameterTypeDouble, u"d");
    auto keep = std::shared_ptr<Parameter>(h->shared_from_this());
    o.list->RemoveParameter(h);
    o.list->SetDoubleValue(h, 5.0); // removed: nothing changes, nothing is sent
    EXPECT_EQ(static_cast<ParameterDouble*>(keep.get())->m_value, 0.0);
    EXPECT_TRUE(o.heard.empty());

    // A parameter that outlives its list does not point at it any more.
    auto list = CreateParameterList();
    ParameterHandle survivor = nullptr;
    list->AddParameter(kParameterTypeInt, u"s", &survivor);
    auto shared = survivor->shared_from_this();
    EXPECT_EQ(shared->List(), list.get());
    list.reset();
    EXPECT_EQ(shared->List(), nullptr);
}

TEST(ParameterList, ValuesByKind)
{
    ObservedList o;
    ParameterHandle i = o.add(kParameterTypeInt, u"i");
    ParameterHandle i64 = o.add(kParameterTypeInt64, u"i64");
    ParameterHandle flag = o.add(kParameterTypeBoolean, u"flag");
    ParameterHandle action = o.add(kParameterTypeAction, u"go");
    ParameterHandle curves = o.add(kParameterTypeParametric, u"curves");
    o.list->SetIntAttribute(i, kAttrRangeLow, 0, 0);
    o.list->SetIntAttribute(i, kAttrRangeHigh, 100, 0);
    o.list->SetIntValue(i, 100);
    o.heard.clear();

    o.list->SetIntValue(i, 150);
    int32_t v = -1;
    o.list->GetIntValue(i, v);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(o.heard.size(), 3u); // bracket, value, bracket
    o.heard.clear();
    o.list->SetIntValue(i, 100);
    EXPECT_TRUE(o.heard.empty());
    o.list->SetIntValue(i, -5);
    o.list->GetIntValue(i, v);
    EXPECT_EQ(v, 0);

    o.heard.clear();
    o.list->SetIntValue(action, 1);
    o.list->SetIntValue(action, 1);
    EXPECT_EQ(o.heard.size(), 6u); // an action is triggered every time

    o.list->SetInt64Value(i64, 5000000000LL);
    v = -1;
    o.list->GetIntValue(i64, v);
    EXPECT_EQ(v, 0);
    o.list->SetInt64Value(i64, -7);
    o.list->GetIntValue(i64, v);
    EXPECT_EQ(v, -7);
    o.list->SetIntValue(flag, 9);
    o.list->GetIntValue(flag, v);
    EXPECT_EQ(v, 1);

    double d = 3.5;
    o.list->SetDoubleValue(i, 1.0); // wrong kind: nothing
    o.list->GetDoubleValue(i, d);
    EXPECT_EQ(d, 3.5);

    std::shared_ptr<ParametricCurveSet> first, second;
    o.list->GetParametricValue(curves, first);
    o.list->GetParametricValue(curves, second);
    EXPECT_EQ(first, second); // shared, not copied
    o.heard.clear();
    o.list->SetParametricValue(curves, first);
    EXPECT_TRUE(o.heard.empty());
}

TEST(ParameterList, NotificationsAndBrackets)
{
    ObservedList o;
    ParameterHandle d = o.add(kParameterTypeDouble, u"d");
    o.list->SetDoubleValue(d, 1.0);
    const std::vector<Heard> single = {{3, 0, u"", 0, 0}, {1, 1, u"d", 0, 0}, {4, 0, u"", 0, 0}};
    EXPECT_EQ(o.heard, single);

    o.heard.clear();
    o.list->BeginUpdate(5);
    o.list->SetDoubleValue(d, 2.0);
    o.list->BeginUpdate(9); // nested: silent, the reason stays
    o.list->SetDoubleValue(d, 3.0);
    o.list->EndUpdate();
    o.list->EndUpdate();
    o.list->EndUpdate(); // none open: nothing
    const std::vector<Heard> bracket = {{3, 5, u"", 0, 0}, {1, 1, u"d", 0, 0}, {1, 1, u"d", 0, 0}, {4, 5, u"", 0, 0}};
    EXPECT_EQ(o.heard, bracket);

    // A set at a time on another kind still raises the animated flag and
    // reports the keyframe time.
    ParameterHandle s = o.add(kParameterTypeString, u"s");
    o.heard.clear();
    o.list->SetDoubleValueAt(s, 7, 1.0);
    const std::vector<Heard> at = {{1, 2, u"s", kAttrAnimated, 0}, {3, 0, u"", 0, 0}, {2, 16, u"s", 0, 7}, {4, 0, u"", 0, 0}};
    EXPECT_EQ(o.heard, at);
    EXPECT_EQ(o.list->GetKeyframeCount(s), 0);

    o.heard.clear();
    EXPECT_EQ(o.list->SetIntAttribute(s, kAttrAnimated, 1, 0), 0); // already 1: silent
    ParameterHandle b = o.add(kParameterTypeBoolean, u"b");
    o.list->ClearAttribute(b, kAttrChoiceLabel); // clears nothing, still reported
    const std::vector<Heard> clear = {{1, 2, u"b", kAttrChoiceLabel, 0}};
    EXPECT_EQ(o.heard, clear);

    o.heard.clear();
    o.list->RemoveKeyframeAt(d, 99); // reported even with nothing there
    ASSERT_EQ(o.heard.size(), 1u);
    EXPECT_EQ(o.heard[0], (Heard{2, 64, u"d", 0, 99}));

    o.heard.clear();
    o.list->SetDoubleValueAt(d, 10 * kSecond, 1.0);
    o.list->SetDoubleValueAt(d, 20 * kSecond, 3.0);
    o.heard.clear();
    o.list->UpdateValuesAtTime(15 * kSecond);
    EXPECT_TRUE(o.heard.empty());
    double v = 0;
    o.list->GetDoubleValue(d, v);
    EXPECT_DOUBLE_EQ(v, 2.0);
}

TEST(ParameterList, RatesCustomPropertiesAndReset)
{
    auto list = CreateParameterList();
    ParameterHandle d = nullptr, i = nullptr, g = nullptr;
    list->AddParameter(kParameterTypeDouble, u"d", &d);
    list->AddParameter(kParameterTypeInt, u"i", &i);
    list->AddParameter(kParameterTypeGroup, u"g", &g);
    list->SetDoubleValue(d, 5.0);
    double rate = -1;
    EXPECT_EQ(list->EvaluateDouble(d, 0, rate), 0);
    EXPECT_EQ(rate, 0.0);
    list->SetDoubleValueAt(d, 10 * kSecond, 1.0);
    list->SetDoubleValueAt(d, 20 * kSecond, 3.0);
    EXPECT_EQ(list->EvaluateDouble(d, 15 * kSecond, rate), 0);
    EXPECT_DOUBLE_EQ(rate, 0.2);
    EXPECT_EQ(list->EvaluateDouble(i, 0, rate), KU_E_INVALIDARG);
    double integral = 0;
    EXPECT_EQ(list->IntegrateDouble(i, 0, 1, integral), KU_E_INVALIDARG);

    int32_t format = -1;
    list->GetCustomInt32Property(i, u"timecodeFormat", format);
    EXPECT_EQ(format, -1);
    EXPECT_TRUE(list->SetCustomInt32Property(i, u"timecodeFormat", 3));
    list->GetCustomInt32Property(i, u"timecodeFormat", format);
    EXPECT_EQ(format, 3);
    EXPECT_FALSE(list->SetCustomStringProperty(i, u"timecodeFormat", u"x"));
    _KuString text = u"kept";
    list->GetCustomStringProperty(i, u"timecodeFormat", text);
    EXPECT_TRUE(text.empty()); // another type reads as zero
    list->GetCustomInt32Property(i, u"timecodeFormat", format);
    EXPECT_EQ(format, 3);

    list->SetDoubleAttribute(d, kAttrRangeHigh, 10.0, 0);
    list->SetDoubleAttribute(d, kAttrDefault, 50.0, 0);
    ResetParametersToDefaults(*list);
    double value = 0;
    list->GetDoubleValue(d, value);
    EXPECT_EQ(value, 10.0); // clamped to the maximum
    EXPECT_EQ(list->GetKeyframeCount(d), 0);
}

TEST(ParameterList, ConcurrentAddsAndChangesWithAnObserverCallingBack)
{
    auto list = CreateParameterList();
    std::atomic<int> callbacks{0};
    auto connection = list->Connect([&](std::shared_ptr<IParameterList> sender, ParameterListNotification& n) {
        ++callbacks;
        if (n.kind == ParameterListNotification::kParameterChanged) {
            // Call back into the list from whatever thread notified.
            ParameterHandle h = sender->FindParameter(n.name);
            double v = 0;
            sender->GetDoubleValue(h, v);
            sender->GetParameterCount();
        }
    });
    constexpr int kNames = 1000;
    constexpr int kThreads = 4;
    std::vector<std::future<int>> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.push_back(std::async(std::launch::async, [&list, t] {
            int added = 0;
            for (int n = 0; n < kNames; ++n) {
                const std::string name = "p" + std::to_string(n);
                ParameterHandle h = nullptr;
                if (list->AddParameter(kParameterTypeDouble, _KuString(name.begin(), name.end()), &h) == 0)
                    ++added;
                h = list->FindParameter(_KuString(name.begin(), name.end()));
                list->SetDoubleValue(h, t * 10000.0 + n);
            }
            return added;
        }));
    }
    int added = 0;
    for (auto& w : workers) {
        ASSERT_EQ(w.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "deadlock";
        added += w.get();
    }
    EXPECT_EQ(added, kNames);
    ASSERT_EQ(list->GetParameterCount(), static_cast<uint32_t>(kNames));
    std::set<std::u16string> names;
    for (int i = 0; i < kNames; ++i)
        names.insert(list->GetParameter(i)->Name());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kNames));
    EXPECT_GT(callbacks.load(), 0);
}

} // namespace
