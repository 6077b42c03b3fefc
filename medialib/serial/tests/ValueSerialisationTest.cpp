#include "serial/ValueSerialisation.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

template <typename T>
T RoundTrip(const T& value, T start = T())
{
    KuPropertyMap map;
    SerializeValue(value, map);
    DeserializeValue(start, map);
    return start;
}

} // namespace

TEST(ValueSerialisation, EveryKindRoundTripsUnderItsKeysAndKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(RoundTrip(double2(1.5, -2.25)), double2(1.5, -2.25));
    EXPECT_EQ(RoundTrip(double3(1, 2, -3)), double3(1, 2, -3));
    EXPECT_EQ(RoundTrip(doubleRGB(-0.5, 1.5, 0.25)), doubleRGB(-0.5, 1.5, 0.25));
    EXPECT_EQ(RoundTrip(doubleRGBA(-1, 2, 0.5, 7)), doubleRGBA(-1, 2, 0.5, 7));
    EXPECT_EQ(RoundTrip(int2(-4, 5)), int2(-4, 5));
    EXPECT_EQ(RoundTrip(int3(1, -2, 3)), int3(1, -2, 3));
    EXPECT_EQ(RoundTrip(int4(1, 2, 3, -4)), int4(1, 2, 3, -4));
    const doubleRange dr = RoundTrip(doubleRange(-nan, 1e300), doubleRange(0, 0));
    EXPECT_TRUE(std::isnan(dr.low));
    EXPECT_EQ(dr.high, 1e300);
    const int64Range big = RoundTrip(int64Range(-(int64_t(1) << 40) - 3, (int64_t(1) << 62) + 1), int64Range(0, 0));
    EXPECT_EQ(big.low, -(int64_t(1) << 40) - 3);
    EXPECT_EQ(big.high, (int64_t(1) << 62) + 1);
    const intRange ir = RoundTrip(intRange(INT32_MIN, INT32_MAX), intRange(0, 0));
    EXPECT_EQ(ir.low, INT32_MIN);
    EXPECT_EQ(ir.high, INT32_MAX);

    // Keys and value kinds as stored.
    const struct {
        void (*write)(KuPropertyMap&);
        std::vector<std::pair<const char16_t*, KuPropertyValueKind>> keys;
    } layouts[] = {
        {[](KuPropertyMap& m) { SerializeDoubleRGBA({1, 2, 3, 4}, m); },
         {{u"a", KuPropertyKindDouble}, {u"b", KuPropertyKindDouble}, {u"g", KuPropertyKindDouble},
          {u"r", KuPropertyKindDouble}}},
        {[](KuPropertyMap& m) { SerializeInt4({1, 2, 3, 4}, m); },
         {{u"w", KuPropertyKindInt}, {u"x", KuPropertyKindInt}, {u"y", KuPropertyKindInt}, {u"z", KuPropertyKindInt}}},
        {[](KuPropertyMap& m) { SerializeInt64Range({1, 2}, m); },
         {{u"high", KuPropertyKindInt64}, {u"low", KuPropertyKindInt64}}},
        {[](KuPropertyMap& m) { SerializeIntRange({1, 2}, m); },
         {{u"high", KuPropertyKindInt}, {u"low", KuPropertyKindInt}}},
        {[](KuPropertyMap& m) { SerializeDoubleRange({1, 2}, m); },
         {{u"high", KuPropertyKindDouble}, {u"low", KuPropertyKindDouble}}},
    };
    for (const auto& layout : layouts) {
        KuPropertyMap map;
        layout.write(map);
        ASSERT_EQ(map.size(), layout.keys.size());
        auto at = map.begin();
        for (const auto& [key, kind] : layout.keys) {
            EXPECT_EQ(at->first, key);
            EXPECT_EQ(PropertyValueKindOf(at->second.type()), kind);
            ++at;
        }
    }
}

TEST(ValueSerialisation, ReadingIsLenientWritingReplaces)
{
    double2 v(7, 8);
    DeserializeDouble2(v, KuPropertyMap());
    EXPECT_EQ(v, double2(7, 8));

    KuPropertyMap onlyX;
    onlyX.SetDouble(u"x", 3);
    DeserializeDouble2(v, onlyX);
    EXPECT_EQ(v, double2(3, 8));

    KuPropertyMap intX;
    intX.SetInt(u"x", 5);
    DeserializeDouble2(v, intX);
    EXPECT_EQ(v, double2(0, 8));

    KuPropertyMap doubleLow;
    doubleLow.SetDouble(u"low", 5);
    intRange range(9, 10);
    DeserializeIntRange(range, doubleLow);
    EXPECT_EQ(range.low, 0);
    EXPECT_EQ(range.high, 10);

    KuPropertyMap mixed;
    mixed.SetString(u"x", u"text");
    mixed.SetString(u"z", u"kept");
    SerializeDouble2({1, 2}, mixed);
    EXPECT_EQ(mixed.at(u"x").type(), typeid(double));
    EXPECT_EQ(mixed.at(u"x").AsDouble(), 1);
    EXPECT_EQ(mixed.at(u"z").AsString(), u"kept");
}

TEST(ValueSerialisation, FieldsAndTheDouble2Property)
{
    KuPropertyMap owner;
    SerializeValueField(int3(1, 2, 3), owner, u"m_value");
    SerializeValueField(int3(4, 5, 6), owner, u"m_value"); // the first entry stays
    int3 read;
    DeserializeValueField(read, owner, u"m_value");
    EXPECT_EQ(read, int3(1, 2, 3));

    owner.SetInt(u"m_range", 4); // not a map: the value stays
    doubleRange range(1, 2);
    DeserializeValueField(range, owner, u"m_range");
    EXPECT_EQ(range.low, 1);
    EXPECT_EQ(range.high, 2);

    const KuProperty point = double2(0.25, 0.75);
    EXPECT_EQ(point.AsDouble2(), double2(0.25, 0.75));
    EXPECT_FALSE(point.is_scalar());
    EXPECT_TRUE(point.to_text().empty());
    EXPECT_EQ(KuProperty(2.0).AsDouble2(), double2(0, 0));
    EXPECT_EQ(KuProperty(double2(1, 2)), KuProperty(double2(1, 2)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const KuProperty withNan = double2(nan, 1);
    EXPECT_NE(withNan, withNan);
    EXPECT_NE(KuProperty(double2(1, 2)), KuProperty(double2(1, 3)));
}
