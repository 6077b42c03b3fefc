#include "xml/PropertyMapListXml.h"

#include <cstdlib>
#include <unistd.h>

#include "core/GuidText.h"
#include "core/Utf8Text.h"
#include "fileio/KuResultCodes.h"
#include "serial/KuSerializer.h"
#include "serial/PropertyMapDocument.h"
#include "xml/KuXML.h"

namespace {

const struct {
    KuPropertyValueKind kind;
    const char16_t* name;
} kNames[] = {
    {KuPropertyKindInt, u"int"},
    {KuPropertyKindUInt, u"uint"},
    // Names of the two 32-bit long kinds, so that they come back too.
    {KuPropertyKindLong, u"long"},
    {KuPropertyKindULong, u"ulong"},
    {KuPropertyKindInt64, u"int64"},
    {KuPropertyKindUInt64, u"uint64"},
    {KuPropertyKindString, u"string"},
    {KuPropertyKindDouble, u"double"},
    {KuPropertyKindFloat, u"float"},
    {KuPropertyKindBool, u"bool"},
    {KuPropertyKindGuid, u"guid"},
    {KuPropertyKindUIntList, u"uint_list"},
    {KuPropertyKindInt64List, u"int64_list"},
    {KuPropertyKindUInt64List, u"uint64_list"},
    {KuPropertyKindStringList, u"string_list"},
    {KuPropertyKindPropertyMapList, u"propertymap_list"},
    {KuPropertyKindPropertyMap, u"propertymap"},
};

const char16_t kType[] = u"type";
const char16_t kItem[] = u"item";

KuXmlRef<KuXMLElement> Child(KuXMLDocument* document, KuXMLElement* parent, const char16_t* name, HRESULT& hr)
{
    KuXmlRef<KuXMLElement> child;
    const HRESULT made = document->CreateChildElement(parent, name, child.out());
    if (made != KU_S_OK)
        hr = made < 0 ? made : KU_E_FAIL;
    return child;
}

template <typename T>
HRESULT Items(const std::vector<T>& values, KuXMLDocument* document, KuXMLElement* element)
{
    HRESULT hr = KU_S_OK;
    for (const T& value : values) {
        auto item = Child(document, element, kItem, hr);
        if (!item)
            return hr;
        if constexpr (std::is_same<T, _KuString>::value)
            item->SetText(value.c_str());
        else
            item->SetValue(value);
    }
    return hr;
}

// The "item" children of an element, in document order.
std::vector<KuXmlRef<KuXMLElement>> ItemsOf(KuXMLElement* element)
{
    std::vector<KuXmlRef<KuXMLElement>> items;
    KuXmlRef<KuXMLNodeList> list;
    if (element->SelectNodes(u"*", list.out()) != KU_S_OK)
        return items;
    for (int32_t i = 0; i < list->GetLength(); ++i) {
        KuXmlRef<KuXMLElement> child;
        _KuString name;
        if (list->GetItem(i, child.out()) == KU_S_OK && child->GetName(name) == KU_S_OK && name == kItem)
            items.push_back(std::move(child));
    }
    return items;
}

template <typename T>
std::vector<T> ReadItems(KuXMLElement* element)
{
    std::vector<T> values;
    for (auto& item : ItemsOf(element)) {
        T value{};
        if constexpr (std::is_same<T, _KuString>::value)
            item->GetText(value);
        else
            item->GetValue(value);
        values.push_back(value);
    }
    return values;
}

template <typename T>
T Typed(KuXMLElement* element)
{
    T value{};
    element->GetValue(value);
    return value;
}

// A file of our own in the temporary folder, removed when done.
struct TempFile
{
    TempFile()
    {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/kupropertymapsXXXXXX";
        const int fd = ::mkstemp(&pattern[0]);
        if (fd >= 0) {
            ::close(fd);
            path = pattern;
        }
    }
    ~TempFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
    std::string path;
};

} // namespace

const char16_t* PropertyValueKindName(KuPropertyValueKind kind)
{
    for (const auto& n : kNames)
        if (n.kind == kind)
            return n.name;
    return u"unknown";
}

