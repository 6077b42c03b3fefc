#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Utf8Text.h"
#include "params/ParametricCurve.h"
#include "serial/DataNode.h"
#include "serial/KuPropertyMap.h"

namespace {

std::string text(const KuProperty& p)
{
    return ToUtf8(p.to_text());
}

TEST(KuProperty, TextForms)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        KuProperty property;
        const char* text;
        bool scalar;
    } cases[] = {
        {KuProperty(static_cast<signed char>(65)), "65", true},
        {KuProperty(static_cast<unsigned char>(200)), "200", true},
        {KuProperty(static_cast<short>(-3)), "-3", true},
        {KuProperty(true), "1", true},
        {KuProperty(false), "0", true},
        {KuProperty(0.5), "0.5", true},
        {KuProperty(0.1), "0.10000000000000001", true},
        {KuProperty(0.1f), "0.100000001", true},
        {KuProperty(-nan), "-nan", true},
        {KuProperty(-std::numeric_limits<double>::infinity()), "-inf", true},
        {KuProperty(int64_t(-9000000000)), "-9000000000", true},
        {KuProperty(KuLong(-5)), "-5", true},
        {KuProperty(KuULong(4294967295u)), "4294967295", true},
        {KuProperty(_KuString(u"caf\u00e9")), "caf\xc3\xa9", false},
        {KuProperty(GUID{0xE044B33F, 0x9529, 0x41D0, {0xA6, 0x98, 0x7A, 0xE6, 0x03, 0xC0, 0x5C, 0xCD}}),
         "e044b33f-9529-41d0-a698-7ae603c05ccd", false},
        {KuProperty(std::vector<uint32_t>{1, 2}), "", false},
        {KuProperty(KuPropertyMap()), "", false},
        {KuProperty(), "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.property), c.text);
        EXPECT_EQ(c.property.is_scalar(), c.scalar) << c.text;
    }
    EXPECT_EQ(KuProperty().type(), typeid(void));
}

TEST(KuProperty, EqualityNeverCrossesTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(KuProperty(nan), KuProperty(nan));
    EXPECT_EQ(KuProperty(0.0), KuProperty(-0.0));
    EXPECT_NE(KuProperty(5), KuProperty(5u));
    EXPECT_NE(KuProperty(1.0f), KuProperty(1.0));
    EXPECT_NE(KuProperty(1), KuProperty(KuLong(1)));
    EXPECT_EQ(KuProperty(), KuProperty());
    EXPECT_NE(KuProperty(), KuProperty(0));
    const char16_t a[] = u"same";
    const char16_t b[] = u"same";
    EXPECT_NE(KuProperty::HoldPointer(a), KuProperty::HoldPointer(b)); // pointers, not characters
    EXPECT_EQ(KuProperty::HoldPointer(a), KuProperty::HoldPointer(a));
    EXPECT_EQ(KuProperty::HoldPointer(a).AsWCharPtr(), a);
}

TEST(KuProperty, AccessorsGiveDefaultsForOtherTypes)
{
    const KuProperty unsignedFive(5u);
    EXPECT_EQ(unsignedFive.AsInt(), 0);
    EXPECT_EQ(unsignedFive.AsUInt(), 5u);
    EXPECT_EQ(KuProperty(7).AsInt64(), 0);
    EXPECT_EQ(KuProperty(KuLong(3)).AsInt(), 0);
    EXPECT_EQ(KuProperty(3).AsLong(), KuLong(0));
    EXPECT_EQ(KuProperty().AsGuid(), GUID{});
    EXPECT_TRUE(KuProperty(_KuString(u"x")).AsUIntList().empty());
    EXPECT_TRUE(KuProperty(1).AsStringList().empty());
    EXPECT_TRUE(KuProperty(1).AsPropertyMap().empty());
    EXPECT_EQ(KuProperty(1).AsCurveSet(), nullptr);
    EXPECT_EQ(KuProperty(u"literal").AsString(), u"literal"); // a text literal is held as a string

    // Assigning replaces the holder whatever its type.
    KuProperty p(_KuString(u"text"));
    p = 2.5;
    EXPECT_EQ(p.AsDouble(), 2.5);
    EXPECT_TRUE(p.AsString().empty());
}

TEST(KuProperty, CopiesAreDeepExceptForSharedObjects)
{
    KuPropertyMap inner;
    inner.SetInt(u"x", 1);
    KuProperty original(inner);
    KuProperty copy(original);
    const_cast<KuPropertyMap&>(copy.AsPropertyMap())[u"x"] = 2; // change the copy only
    EXPECT_EQ(original.AsPropertyMap().at(u"x").AsInt(), 1);
    EXPECT_NE(original, copy);

    auto curves = std::make_shared<ParametricCurveSet>();
    KuProperty shared(curves);
    KuProperty sharedCopy(shared);
    EXPECT_EQ(sharedCopy.AsCurveSet().get(), curves.get());
    EXPECT_EQ(shared, sharedCopy);
    EXPECT_NE(shared, KuProperty(std::make_shared<ParametricCurveSet>()));
}

