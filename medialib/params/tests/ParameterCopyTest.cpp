#include "params/ParameterCopy.h"

#include <sstream>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "params/SerializableFactory.h"

namespace {

constexpr int64_t kSecond = 10000000;

// What a user of a list can see of each parameter.
std::string Describe(IParameterList& list)
{
    std::ostringstream out;
    for (uint32_t i = 0; i < list.GetParameterCount(); ++i) {
        ParameterHandle h = list.GetParameter(int32_t(i));
        int32_t type = 0, animated = 0;
        list.GetIntAttribute(h, kAttrType, type, 0);
        list.GetIntAttribute(h, kAttrAnimated, animated, 0);
        _KuString name, label;
        list.GetStringAttribute(h, kAttrName, name, 0);
        list.GetStringAttribute(h, kAttrLabel, label, 0);
        out << std::string(name.begin(), name.end()) << " type " << type << " label "
            << std::string(label.begin(), label.end()) << " animated " << animated << " keyframes";
        for (int32_t k = 0; k < list.GetKeyframeCount(h); ++k)
            out << " " << list.GetKeyframeTime(h, k);
        for (int64_t t : {int64_t(0), kSecond / 2, 2 * kSecond}) {
            switch (type) {
            case kParameterTypeDouble: {
                double v = 0;
                list.GetDoubleValueAt(h, t, v);
                out << " " << v;
                break;
            }
            case kParameterTypeInt:
            case kParameterTypeBoolean:
            case kParameterTypeChoice: {
                int32_t v = 0;
                list.GetIntValueAt(h, t, v);
                out << " " << v;
                break;
            }
            case kParameterTypeString: {
                _KuString v;
                list.GetStringValueAt(h, t, v);
                out << " " << std::string(v.begin(), v.end());
                break;
            }
            default:
                break;
            }
        }
        out << "\n";
    }
    return out.str();
}

std::shared_ptr<ParameterList> Source()
{
    auto list = std::make_shared<ParameterList>();
    ParameterHandle h;
    list->AddParameter(kParameterTypeDouble, u"gain", &h);
    list->SetStringAttribute(h, kAttrLabel, u"Gain", 0);
    list->SetDoubleAttribute(h, kAttrRangeLow, -20, 0);
    list->SetDoubleAttribute(h, kAttrRangeHigh, 20, 0);
    list->SetDoubleValueAt(h, 0, -5);
    list->SetDoubleValueAt(h, kSecond, 15);
    list->AddParameter(kParameterTypeChoice, u"mode", &h);
    list->SetStringAttribute(h, kAttrChoiceLabel, u"off", 0);
    list->SetStringAttribute(h, kAttrChoiceLabel, u"on", 1);
    list->SetIntValue(h, 1);
    list->AddParameter(kParameterTypeString, u"title", &h);
    list->SetStringValue(h, u"hello");
    list->AddParameter(kParameterTypeInt, u"count", &h);
    list->SetIntValueAt(h, kSecond, 4);
    list->SetIntAttribute(h, kAttrAnimated, 0, 0); // keyframes kept, animation off
    list->SetCustomInt32Property(h, u"timecodeFormat", 3);
    return list;
}

} // namespace

TEST(ParameterCopy, CloneEqualsTheSourceAndItsSavedCopy)
{
    const auto source = Source();
    auto clone = std::make_shared<ParameterList>();
    CopyParameterValues(source, clone);
    const std::string expected = Describe(*source);
    ASSERT_NE(expected.find("gain type 7 label Gain animated 1 keyframes 0 10000000 -5 5 15\n"), std::string::npos)
        << expected;
    ASSERT_NE(expected.find("count type 12 label  animated 0 keyframes 10000000 0 0 0\n"), std::string::npos)
        << expected;
    EXPECT_EQ(Describe(*clone), expected);
    int32_t format = -1;
    clone->GetCustomInt32Property(clone->FindParameter(u"count"), u"timecodeFormat", format);
    EXPECT_EQ(format, 3);

    // Saved, loaded and copied again: still the same list.
    std::ostringstream text;
    SaveParameterListToStream(clone, text);
    const auto loaded = LoadParameterListFromText(text.str());
    ASSERT_TRUE(loaded);
    auto copied = std::make_shared<ParameterList>();
    CopyParameterValues(loaded, copied);
    EXPECT_EQ(Describe(*loaded), expected);
    EXPECT_EQ(Describe(*copied), expected);
}

TEST(ParameterCopy, ExistingNamesAndByNameCopies)
{
    const auto source = Source();
    auto target = std::make_shared<ParameterList>();
    ParameterHandle t;
    target->AddParameter(kParameterTypeDouble, u"gain", &t);
    target->SetDoubleValueAt(t, 3 * kSecond, 1);
    target->AddParameter(kParameterTypeChoice, u"mode", &t);
    target->SetStringAttribute(t, kAttrChoiceLabel, u"on", 0);
    target->SetStringAttribute(t, kAttrChoiceLabel, u"standby", 1);
    target->SetIntValue(t, 1);

    CopyParameterValues(source, target); // existing names stay untouched
    EXPECT_EQ(target->GetKeyframeCount(target->FindParameter(u"gain")), 1);
    ASSERT_EQ(target->GetParameterCount(), 4u);

    CopyParameterValuesByName(source, target);
    const ParameterHandle gain = target->FindParameter(u"gain");
    ASSERT_EQ(target->GetKeyframeCount(gain), 2);
    EXPECT_EQ(target->GetKeyframeTime(gain, 1), kSecond);
    int32_t selected = -1;
    target->GetIntValue(target->FindParameter(u"mode"), selected);
    EXPECT_EQ(selected, 0); // matched by the label "on"

    // The same list on both sides changes nothing.
    const std::string before = Describe(*target);
    CopyParameterValuesByName(target, target);
    EXPECT_EQ(Describe(*target), before);
    CopyParameterValues(nullptr, target);
    EXPECT_EQ(Describe(*target), before);
}
