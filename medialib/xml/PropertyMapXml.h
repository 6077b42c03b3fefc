// The XML form of a property map: one element named by the caller, below it
// one element per entry in key order, named by the key, with a decimal
// "type" attribute and the value. Nested maps nest as elements. Values
// without an XML form are written as a type alone and lost when read.
#pragma once

#include <cstdint>
#include <memory>

#include "core/KuProperty.h"
#include "platform/WinTypes.h"

class KuPropertyMap;
class KuXMLDocument;
class KuXMLElement;

// The "type" codes of the XML form.
enum PropertyTypeCode : int32_t
{
    kPropertyTypeNone = -1, // empty, or a type without XML form
    kPropertyTypeInt = 1,
    kPropertyTypeLong = 2,
    kPropertyTypeULong = 3,
    kPropertyTypeUInt = 4,
    kPropertyTypeBool = 5,
    kPropertyTypeInt64 = 6,
    kPropertyTypeUInt64 = 7,
    kPropertyTypeFloat = 8,
    kPropertyTypeDouble = 9,
    kPropertyTypeNarrowTextPointer = 10,
    kPropertyTypeWideTextPointer = 11,
    kPropertyTypeString = 12,
    kPropertyTypeMap = 13,
};

// The code of the exact type held.
PropertyTypeCode PropertyTypeCodeOf(const KuProperty& property);

// Direction 1 writes the map below parent (an empty map writes nothing);
// -1 empties the map and reads it from the first node that name selects
// below parent (KU_S_FALSE and an empty map when there is none). Any other
// direction, or a null map, does nothing and returns KU_S_OK. A key that
// cannot be an element name fails the write, which then leaves nothing of
// the map below parent.
HRESULT ExchangePropertyMapXml(KuXMLElement* parent, KuXMLDocument* document, KuPropertyMap* map,
                               const char16_t* name, int32_t direction);

// A holder of its own copy of value, owned by the caller.
std::unique_ptr<KuProperty::content> MakePropertyContent(KuLong value);
std::unique_ptr<KuProperty::content> MakePropertyContent(KuULong value);
std::unique_ptr<KuProperty::content> MakePropertyContent(float value);