TEST(KuPropertyMap, InsertsNeverReplace)
{
    KuPropertyMap map;
    EXPECT_TRUE(map.SetInt(u"a", 1).second);
    EXPECT_FALSE(map.SetInt(u"a", 2).second);
    EXPECT_FALSE(map.SetString(u"a", u"x").second);
    EXPECT_EQ(map.at(u"a").AsInt(), 1);
    std::vector<KuPropertyMap> list(1);
    EXPECT_FALSE(map.AddPropertyMapList(u"a", list).second);
    EXPECT_EQ(map.at(u"a").AsInt(), 1);

    KuPropertyMap nested;
    nested.SetInt(u"x", 1);
    nested.SetInt(u"y", 2);
    EXPECT_TRUE(map.SetMap(u"n", std::move(nested)).second);
    EXPECT_TRUE(nested.empty());
    EXPECT_EQ(map.at(u"n").AsPropertyMap().size(), 2u);

    map.SetInt64(u"signed", 7);
    map.SetUInt64(u"unsigned", 8);
    EXPECT_EQ(map.GetUInt64(u"signed"), 0u);
    EXPECT_EQ(map.GetUInt64(u"unsigned"), 8u);
    EXPECT_EQ(map.GetUInt64(u"missing"), 0u);
}

TEST(KuPropertyMap, KeysWalkInCodeUnitOrder)
{
    KuPropertyMap map;
    for (const char16_t* key : {u"b", u"B", u"a", u"ab", u""})
        map.SetInt(key, 0);
    std::vector<std::u16string> order;
    for (const auto& entry : map)
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"", u"B", u"a", u"ab", u"b"}));
    EXPECT_EQ(PropertyValueKindOf(map.at(u"a").type()), KuPropertyKindInt);
}

TEST(KuPropertyMap, EqualityAndEquals)
{
    auto one = [](const char16_t* key, KuProperty value) {
        KuPropertyMap m;
        m[key] = std::move(value);
        return m;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Point
    {
        double x, y;
        bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    };
    KuPropertyMap twoEntries = one(u"a", 1);
    twoEntries.SetInt(u"b", 2);
    KuPropertyMap m1 = one(u"x", 1), m2 = one(u"x", 1), m3 = one(u"x", 2);

    const struct
    {
        const char* what;
        KuPropertyMap a, b;
        bool equal;  // operator==: same types and values
        bool equals; // Equals: by the kinds of the first map
    } cases[] = {
        {"entry counts differ", one(u"a", 1), twoEntries, false, false},
        {"int 0 against a string", one(u"a", 0), one(u"a", _KuString(u"x")), false, true},
        {"NaN against itself", one(u"a", nan), one(u"a", nan), false, false},
        {"points of no kind", one(u"p", Point{1, 2}), one(u"p", Point{3, 4}), false, true},
        {"empty maps", KuPropertyMap(), KuPropertyMap(), true, true},
        {"empty property against 0", one(u"a", KuProperty()), one(u"a", 0), false, true},
        {"lists of equal maps", one(u"l", std::vector<KuPropertyMap>{m1}), one(u"l", std::vector<KuPropertyMap>{m2}),
         true, true},
        {"lists of different maps", one(u"l", std::vector<KuPropertyMap>{m1}),
         one(u"l", std::vector<KuPropertyMap>{m3}), false, false},
        {"same keys in another insertion order", twoEntries, [&] {
             KuPropertyMap m;
             m.SetInt(u"b", 2);
             m.SetInt(u"a", 1);
             return m;
         }(),
         true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.a.Equals(c.b), c.equals) << c.what;
    }
}

TEST(DataNode, TreeOperations)
{
    auto root = DataNode::Make("file");
    auto item = root->AddChild("item");
    EXPECT_EQ(root->AddChild("item", "second"), root);
    item->AddChild("key", "value")->AddChild("text", "characters");
    EXPECT_EQ(root->ChildCount(), 2u);
    EXPECT_EQ(root->FindChild("item", 1)->Text(), "second");
    EXPECT_EQ(root->FindChild("item", 2), nullptr);
    EXPECT_EQ(root->FindChild("ite"), nullptr); // whole names only
    EXPECT_EQ(item->ChildText("key"), "value");
    EXPECT_EQ(item->ChildText("missing"), "");
    EXPECT_EQ(root->CountChildren("item"), 2u);
    EXPECT_EQ(root->CountChildren("nothing"), 0u);
    EXPECT_EQ(root->ChildAt(5), nullptr);
    EXPECT_EQ(DataNode::Make("leaf")->FindChild("x"), nullptr);
}

} // namespace
