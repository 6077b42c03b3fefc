// An ordered map from wide keys to property values: the form in which every
// serialisable object of the library stores itself. Keys order by their
// UTF-16 code units ("B" before "a", "ab" before "abc"). Typed inserts never
// replace: the first value stored under a key stays.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "core/KuProperty.h"

class KuPropertyMap : public std::map<_KuString, KuProperty>
{
public:
    using Base = std::map<_KuString, KuProperty>;
    using InsertResult = std::pair<iterator, bool>;

    using Base::Base;

    // Inserts when the key is absent; the flag tells whether it was.
    template <typename T>
    InsertResult Insert(const _KuString& key, T&& value)
    {
        const auto at = lower_bound(key);
        if (at != end() && at->first == key)
            return {at, false};
        return {emplace_hint(at, key, KuProperty(std::forward<T>(value))), true};
    }

    InsertResult SetInt(const _KuString& key, int value) { return Insert(key, value); }
    InsertResult SetUInt(const _KuString& key, unsigned int value) { return Insert(key, value); }
    InsertResult SetLong(const _KuString& key, KuLong value) { return Insert(key, value); }
    InsertResult SetULong(const _KuString& key, KuULong value) { return Insert(key, value); }
    InsertResult SetInt64(const _KuString& key, int64_t value) { return Insert(key, value); }
    InsertResult SetUInt64(const _KuString& key, uint64_t value) { return Insert(key, value); }
    InsertResult SetString(const _KuString& key, _KuString value) { return Insert(key, std::move(value)); }
    InsertResult SetDouble(const _KuString& key, double value) { return Insert(key, value); }
    InsertResult SetFloat(const _KuString& key, float value) { return Insert(key, value); }
    InsertResult SetBool(const _KuString& key, bool value) { return Insert(key, value); }
    InsertResult SetGuid(const _KuString& key, const GUID& value) { return Insert(key, value); }
    InsertResult AddUIntList(const _KuString& key, std::vector<uint32_t> value) { return Insert(key, std::move(value)); }
    InsertResult AddInt64List(const _KuString& key, std::vector<int64_t> value) { return Insert(key, std::move(value)); }
    InsertResult AddUInt64List(const _KuString& key, std::vector<uint64_t> value) { return Insert(key, std::move(value)); }
    InsertResult AddStringList(const _KuString& key, std::vector<_KuString> value) { return Insert(key, std::move(value)); }
    InsertResult AddPropertyMapList(const _KuString& key, std::vector<KuPropertyMap> value);
    // Copies the map in.
    InsertResult SetMap(const _KuString& key, const KuPropertyMap& value);
    // Takes the map's entries over; the given map is left empty either way.
    InsertResult SetMap(const _KuString& key, KuPropertyMap&& value);

    // The unsigned 64-bit value under the key, else a process-wide 0.
    const uint64_t& GetUInt64(const _KuString& key) const;

    // The comparison of the undo engine: entries compared by the kind of the
    // first map's value, the second read through that kind's accessor;
    // values of no kind count as equal.
    bool Equals(const KuPropertyMap& other) const;
};

// Equal entry counts and, in key order, equal keys and equal properties.
bool operator==(const KuPropertyMap& a, const KuPropertyMap& b);
inline bool operator!=(const KuPropertyMap& a, const KuPropertyMap& b) { return !(a == b); }

// Lists of maps compare as the undo engine compares maps.
bool PropertyValueEquals(const std::vector<KuPropertyMap>& a, const std::vector<KuPropertyMap>& b);

// The kinds that the stored documents know.
enum KuPropertyValueKind
{
    KuPropertyKindOther = 0,
    KuPropertyKindInt = 1,
    KuPropertyKindUInt = 2,
    KuPropertyKindLong = 3,
    KuPropertyKindULong = 4,
    KuPropertyKindInt64 = 5,
    KuPropertyKindUInt64 = 6,
    KuPropertyKindString = 7,
    KuPropertyKindDouble = 8,
    KuPropertyKindFloat = 9,
    KuPropertyKindBool = 10,
    KuPropertyKindGuid = 11,
    KuPropertyKindUIntList = 12,
    KuPropertyKindInt64List = 13,
    KuPropertyKindUInt64List = 14,
    KuPropertyKindStringList = 15,
    KuPropertyKindPropertyMapList = 16,
    KuPropertyKindPropertyMap = 17,
};

// The kind of a value type, by exact type; 0 for any other (void included).
KuPropertyValueKind PropertyValueKindOf(const std::type_info& type);
