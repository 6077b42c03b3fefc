#include "xml/PropertyMapXml.h"

#include "fileio/KuResultCodes.h"
#include "serial/KuPropertyMap.h"
#include "xml/KuXML.h"

namespace {

const char16_t kTypeAttribute[] = u"type";

bool Failed(HRESULT hr)
{
    return hr < 0;
}

// Writes the entries of map as children of element.
HRESULT WriteEntries(const KuPropertyMap& map, KuXMLDocument* document, KuXMLElement* element)
{
    HRESULT last = KU_S_OK;
    for (const auto& [key, property] : map) {
        KuXmlRef<KuXMLElement> entry;
        HRESULT hr = document->CreateChildElement(element, key.c_str(), entry.out());
        if (hr != KU_S_OK)
            return Failed(hr) ? hr : KU_E_FAIL;
        const PropertyTypeCode code = PropertyTypeCodeOf(property);
        last = entry->SetAttribute(kTypeAttribute, int(code));
        switch (code) {
        case kPropertyTypeInt:
            hr = entry->SetValue(property.AsInt());
            break;
        case kPropertyTypeLong:
            hr = entry->SetValue(property.AsLong());
            break;
        case kPropertyTypeULong:
            hr = entry->SetValue(property.AsULong());
            break;
        case kPropertyTypeUInt:
            hr = entry->SetValue(property.AsUInt());
            break;
        case kPropertyTypeBool:
            hr = entry->SetValue(property.AsBool());
            break;
        case kPropertyTypeInt64:
            hr = entry->SetValue(property.AsInt64());
            break;
        case kPropertyTypeUInt64:
            hr = entry->SetValue(property.AsUInt64());
            break;
        case kPropertyTypeFloat:
            hr = entry->SetValue(property.AsFloat());
            break;
        case kPropertyTypeDouble:
            hr = entry->SetValue(property.AsDouble());
            break;
        case kPropertyTypeString:
            hr = entry->SetText(property.AsString().c_str());
            break;
        case kPropertyTypeMap:
            hr = WriteEntries(property.AsPropertyMap(), document, entry.get());
            break;
        default: // no XML form: the type alone
            break;
        }
        if (Failed(hr))
            return hr;
    }
    return last;
}

template <typename T>
void ReadTyped(KuXMLElement* element, const _KuString& key, KuPropertyMap& map)
{
    T value{};
    element->GetValue(value);
    map.Insert(key, value);
}

// Reads the child elements of element into map; the first element of a
// key wins. The parser's nesting limit bounds the depth.
HRESULT ReadEntries(KuXMLElement* element, KuPropertyMap& map)
{
    KuXmlRef<KuXMLNodeList> children;
    HRESULT hr = element->SelectNodes(u"*", children.out());
    if (hr != KU_S_OK)
        return Failed(hr) ? hr : KU_S_OK;
    for (int32_t i = 0; i < children->GetLength(); ++i) {
        KuXmlRef<KuXMLElement> child;
        hr = children->GetItem(i, child.out());
        if (hr != KU_S_OK)
            return hr;
        _KuString key;
        child->GetName(key);
        int code = kPropertyTypeNone;
        child->GetAttribute(kTypeAttribute, code);
        switch (code) {
        case kPropertyTypeInt:
            ReadTyped<int>(child.get(), key, map);
            break;
        case kPropertyTypeLong:
            ReadTyped<KuLong>(child.get(), key, map);
            break;
        case kPropertyTypeULong:
            ReadTyped<KuULong>(child.get(), key, map);
            break;
        case kPropertyTypeUInt:
            ReadTyped<unsigned int>(child.get(), key, map);
            break;
        case kPropertyTypeBool:
            ReadTyped<bool>(child.get(), key, map);
            break;
        case kPropertyTypeInt64:
            ReadTyped<int64_t>(child.get(), key, map);
            break;
        case kPropertyTypeUInt64:
            ReadTyped<uint64_t>(child.get(), key, map);
            break;
        case kPropertyTypeFloat:
            ReadTyped<float>(child.get(), key, map);
            break;
        case kPropertyTypeDouble:
            ReadTyped<double>(child.get(), key, map);
            break;
        case kPropertyTypeString: {
            _KuString text;
            child->GetText(text);
            map.Insert(key, std::move(text));
            break;
        }
        case kPropertyTypeMap: {
            if (map.count(key))
                break;
            KuPropertyMap nested;
            const HRESULT nestedResult = ReadEntries(child.get(), nested);
            if (Failed(nestedResult))
                return nestedResult;
            map.SetMap(key, std::move(nested));
            break;
        }
        default: // no value, or an unknown kind
            break;
        }
    }
    return KU_S_OK;
}

} // namespace

PropertyTypeCode PropertyTypeCodeOf(const KuProperty& property)
{
    const std::type_info& type = property.type();
    if (type == typeid(int))
        return kPropertyTypeInt;
    if (type == typeid(KuLong))
        return kPropertyTypeLong;
    if (type == typeid(KuULong))
        return kPropertyTypeULong;
    if (type == typeid(unsigned int))
        return kPropertyTypeUInt;
    if (type == typeid(bool))
        return kPropertyTypeBool;
    if (type == typeid(int64_t))
        return kPropertyTypeInt64;
    if (type == typeid(uint64_t))
        return kPropertyTypeUInt64;
    if (type == typeid(float))
        return kPropertyTypeFloat;
    if (type == typeid(double))
        return kPropertyTypeDouble;
    if (type == typeid(const char*) || type == typeid(char*))
        return kPropertyTypeNarrowTextPointer;
    if (type == typeid(const char16_t*) || type == typeid(char16_t*))
        return kPropertyTypeWideTextPointer;
    if (type == typeid(_KuString))
        return kPropertyTypeString;
    if (type == typeid(KuPropertyMap))
        return kPropertyTypeMap;
    return kPropertyTypeNone;
}

HRESULT ExchangePropertyMapXml(KuXMLElement* parent, KuXMLDocument* document, KuPropertyMap* map,
                               const char16_t* name, int32_t direction)
{
    if (!map || (direction != 1 && direction != -1))
        return KU_S_OK;
    if (!parent || !name)
        return KU_E_INVALIDARG;
    if (direction == 1) {
        if (map->empty())
            return KU_S_OK;
        if (!document)
            return KU_E_INVALIDARG;
        KuXmlRef<KuXMLElement> element;
        HRESULT hr = document->CreateChildElement(parent, name, element.out());
        if (hr != KU_S_OK)
            return hr;
        hr = WriteEntries(*map, document, element.get());
        if (Failed(hr))
            parent->RemoveChild(element.get()); // no half-written map
        return hr;
    }
    map->clear();
    KuXmlRef<KuXMLElement> element;
    const HRESULT hr = parent->SelectSingleNode(name, element.out());
    if (hr != KU_S_OK)
        return hr;
    KuPropertyMap read;
    const HRESULT readResult = ReadEntries(element.get(), read);
    *map = std::move(read);
    return readResult;
}

std::unique_ptr<KuProperty::content> MakePropertyContent(KuLong value)
{
    return std::make_unique<KuProperty::content_impl<KuLong>>(value);
}

std::unique_ptr<KuProperty::content> MakePropertyContent(KuULong value)
{
    return std::make_unique<KuProperty::content_impl<KuULong>>(value);
}

std::unique_ptr<KuProperty::content> MakePropertyContent(float value)
{
    return std::make_unique<KuProperty::content_impl<float>>(value);
}
