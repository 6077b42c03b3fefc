// Composite values (vectors, colours, ranges) as nested property maps: each
// member under its own key ("x", "y", ... "r", "g", ... "low", "high").
// Writing replaces whatever those keys held and leaves other keys alone;
// reading sets only the members whose keys are present, each through the
// accessor of its own kind (a value of another kind reads as 0).
#pragma once

#include "params/ParamTypes.h"
#include "serial/KuPropertyMap.h"

class KuSerializeContext;

void SerializeDouble2(const double2& value, KuPropertyMap& map);
void SerializeDouble3(const double3& value, KuPropertyMap& map);
void SerializeDoubleRGB(const doubleRGB& value, KuPropertyMap& map);
void SerializeDoubleRGBA(const doubleRGBA& value, KuPropertyMap& map);
void SerializeDoubleRange(const doubleRange& value, KuPropertyMap& map);
void SerializeInt2(const int2& value, KuPropertyMap& map);
void SerializeInt3(const int3& value, KuPropertyMap& map);
void SerializeInt4(const int4& value, KuPropertyMap& map);
void SerializeInt64Range(const int64Range& value, KuPropertyMap& map);
void SerializeIntRange(const intRange& value, KuPropertyMap& map);

void DeserializeDouble2(double2& value, const KuPropertyMap& map);
void DeserializeDouble3(double3& value, const KuPropertyMap& map);
void DeserializeDoubleRGB(doubleRGB& value, const KuPropertyMap& map);
void DeserializeDoubleRGBA(doubleRGBA& value, const KuPropertyMap& map);
void DeserializeDoubleRange(doubleRange& value, const KuPropertyMap& map);
void DeserializeInt2(int2& value, const KuPropertyMap& map);
void DeserializeInt3(int3& value, const KuPropertyMap& map);
void DeserializeInt4(int4& value, const KuPropertyMap& map);
void DeserializeInt64Range(int64Range& value, const KuPropertyMap& map);
void DeserializeIntRange(intRange& value, const KuPropertyMap& map);

// One name for every kind, so that owners treat their fields alike.
inline void SerializeValue(const double2& v, KuPropertyMap& m) { SerializeDouble2(v, m); }
inline void SerializeValue(const double3& v, KuPropertyMap& m) { SerializeDouble3(v, m); }
inline void SerializeValue(const doubleRGB& v, KuPropertyMap& m) { SerializeDoubleRGB(v, m); }
inline void SerializeValue(const doubleRGBA& v, KuPropertyMap& m) { SerializeDoubleRGBA(v, m); }
inline void SerializeValue(const doubleRange& v, KuPropertyMap& m) { SerializeDoubleRange(v, m); }
inline void SerializeValue(const int2& v, KuPropertyMap& m) { SerializeInt2(v, m); }
inline void SerializeValue(const int3& v, KuPropertyMap& m) { SerializeInt3(v, m); }
inline void SerializeValue(const int4& v, KuPropertyMap& m) { SerializeInt4(v, m); }
inline void SerializeValue(const int64Range& v, KuPropertyMap& m) { SerializeInt64Range(v, m); }
inline void SerializeValue(const intRange& v, KuPropertyMap& m) { SerializeIntRange(v, m); }
inline void DeserializeValue(double2& v, const KuPropertyMap& m) { DeserializeDouble2(v, m); }
inline void DeserializeValue(double3& v, const KuPropertyMap& m) { DeserializeDouble3(v, m); }
inline void DeserializeValue(doubleRGB& v, const KuPropertyMap& m) { DeserializeDoubleRGB(v, m); }
inline void DeserializeValue(doubleRGBA& v, const KuPropertyMap& m) { DeserializeDoubleRGBA(v, m); }
inline void DeserializeValue(doubleRange& v, const KuPropertyMap& m) { DeserializeDoubleRange(v, m); }
inline void DeserializeValue(int2& v, const KuPropertyMap& m) { DeserializeInt2(v, m); }
inline void DeserializeValue(int3& v, const KuPropertyMap& m) { DeserializeInt3(v, m); }
inline void DeserializeValue(int4& v, const KuPropertyMap& m) { DeserializeInt4(v, m); }
inline void DeserializeValue(int64Range& v, const KuPropertyMap& m) { DeserializeInt64Range(v, m); }
inline void DeserializeValue(intRange& v, const KuPropertyMap& m) { DeserializeIntRange(v, m); }

// A plain value owns and refers to no objects.
template <typename T>
void CollectValueChildren(const T&, KuSerializeContext&)
{
}
template <typename T>
void ResolveValueReferences(T&, const KuPropertyMap&, KuSerializeContext&)
{
}

// The value as a nested map under the field key; an entry already there
// stays.
template <typename T>
void SerializeValueField(const T& value, KuPropertyMap& owner, const _KuString& key)
{
    KuPropertyMap nested;
    SerializeValue(value, nested);
    owner.SetMap(key, std::move(nested));
}

// Reads the nested map under the field key when present; an entry of
// another kind reads as an empty map and leaves the value.
template <typename T>
void DeserializeValueField(T& value, const KuPropertyMap& owner, const _KuString& key)
{
    const auto at = owner.find(key);
    if (at != owner.end())
        DeserializeValue(value, at->second.AsPropertyMap());
}