KuPropertyValueKind PropertyValueKindFromName(const _KuString& name)
{
    for (const auto& n : kNames)
        if (name == n.name)
            return n.kind;
    return KuPropertyKindOther;
}

HRESULT WritePropertyMapToXMLElement(const KuPropertyMap& map, KuXMLDocument* document, KuXMLElement* element)
{
    HRESULT hr = KU_S_OK;
    for (const auto& [key, value] : map) {
        auto entry = Child(document, element, key.c_str(), hr);
        if (!entry)
            return hr; // a key that cannot name an element
        const KuPropertyValueKind kind = PropertyValueKindOf(value.type());
        if (kind == KuPropertyKindOther)
            continue;
        if (kind != KuPropertyKindPropertyMapList)
            entry->SetAttribute(kType, PropertyValueKindName(kind));
        switch (kind) {
        case KuPropertyKindInt: entry->SetValue(value.AsInt()); break;
        case KuPropertyKindUInt: entry->SetValue(value.AsUInt()); break;
        case KuPropertyKindLong: entry->SetValue(value.AsLong()); break;
        case KuPropertyKindULong: entry->SetValue(value.AsULong()); break;
        case KuPropertyKindInt64: entry->SetValue(value.AsInt64()); break;
        case KuPropertyKindUInt64: entry->SetValue(value.AsUInt64()); break;
        case KuPropertyKindString: entry->SetText(value.AsString().c_str()); break;
        case KuPropertyKindDouble: entry->SetValue(value.AsDouble()); break;
        case KuPropertyKindFloat: entry->SetValue(value.AsFloat()); break;
        case KuPropertyKindBool: entry->SetValue(value.AsBool()); break;
        case KuPropertyKindGuid: entry->SetText(GuidToString(value.AsGuid()).c_str()); break;
        case KuPropertyKindUIntList: hr = Items(value.AsUIntList(), document, entry.get()); break;
        case KuPropertyKindInt64List: hr = Items(value.AsInt64List(), document, entry.get()); break;
        case KuPropertyKindUInt64List: hr = Items(value.AsUInt64List(), document, entry.get()); break;
        case KuPropertyKindStringList: hr = Items(value.AsStringList(), document, entry.get()); break;
        case KuPropertyKindPropertyMapList:
            hr = WritePropertyMapListToXMLElement(value.AsPropertyMapList(), document, entry.get());
            break;
        case KuPropertyKindPropertyMap:
            hr = WritePropertyMapToXMLElement(value.AsPropertyMap(), document, entry.get());
            break;
        default: break;
        }
        if (hr < 0)
            return hr;
    }
    return hr;
}

