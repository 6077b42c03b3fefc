#include <cfloat>
#include <climits>
#include <memory>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"

namespace {

constexpr HRESULT kOk = KU_S_OK;

std::shared_ptr<Parameter> make(int32_t type)
{
    return MakeParameterOfType(type, nullptr, u"p");
}

TEST(ParameterAttributes, CommonAttributes)
{
    auto p = make(kParameterTypeColorA);
    _KuString name;
    EXPECT_EQ(p->SetStringAttribute(kAttrName, u"x", 0), KU_E_FAIL);
    EXPECT_EQ(p->GetStringAttribute(kAttrName, name, 0), kOk);
    EXPECT_EQ(name, u"p");
    int32_t v = -1;
    EXPECT_EQ(p->SetIntAttribute(kAttrType, 3, 0), KU_E_NOT_PRESENT);
    EXPECT_EQ(p->GetIntAttribute(kAttrType, v, 0), kOk);
    EXPECT_EQ(v, 6);

    // Flags share one word; setting one leaves the others.
    EXPECT_EQ(p->SetIntAttribute(kAttrFlag1, 0, 0), kOk);
    EXPECT_EQ(p->m_uflags, 15u & ~2u);
    EXPECT_EQ(p->SetIntAttribute(kAttrFlag1, 5, 0), kOk);
    EXPECT_EQ(p->SetIntAttribute(kAttrAnimated, 1, 0), kOk);
    EXPECT_EQ(p->m_uflags, 15u | 16u);
    for (int32_t id : {kAttrFlag0, kAttrFlag1, kAttrFlag2, kAttrAnimated}) {
        EXPECT_EQ(p->GetIntAttribute(id, v, 0), kOk);
        EXPECT_EQ(v, 1) << id;
    }
    for (int32_t id : {kAttrLabel, kAttrDescription, kAttrHint, kAttrParent, kAttrLocalizationId, kAttrUnits}) {
        EXPECT_EQ(p->SetStringAttribute(id, u"text", 0), kOk);
        _KuString out;
        EXPECT_EQ(p->GetStringAttribute(id, out, 0), kOk);
        EXPECT_EQ(out, u"text");
    }
    EXPECT_EQ(p->GetAttributeSize(kAttrUnits), 0); // only the double kinds count it
    EXPECT_EQ(make(kParameterTypeDouble)->GetAttributeSize(kAttrUnits), 1);
}

TEST(ParameterAttributes, ResultsByKind)
{
    int32_t i = 0;
    int64_t i64 = 0;
    double d = 0;
    const struct
    {
        const char* what;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"64-bit range of an Int", make(kParameterTypeInt)->GetInt64Attribute(kAttrRangeLow, i64), KU_E_NOTIMPL},
        {"int range of an Int64", make(kParameterTypeInt64)->GetIntAttribute(kAttrRangeLow, i, 0), KU_E_NOT_PRESENT},
        {"64-bit subtype of an Int64", make(kParameterTypeInt64)->SetInt64Attribute(kAttrSubtype, 1), KU_E_NOT_PRESENT},
        {"range of a Color", make(kParameterTypeColor)->GetDoubleAttribute(kAttrRangeLow, d, 0), KU_E_NOT_PRESENT},
        {"id 16 anywhere", make(kParameterTypeDouble)->GetDoubleAttribute(16, d, 0), KU_E_NOT_PRESENT},
        {"64-bit set on a Double", make(kParameterTypeDouble)->SetInt64Attribute(kAttrRangeLow, 1), KU_E_NOTIMPL},
        {"choice label on an Int", make(kParameterTypeInt)->SetStringAttribute(kAttrChoiceLabel, u"a", 0),
         KU_E_NOT_PRESENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;

    const struct
    {
        int32_t type;
        int32_t id;
        int32_t size;
    } sizes[] = {
        {kParameterTypeColor, kAttrDefault, 3},   {kParameterTypeColorA, kAttrDefault, 4},
        {kParameterTypeGroup, kAttrDefault, 0},   {kParameterTypeInt64, kAttrSubtype, 1},
        {kParameterTypeInt, kAttrSubtype, 0},     {kParameterTypeString, kAttrSubtype, 0},
        {kParameterTypeDouble2, kAttrRangeLow, 2}, {kParameterTypeInt3, kAttrDisplayRangeHigh, 3},
        {kParameterTypeAction, kAttrType, 1},     {kParameterTypeAction, kAttrLinkedLabel, 0},
        {kParameterTypeGroup, kAttrGroupFlag, 1}, {kParameterTypeParametric, kAttrCurveCount, 0},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(make(s.type)->GetAttributeSize(s.id), s.size) << s.type << "/" << s.id;
}

TEST(ParameterAttributes, RangesDefaultsAndDigits)
{
    auto i64 = make(kParameterTypeInt64);
    EXPECT_EQ(i64->SetIntAttribute(kAttrRangeHigh, -1, 0), kOk);
    int64_t high = 0;
    EXPECT_EQ(i64->GetInt64Attribute(kAttrRangeHigh, high), kOk);
    EXPECT_EQ(high, -1); // sign-extended into the 64-bit maximum
    EXPECT_EQ(i64->SetInt64Attribute(kAttrFlag2, 0), kOk); // reaches the flags, cut to 32 bits
    EXPECT_EQ(i64->m_uflags, 11u);

    auto d2 = make(kParameterTypeDouble2);
    EXPECT_EQ(d2->SetIntAttribute(kAttrDigits, 4, 0), kOk);
    int32_t digits = 0;
    EXPECT_EQ(d2->GetIntAttribute(kAttrDigitsMin, digits, 0), kOk);
    EXPECT_EQ(digits, 4);
    EXPECT_EQ(d2->GetIntAttribute(kAttrDigitsMax, digits, 0), kOk);
    EXPECT_EQ(digits, 4);
    EXPECT_EQ(d2->SetDoubleAttribute(kAttrRangeLow, -5.0, 1), kOk);
    auto* asD2 = static_cast<ParameterDouble2*>(d2.get());
    EXPECT_EQ(asD2->m_range[1].low, -5.0);
    EXPECT_EQ(asD2->m_range[0].low, -DBL_MAX);
    EXPECT_EQ(d2->SetDoubleAttribute(kAttrRangeLow, -5.0, 2), KU_E_NOT_PRESENT); // no third component

    auto color = make(kParameterTypeColor);
    EXPECT_EQ(color->SetDoubleAttribute(kAttrDefault, 0.75, 2), kOk);
    double blue = 0;
    EXPECT_EQ(color->GetDoubleAttribute(kAttrDefault, blue, 2), kOk);
    EXPECT_EQ(blue, 0.75);

    auto boolean = make(kParameterTypeBoolean);
    EXPECT_EQ(boolean->SetIntAttribute(kAttrDefault, 7, 0), kOk);
    int32_t on = 0;
    EXPECT_EQ(boolean->GetIntAttribute(kAttrDefault, on, 0), kOk);
    EXPECT_EQ(on, 1);

    auto text = make(kParameterTypeString);
    EXPECT_EQ(text->SetStringAttribute(kAttrDefault, u"default", 0), kOk);
    EXPECT_EQ(static_cast<ParameterString*>(text.get())->m_default, u"default");
    EXPECT_EQ(text->SetIntAttribute(kAttrSubtype, 2, 0), kOk);
}

TEST(ParameterAttributes, Choices)
{
    auto choice = make(kParameterTypeChoice);
    EXPECT_EQ(choice->SetStringAttribute(kAttrChoiceLabel, u"A", 5), kOk); // appends {"A", 5}
    EXPECT_EQ(choice->GetAttributeSize(kAttrChoiceLabel), 1);
    EXPECT_EQ(choice->GetAttributeSize(kAttrChoiceValue), 0);
    int32_t value = -1;
    EXPECT_EQ(choice->GetIntAttribute(kAttrChoiceValue, value, 0), kOk);
    EXPECT_EQ(value, 5);
    _KuString label;
    EXPECT_EQ(choice->GetStringAttribute(kAttrChoiceValue, label, 5), kOk);
    EXPECT_EQ(label, u"A");
    EXPECT_EQ(choice->GetStringAttribute(kAttrChoiceLabel, label, 3), kOk);
    EXPECT_TRUE(label.empty());
    EXPECT_EQ(choice->GetIntAttribute(kAttrChoiceValue, value, 3), kOk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(choice->SetIntAttribute(kAttrChoiceValue, 7, 3), KU_E_NOT_PRESENT);
    EXPECT_EQ(choice->SetStringAttribute(kAttrChoiceLabel, u"B", 0), kOk); // replaces
    EXPECT_EQ(choice->GetStringAttribute(kAttrChoiceLabel, label, 0), kOk);
    EXPECT_EQ(label, u"B");
    choice->ClearAttribute(kAttrChoiceLabel);
    EXPECT_EQ(choice->GetAttributeSize(kAttrChoiceLabel), 0);
}

TEST(ParameterAttributes, PageChildrenAndCurveCount)
{
    auto page = make(kParameterTypePage);
    page->SetStringAttribute(kAttrPageChild, u"a", 0);
    page->SetStringAttribute(kAttrPageChild, u"b", 1);
    EXPECT_EQ(page->SetStringAttribute(kAttrPageChild, u"c", 0), kOk); // never replaces
    EXPECT_EQ(page->GetAttributeSize(kAttrPageChild), 2);
    EXPECT_EQ(page->SetStringAttribute(kAttrPageChild, u"c", 2), kOk);
    _KuString child;
    EXPECT_EQ(page->GetStringAttribute(kAttrPageChild, child, 2), kOk);
    EXPECT_EQ(child, u"c");
    page->ClearAttribute(kAttrPageChild);
    EXPECT_EQ(page->GetAttributeSize(kAttrPageChild), 0);

    auto curves = make(kParameterTypeParametric);
    auto shared = static_cast<ParameterParametric*>(curves.get())->m_value;
    EXPECT_EQ(curves->SetIntAttribute(kAttrCurveCount, 3, 0), kOk);
    int32_t count = 0;
    EXPECT_EQ(curves->GetIntAttribute(kAttrCurveCount, count, 0), kOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shared->GetCurveCount(), 3u); // the set is changed in place

    auto group = make(kParameterTypeGroup);
    EXPECT_EQ(group->SetIntAttribute(kAttrGroupFlag, 9, 0), kOk);
    int32_t flag = 0;
    EXPECT_EQ(group->GetIntAttribute(kAttrGroupFlag, flag, 0), kOk);
    EXPECT_EQ(flag, 1);
}

} // namespace
