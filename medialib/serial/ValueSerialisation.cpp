#include "serial/ValueSerialisation.h"

namespace {

template <typename T>
void Put(KuPropertyMap& map, const char16_t* key, T value)
{
    map[key] = value;
}

void Get(double& member, const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    if (at != map.end())
        member = at->second.AsDouble();
}

void Get(int32_t& member, const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    if (at != map.end())
        member = at->second.AsInt();
}

void Get(int64_t& member, const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    if (at != map.end())
        member = at->second.AsInt64();
}

} // namespace

void SerializeDouble2(const double2& v, KuPropertyMap& m)
{
    Put(m, u"x", v.x);
    Put(m, u"y", v.y);
}

void SerializeDouble3(const double3& v, KuPropertyMap& m)
{
    Put(m, u"x", v.x);
    Put(m, u"y", v.y);
    Put(m, u"z", v.z);
}

void SerializeDoubleRGB(const doubleRGB& v, KuPropertyMap& m)
{
    Put(m, u"r", v.r);
    Put(m, u"g", v.g);
    Put(m, u"b", v.b);
}

void SerializeDoubleRGBA(const doubleRGBA& v, KuPropertyMap& m)
{
    Put(m, u"r", v.r);
    Put(m, u"g", v.g);
    Put(m, u"b", v.b);
    Put(m, u"a", v.a);
}

void SerializeDoubleRange(const doubleRange& v, KuPropertyMap& m)
{
    Put(m, u"low", v.low);
    Put(m, u"high", v.high);
}

void SerializeInt2(const int2& v, KuPropertyMap& m)
{
    Put(m, u"x", int(v.x));
    Put(m, u"y", int(v.y));
}

void SerializeInt3(const int3& v, KuPropertyMap& m)
{
    Put(m, u"x", int(v.x));
    Put(m, u"y", int(v.y));
    Put(m, u"z", int(v.z));
}

void SerializeInt4(const int4& v, KuPropertyMap& m)
{
    Put(m, u"x", int(v.x));
    Put(m, u"y", int(v.y));
    Put(m, u"z", int(v.z));
    Put(m, u"w", int(v.w));
}

void SerializeInt64Range(const int64Range& v, KuPropertyMap& m)
{
    Put(m, u"low", int64_t(v.low));
    Put(m, u"high", int64_t(v.high));
}

void SerializeIntRange(const intRange& v, KuPropertyMap& m)
{
    Put(m, u"low", int(v.low));
    Put(m, u"high", int(v.high));
}

void DeserializeDouble2(double2& v, const KuPropertyMap& m)
{
    Get(v.x, m, u"x");
    Get(v.y, m, u"y");
}

void DeserializeDouble3(double3& v, const KuPropertyMap& m)
{
    Get(v.x, m, u"x");
    Get(v.y, m, u"y");
    Get(v.z, m, u"z");
}

void DeserializeDoubleRGB(doubleRGB& v, const KuPropertyMap& m)
{
    Get(v.r, m, u"r");
    Get(v.g, m, u"g");
    Get(v.b, m, u"b");
}

void DeserializeDoubleRGBA(doubleRGBA& v, const KuPropertyMap& m)
{
    Get(v.r, m, u"r");
    Get(v.g, m, u"g");
    Get(v.b, m, u"b");
    Get(v.a, m, u"a");
}

void DeserializeDoubleRange(doubleRange& v, const KuPropertyMap& m)
{
    Get(v.low, m, u"low");
    Get(v.high, m, u"high");
}

void DeserializeInt2(int2& v, const KuPropertyMap& m)
{
    Get(v.x, m, u"x");
    Get(v.y, m, u"y");
}

void DeserializeInt3(int3& v, const KuPropertyMap& m)
{
    Get(v.x, m, u"x");
    Get(v.y, m, u"y");
    Get(v.z, m, u"z");
}

void DeserializeInt4(int4& v, const KuPropertyMap& m)
{
    Get(v.x, m, u"x");
    Get(v.y, m, u"y");
    Get(v.z, m, u"z");
    Get(v.w, m, u"w");
}

void DeserializeInt64Range(int64Range& v, const KuPropertyMap& m)
{
    Get(v.low, m, u"low");
    Get(v.high, m, u"high");
}

void DeserializeIntRange(intRange& v, const KuPropertyMap& m)
{
    Get(v.low, m, u"low");
    Get(v.high, m, u"high");
}