void ReadPropertyMapFromXMLElement(KuPropertyMap& map, KuXMLElement* element)
{
    KuXmlRef<KuXMLNodeList> list;
    if (element->SelectNodes(u"*", list.out()) != KU_S_OK)
        return;
    for (int32_t i = 0; i < list->GetLength(); ++i) {
        KuXmlRef<KuXMLElement> entry;
        if (list->GetItem(i, entry.out()) != KU_S_OK)
            continue;
        _KuString key, type;
        entry->GetName(key);
        entry->GetAttribute(kType, type);
        KuXMLElement* e = entry.get();
        switch (PropertyValueKindFromName(type)) {
        case KuPropertyKindInt: map.SetInt(key, Typed<int>(e)); break;
        case KuPropertyKindUInt: map.SetUInt(key, Typed<unsigned int>(e)); break;
        case KuPropertyKindLong: map.SetLong(key, Typed<KuLong>(e)); break;
        case KuPropertyKindULong: map.SetULong(key, Typed<KuULong>(e)); break;
        case KuPropertyKindInt64: map.SetInt64(key, Typed<int64_t>(e)); break;
        case KuPropertyKindUInt64: map.SetUInt64(key, Typed<uint64_t>(e)); break;
        case KuPropertyKindDouble: map.SetDouble(key, Typed<double>(e)); break;
        case KuPropertyKindFloat: map.SetFloat(key, Typed<float>(e)); break;
        case KuPropertyKindBool: map.SetBool(key, Typed<bool>(e)); break;
        case KuPropertyKindString: {
            _KuString text;
            e->GetText(text);
            map.SetString(key, text);
            break;
        }
        case KuPropertyKindGuid: {
            _KuString text;
            e->GetText(text);
            GUID guid{};
            StringToGuid(text, guid);
            map.SetGuid(key, guid);
            break;
        }
        case KuPropertyKindUIntList: map.AddUIntList(key, ReadItems<unsigned int>(e)); break;
        case KuPropertyKindInt64List: map.AddInt64List(key, ReadItems<int64_t>(e)); break;
        case KuPropertyKindUInt64List: map.AddUInt64List(key, ReadItems<uint64_t>(e)); break;
        case KuPropertyKindStringList: map.AddStringList(key, ReadItems<_KuString>(e)); break;
        case KuPropertyKindPropertyMapList: {
            std::vector<KuPropertyMap> maps;
            ReadPropertyMapListFromXMLElement(e, maps);
            map.AddPropertyMapList(key, std::move(maps));
            break;
        }
        case KuPropertyKindPropertyMap: {
            if (map.count(key))
                break;
            KuPropertyMap nested;
            ReadPropertyMapFromXMLElement(nested, e);
            map.SetMap(key, std::move(nested));
            break;
        }
        default: break; // no kind, or an unknown one
        }
    }
}

HRESULT WritePropertyMapListToXMLElement(const std::vector<KuPropertyMap>& maps, KuXMLDocument* document,
                                         KuXMLElement* element)
{
    element->SetAttribute(kType, u"propertymap_list");
    HRESULT hr = KU_S_OK;
    for (const KuPropertyMap& map : maps) {
        auto item = Child(document, element, kItem, hr);
        if (!item)
            return hr;
        hr = WritePropertyMapToXMLElement(map, document, item.get());
        if (hr < 0)
            return hr;
    }
    return hr;
}

void ReadPropertyMapListFromXMLElement(KuXMLElement* element, std::vector<KuPropertyMap>& maps)
{
    for (auto& item : ItemsOf(element)) {
        maps.emplace_back();
        ReadPropertyMapFromXMLElement(maps.back(), item.get());
    }
}

HRESULT WritePropertyMapListDocument(const std::vector<KuPropertyMap>& maps, std::ostream& out)
{
    KuXmlRef<KuXMLDocument> document;
    HRESULT hr = KuXMLDocument::CreateNew(u"File", document.out());
    if (hr != KU_S_OK)
        return hr;
    KuXmlRef<KuXMLElement> root(document->GetDocumentElement());
    hr = WritePropertyMapListToXMLElement(maps, document.get(), root.get());
    if (hr < 0)
        return hr;
    TempFile file;
    if (file.path.empty())
        return KU_E_FAIL;
    hr = document->Save(FromUtf8(file.path).c_str());
    if (hr != KU_S_OK)
        return hr;
    std::string text;
    hr = ReadTextFile(file.path, text);
    if (hr != KU_S_OK)
        return hr;
    out << text;
    return out ? KU_S_OK : KU_E_FAIL;
}

HRESULT ReadPropertyMapListDocument(const std::string& text, std::vector<KuPropertyMap>& maps)
{
    TempFile file;
    if (file.path.empty() || WriteTextFile(FromUtf8(file.path), text) != KU_S_OK)
        return KU_E_FAIL;
    KuXmlRef<KuXMLDocument> document;
    const HRESULT hr = KuXMLDocument::Open(FromUtf8(file.path).c_str(), document.out());
    if (hr != KU_S_OK)
        return hr;
    KuXmlRef<KuXMLElement> root;
    if (document->SelectSingleNode(u"File", root.out()) != KU_S_OK)
        return KU_S_FALSE;
    ReadPropertyMapListFromXMLElement(root.get(), maps);
    return KU_S_OK;
}
