#include "serial/KuPropertyMap.h"

#include <typeindex>
#include <unordered_map>

const KuPropertyMap& KuProperty::AsPropertyMap() const
{
    return As<KuPropertyMap>();
}

const std::vector<KuPropertyMap>& KuProperty::AsPropertyMapList() const
{
    return As<std::vector<KuPropertyMap>>();
}

KuPropertyMap::InsertResult KuPropertyMap::AddPropertyMapList(const _KuString& key, std::vector<KuPropertyMap> value)
{
    return Insert(key, std::move(value));
}

KuPropertyMap::InsertResult KuPropertyMap::SetMap(const _KuString& key, const KuPropertyMap& value)
{
    return Insert(key, value);
}

KuPropertyMap::InsertResult KuPropertyMap::SetMap(const _KuString& key, KuPropertyMap&& value)
{
    KuPropertyMap taken;
    taken.swap(value); // the caller's map is empty whether or not the key was free
    return Insert(key, std::move(taken));
}

const uint64_t& KuPropertyMap::GetUInt64(const _KuString& key) const
{
    const auto at = find(key);
    if (at == end())
        return KuProperty::DefaultValue<uint64_t>();
    return at->second.AsUInt64();
}

bool operator==(const KuPropertyMap& a, const KuPropertyMap& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second != j->second)
            return false;
    }
    return true;
}

bool PropertyValueEquals(const std::vector<KuPropertyMap>& a, const std::vector<KuPropertyMap>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].Equals(b[i]))
            return false;
    }
    return true;
}

KuPropertyValueKind PropertyValueKindOf(const std::type_info& type)
{
    static const std::unordered_map<std::type_index, KuPropertyValueKind> kinds = {
        {typeid(int), KuPropertyKindInt},
        {typeid(unsigned int), KuPropertyKindUInt},
        {typeid(KuLong), KuPropertyKindLong},
        {typeid(KuULong), KuPropertyKindULong},
        {typeid(int64_t), KuPropertyKindInt64},
        {typeid(uint64_t), KuPropertyKindUInt64},
        {typeid(_KuString), KuPropertyKindString},
        {typeid(double), KuPropertyKindDouble},
        {typeid(float), KuPropertyKindFloat},
        {typeid(bool), KuPropertyKindBool},
        {typeid(GUID), KuPropertyKindGuid},
        {typeid(std::vector<uint32_t>), KuPropertyKindUIntList},
        {typeid(std::vector<int64_t>), KuPropertyKindInt64List},
        {typeid(std::vector<uint64_t>), KuPropertyKindUInt64List},
        {typeid(std::vector<_KuString>), KuPropertyKindStringList},
        {typeid(std::vector<KuPropertyMap>), KuPropertyKindPropertyMapList},
        {typeid(KuPropertyMap), KuPropertyKindPropertyMap},
    };
    const auto at = kinds.find(std::type_index(type));
    return at == kinds.end() ? KuPropertyKindOther : at->second;
}

namespace {

// Compares a's value with b's read through the accessor of a's kind.
bool sameByKind(const KuProperty& a, const KuProperty& b)
{
    switch (PropertyValueKindOf(a.type())) {
    case KuPropertyKindInt:
        return a.AsInt() == b.AsInt();
    case KuPropertyKindUInt:
        return a.AsUInt() == b.AsUInt();
    case KuPropertyKindLong:
        return a.AsLong() == b.AsLong();
    case KuPropertyKindULong:
        return a.AsULong() == b.AsULong();
    case KuPropertyKindInt64:
        return a.AsInt64() == b.AsInt64();
    case KuPropertyKindUInt64:
        return a.AsUInt64() == b.AsUInt64();
    case KuPropertyKindString:
        return a.AsString() == b.AsString();
    case KuPropertyKindDouble:
        return a.AsDouble() == b.AsDouble();
    case KuPropertyKindFloat:
        return a.AsFloat() == b.AsFloat();
    case KuPropertyKindBool:
        return a.AsBool() == b.AsBool();
    case KuPropertyKindGuid:
        return a.AsGuid() == b.AsGuid();
    case KuPropertyKindUIntList:
        return a.AsUIntList() == b.AsUIntList();
    case KuPropertyKindInt64List:
        return a.AsInt64List() == b.AsInt64List();
    case KuPropertyKindUInt64List:
        return a.AsUInt64List() == b.AsUInt64List();
    case KuPropertyKindStringList:
        return a.AsStringList() == b.AsStringList();
    case KuPropertyKindPropertyMapList:
        return PropertyValueEquals(a.AsPropertyMapList(), b.AsPropertyMapList());
    case KuPropertyKindPropertyMap:
        return a.AsPropertyMap().Equals(b.AsPropertyMap());
    case KuPropertyKindOther:
        return true;
    }
    return true;
}

} // namespace

bool KuPropertyMap::Equals(const KuPropertyMap& other) const
{
    if (size() != other.size())
        return false;
    for (const auto& entry : *this) {
        const auto at = other.find(entry.first);
        if (at == other.end() || !sameByKind(entry.second, at->second))
            return false;
    }
    return true;
}
