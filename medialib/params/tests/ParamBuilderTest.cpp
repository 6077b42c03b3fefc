#include <sstream>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include "params/ParamBuilder.h"
#include "params/Parameter.h"

namespace {

using namespace param_builder;

TEST(ParamBuilder, BindsByNameAndOverwritesTheLabel)
{
    auto list = CreateParameterList();
    int_param first(list, u"Quality");
    first.set_value(7);
    first.set_label(u"Other label");
    int_param second(list, u"Quality");
    EXPECT_EQ(list->GetParameterCount(), 1u);
    EXPECT_EQ(second.handle(), first.handle());
    EXPECT_EQ(second.label(), u"Quality");
    EXPECT_EQ(second.value(), 7);

    double_param gain(list, u"Gain");
    gain.set_value(3.0);
    double_param again(list, u"Gain");
    EXPECT_EQ(again.value(), 0.0); // binding a double by name resets it

    int_param ranged(list, u"Ranged");
    ranged.set_minimum(-5);
    ranged.set_maximum(5);
    int32_t display = 0;
    ranged.get_int_attribute(kAttrDisplayRangeHigh, display, 0);
    EXPECT_EQ(display, 5);
    ranged.set_value(9);
    EXPECT_EQ(ranged.value(), 5);
    EXPECT_EQ(ranged.timecode_format(), -1);
    ranged.set_timecode_format(2);
    EXPECT_EQ(ranged.timecode_format(), 2);

    int64_param big(list, u"Big");
    big.set_subtype(7);
    int32_t subtype = -1;
    big.get_int_attribute(kAttrSubtype, subtype, 0);
    EXPECT_EQ(subtype, 0);
    big.set_subtype(2);
    big.get_int_attribute(kAttrSubtype, subtype, 0);
    EXPECT_EQ(subtype, 2);
}

TEST(ParamBuilder, TextConversions)
{
    auto list = CreateParameterList();
    double_param d(list, u"d");
    const struct
    {
        const char16_t* text;
        double expected;
    } doubles[] = {{u"12abc", 12.0}, {u"  2.5", 2.5}, {u"abc", 2.5}, {u"1e999", 2.5}};
    for (const auto& c : doubles) {
        d.set_text(c.text);
        EXPECT_EQ(d.value(), c.expected);
    }
    d.set_value(0.1);
    EXPECT_EQ(d.value_text(), u"0.10000000000000001");

    int_param i(list, u"i");
    i.set_value(4);
    for (const char16_t* bad : {u" 5", u"5 ", u"5.0", u"", u"99999999999"}) {
        i.set_text(bad);
        EXPECT_EQ(i.value(), 4);
    }
    i.set_text(u"-12");
    EXPECT_EQ(i.value(), -12);
    EXPECT_EQ(i.value_text(), u"-12");

    int64_param big(list, u"big");
    big.set_text(u"9000000000000000000");
    EXPECT_EQ(big.value(), 9000000000000000000LL);

    choice_param c(list, u"c");
    for (const char16_t* bad : {u" 5", u"5 ", u"5.0"})
        EXPECT_THROW(c.set_text(bad), boost::bad_lexical_cast);
    c.set_text(u"1");
    EXPECT_EQ(c.value_text(), u"1");

    bool_param b(list, u"b");
    b.set_text(u"1"); // only the words count
    EXPECT_FALSE(b.value());
    b.set_text(u" true");
    EXPECT_TRUE(b.value());
    EXPECT_EQ(b.value_text(), u"true");
    b.set_text(u"falsehood");
    EXPECT_FALSE(b.value());

    string_param s(list, u"s");
    s.set_value(u" \tinner text\t ");
    EXPECT_EQ(s.value(), u"inner text");
    s.set_value_ref(u" kept ");
    EXPECT_EQ(s.value(), u" kept ");
}

TEST(ParamBuilder, CopyingWithFormatAndKeyframes)
{
    auto list = CreateParameterList();
    string_param from(list, u"from");
    from.set_value(u"clip");
    from.set_value_at(u"one", 10);
    from.set_value_at(u"two", 20);
    string_param to(list, u"to");
    to.set_format(u"[%s] ");
    to.copy_from(from);
    EXPECT_EQ(to.value(), u"[clip]");
    EXPECT_EQ(to.keyframe_count(), 2);
    EXPECT_EQ(to.value_at(20), u"two"); // the format is not applied to keyframes

    double_param d(list, u"d");
    int_param i(list, u"i");
    i.set_value(42);
    d.copy_from(i);
    EXPECT_EQ(d.value(), 42.0);
}

TEST(ParamBuilder, PagesChoicesAndDump)
{
    auto list = CreateParameterList();
    page_param page(list, u"Page");
    int_param child(list, u"child");
    page.add(child);
    page.add(child);
    EXPECT_EQ(page.child_count(), 2); // listed twice
    _KuString parent;
    child.get_string_attribute(kAttrParent, parent, 0);
    EXPECT_EQ(parent, u"Page");

    choice_param choice(list, u"Label");
    choice.add_choice(u"A", 10);
    choice.add_choice(u"B", 20);
    choice.set_value(1);
    std::wostringstream out;
    choice.dump(0, &out);
    EXPECT_EQ(out.str(), L"Label : A, B, [B]\n");

    choice_param plain(list, u"Plain");
    plain.add_choices({u"x", u"y", u"z"});
    const int32_t expected[] = {0, 2, 3};
    for (uint32_t k = 0; k < 3; ++k) {
        int32_t value = -1;
        plain.get_int_attribute(kAttrChoiceValue, value, k);
        EXPECT_EQ(value, expected[k]) << k;
    }

    int_param dumped(list, u"n");
    dumped.set_value(3);
    dumped.set_value_at(5, 100);
    std::wostringstream lines;
    dumped.dump(2, &lines);
    EXPECT_EQ(lines.str(), L"  n : 3\n    {100, 5},\n");
}

TEST(ParamBuilder, TreeFromAList)
{
    auto list = CreateParameterList();
    group_param group(list, u"G");
    int_param member(list, u"member");
    group.add(member);
    ParameterHandle colour = nullptr;
    list->AddParameter(kParameterTypeColor, u"colour", &colour);
    list->SetStringAttribute(colour, kAttrParent, u"G", 0);
    EXPECT_EQ(group.child_count(), 2);

    const auto roots = build_builder_tree(list);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->name(), u"G");
    ASSERT_EQ(roots[0]->children().size(), 1u); // colours have no builder
    EXPECT_EQ(roots[0]->first_child()->name(), u"member");
    EXPECT_EQ(roots[0]->first_child()->parent(), roots[0].get());
    EXPECT_TRUE(build_builder_tree(nullptr).empty());

    auto ordered = CreateParameterList();
    int_param a(ordered, u"a"), b(ordered, u"b"), c(ordered, u"c");
    a.set_index(3);
    b.set_index(1);
    sort_by_index(ordered); // c has no index: 0
    EXPECT_EQ(ordered->GetParameter(0)->Name(), u"c");
    EXPECT_EQ(ordered->GetParameter(1)->Name(), u"b");
    EXPECT_EQ(ordered->GetParameter(2)->Name(), u"a");
}

} // namespace
