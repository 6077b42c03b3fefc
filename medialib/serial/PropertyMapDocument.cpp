#include "serial/PropertyMapDocument.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale.h>
#include <sstream>

#include "core/GuidText.h"
#include "core/Utf8Text.h"
#include "serial/ValueSerialisation.h"

namespace {

// Element names by value kind (0: no form).
const char* const kKindNames[] = {
    nullptr,   "int",      "uint",      "long",       "ulong",           "int64",      "uint64",
    "string",  "double",   "float",     "bool",       "guid",            "uintlist",   "int64list",
    "uint64list", "stringlist", "propertymaplist", "propertymap",
};

// Three-digit exponents ("e-005"), as the documents have always held them.
std::string General(double value, int precision)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    std::string s = text;
    const size_t e = s.find('e');
    if (e == std::string::npos || e + 2 > s.size())
        return s;
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3)
        digits.insert(digits.begin(), '0');
    return s.substr(0, e + 2) + digits;
}

void Indent(std::ostream& out, int n)
{
    for (int i = 0; i < n; ++i)
        out.put(' ');
}

template <typename T>
std::string Decimal(T value)
{
    return std::to_string(value);
}

std::string Scalar(const KuProperty& value, KuPropertyValueKind kind)
{
    switch (kind) {
    case KuPropertyKindInt:
        return Decimal(value.AsInt());
    case KuPropertyKindUInt:
        return Decimal(value.AsUInt());
    case KuPropertyKindLong:
        return Decimal(int32_t(value.AsLong()));
    case KuPropertyKindULong:
        return Decimal(uint32_t(value.AsULong()));
    case KuPropertyKindInt64:
        return Decimal(value.AsInt64());
    case KuPropertyKindUInt64:
        return Decimal(value.AsUInt64());
    case KuPropertyKindString:
        return EscapeXmlText(value.AsString());
    case KuPropertyKindDouble:
        return FormatDocumentDouble(value.AsDouble());
    case KuPropertyKindFloat:
        return FormatDocumentFloat(value.AsFloat());
    case KuPropertyKindBool:
        return value.AsBool() ? "1" : "0";
    case KuPropertyKindGuid:
        return EscapeXmlText(GuidToString(value.AsGuid()));
    default:
        return std::string();
    }
}

template <typename T, typename F>
void ListItems(std::ostream& out, const std::vector<T>& items, const char* item, int indent, F text)
{
    for (const T& v : items) {
        Indent(out, indent + 2);
        out << '<' << item << '>' << text(v) << "</" << item << ">\n";
    }
}

} // namespace

std::string FormatDocumentDouble(double value)
{
    return General(value, 17);
}

std::string FormatDocumentFloat(float value)
{
    return General(double(value), 8);
}

std::string EscapeXmlText(const _KuString& text)
{
    const std::string bytes = ToUtf8(_KuString(text.c_str()));
    if (bytes.find_first_of("&<>'\"") == std::string::npos)
        return bytes;
    std::string out;
    out.reserve(bytes.size() + 16);
    for (char c : bytes) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void WritePropertyMapEntries(std::ostream& out, const KuPropertyMap& map, int indent)
{
    for (const auto& [key, value] : map) {
        Indent(out, indent);
        const KuPropertyValueKind kind = PropertyValueKindOf(value.type());
        const std::string name = EscapeXmlText(key);
        if (kind >= KuPropertyKindInt && kind <= KuPropertyKindGuid) {
            const char* element = kKindNames[kind];
            out << '<' << element << " name=\"" << name << "\">" << Scalar(value, kind) << "</" << element << '>';
        } else if (kind >= KuPropertyKindUIntList && kind <= KuPropertyKindStringList) {
            const char* element = kKindNames[kind];
            out << '<' << element << " name=\"" << name << "\">\n";
            switch (kind) {
            case KuPropertyKindUIntList:
                ListItems(out, value.AsUIntList(), "uint", indent, [](uint32_t v) { return Decimal(v); });
                break;
            case KuPropertyKindInt64List:
                ListItems(out, value.AsInt64List(), "int64", indent, [](int64_t v) { return Decimal(v); });
                break;
            case KuPropertyKindUInt64List:
                ListItems(out, value.AsUInt64List(), "uint64", indent, [](uint64_t v) { return Decimal(v); });
                break;
            default:
                ListItems(out, value.AsStringList(), "string", indent,
                          [](const _KuString& v) { return EscapeXmlText(v); });
            }
            Indent(out, indent);
            out << "</" << element << '>';
        } else if (kind == KuPropertyKindPropertyMap || value.type() == typeid(double2)) {
            // A double2 has no element of its own: it travels as {x, y}.
            KuPropertyMap point;
            if (kind != KuPropertyKindPropertyMap)
                SerializeDouble2(value.AsDouble2(), point);
            out << "<propertymap name=\"" << name << "\">\n";
            WritePropertyMapEntries(out, kind == KuPropertyKindPropertyMap ? value.AsPropertyMap() : point, indent + 2);
            Indent(out, indent);
            out << "</propertymap>";
        } else if (kind == KuPropertyKindPropertyMapList) {
            out << "<propertymaplist name=\"" << name << "\">\n";
            for (const KuPropertyMap& nested : value.AsPropertyMapList()) {
                Indent(out, indent);
                out << "  <propertymap>\n";
                WritePropertyMapEntries(out, nested, indent + 4);
                Indent(out, indent);
                out << "  </propertymap>\n";
            }
            Indent(out, indent);
            out << "</propertymaplist>";
        }
        out << '\n';
    }
}

void WritePropertyMapDocument(std::ostream& out, const std::vector<KuPropertyMap>& maps)
{
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<file>\n";
    for (const KuPropertyMap& map : maps) {
        out << "  <item>\n";
        WritePropertyMapEntries(out, map, 4);
        out << "  </item>\n";
    }
    out << "</file>\n";
    out.flush();
}

// ---- reading

namespace {

bool Blank(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

class Tokenizer
{
public:
    explicit Tokenizer(const std::string& text) : m_text(text) {}

    // Reads content into node until the end or a closing tag. False when
    // the nesting passes the cap.
    bool Children(DataNode& node, int depth)
    {
        if (depth > kMaxDocumentDepth)
            return false;
        while (m_p < m_text.size()) {
            const size_t s = m_p;
            while (m_p < m_text.size() && m_text[m_p] != '<')
                ++m_p;
            if (m_p > s)
                node.AddChild("text", m_text.substr(s, m_p - s));
            if (m_p >= m_text.size())
                return true;
            ++m_p;
            bool closing = false, declaration = false;
            if (At() == '/') {
                closing = true;
                ++m_p;
            } else if (At() == '?') {
                declaration = true;
                ++m_p;
            }
            std::string name = Token();
            if (closing) {
                ++m_p;
                return true;
            }
            if (declaration)
                name = "decl_" + name;
            const std::shared_ptr<DataNode> child = node.AddChild(name);
            while (m_p < m_text.size() && At() != '>' && At() != '?') {
                while (m_p < m_text.size() && Blank(At()))
                    ++m_p;
                if (m_p >= m_text.size() || At() == '>' || At() == '?')
                    break;
                const std::string attribute = Token();
                if (At() == '=') {
                    ++m_p;
                    child->AddChild(attribute, At() == '"' ? Quoted() : Token());
                }
            }
            if (At() == '?') {
                m_p += 2;
            } else {
                ++m_p;
                if (!Children(*child, depth + 1))
                    return false;
            }
        }
        return true;
    }

private:
    unsigned char At() const { return m_p < m_text.size() ? static_cast<unsigned char>(m_text[m_p]) : 0; }

    std::string Token()
    {
        const size_t s = m_p;
        while (m_p < m_text.size() && !Blank(At()) && At() != '=' && At() != '>')
            ++m_p;
        return m_text.substr(s, m_p - s);
    }

    std::string Quoted()
    {
        ++m_p;
        const size_t s = m_p;
        while (m_p < m_text.size() && At() != '"')
            ++m_p;
        std::string value = m_text.substr(s, m_p - s);
        ++m_p;
        return value;
    }

    const std::string& m_text;
    size_t m_p = 0;
};

// Integer syntax: blanks, a sign, digits; saturating at the type's limits;
// unsigned types negate modulo 2^N.
template <typename T>
T ReadInteger(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && Blank(static_cast<unsigned char>(text[p])))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    using U = std::make_unsigned_t<T>;
    constexpr U limit = std::is_signed<T>::value ? U(std::numeric_limits<T>::max()) + 1 : std::numeric_limits<U>::max();
    U magnitude = 0;
    bool overflow = false;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        const unsigned digit = unsigned(text[p] - '0');
        if (magnitude > (limit - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if constexpr (std::is_signed<T>::value) {
        if (negative)
            return overflow || magnitude == limit ? std::numeric_limits<T>::min()
                                                  : T(-static_cast<int64_t>(magnitude));
        return overflow || magnitude > U(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                         : T(magnitude);
    } else {
        if (overflow)
            return std::numeric_limits<T>::max();
        return negative ? T(U(0) - magnitude) : T(magnitude);
    }
}

// Floating syntax: blanks, sign, digits, "." and fraction, exponent; no
// words and no hexadecimal; "." whatever the locale.
double ReadFloating(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && Blank(static_cast<unsigned char>(text[p])))
        ++p;
    const size_t start = p;
    auto digits = [&] {
        const size_t s = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9')
            ++p;
        return p > s;
    };
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    bool any = digits();
    if (p < text.size() && text[p] == '.') {
        ++p;
        any = digits() || any;
    }
    if (!any)
        return 0;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        const size_t mark = p++;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            ++p;
        if (!digits())
            p = mark;
    }
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string number = text.substr(start, p - start);
    return strtod_l(number.c_str(), nullptr, classic);
}

template <typename T, typename F>
std::vector<T> ListOf(const DataNode& node, const char* item, F read)
{
    std::vector<T> values;
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        const auto child = node.ChildAt(i);
        if (child->Name() == item)
            values.push_back(read(child->ChildText("text")));
    }
    return values;
}

} // namespace

_KuString UnescapeXmlText(const std::string& bytes)
{
    _KuString wide = FromUtf8(bytes);
    const size_t nul = wide.find(u'\0');
    if (nul != _KuString::npos)
        wide.resize(nul);
    if (wide.find(u'&') == _KuString::npos)
        return wide;
    static const struct {
        const char16_t* entity;
        char16_t c;
    } entities[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}};
    _KuString out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size();) {
        bool matched = false;
        if (wide[i] == u'&')
            for (const auto& e : entities) {
                const size_t n = std::char_traits<char16_t>::length(e.entity);
                if (wide.compare(i, n, e.entity) == 0) {
                    out += e.c;
                    i += n;
                    matched = true;
                    break;
                }
            }
        if (!matched)
            out += wide[i++];
    }
    return out;
}

std::shared_ptr<DataNode> ParseDataNodeTree(const std::string& text)
{
    auto root = DataNode::Make(std::string());
    Tokenizer tokenizer(text);
    // A closing tag at the top ends the parse; the rest is not read.
    if (!tokenizer.Children(*root, 0))
        return nullptr;
    return root;
}

void ReadPropertyMapEntries(KuPropertyMap& map, const DataNode& node)
{
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        const DataNode& child = *node.ChildAt(i);
        const std::string& name = child.Name();
        if (name == "text")
            continue;
        const _KuString key = UnescapeXmlText(child.ChildText("name"));
        const std::string& text = child.ChildText("text");
        if (name == "int") {
            map.SetInt(key, ReadInteger<int32_t>(text));
        } else if (name == "uint") {
            map.SetUInt(key, ReadInteger<uint32_t>(text));
        } else if (name == "long") {
            map.SetLong(key, KuLong(ReadInteger<int32_t>(text)));
        } else if (name == "ulong") {
            map.SetULong(key, KuULong(ReadInteger<uint32_t>(text)));
        } else if (name == "int64") {
            map.SetInt64(key, ReadInteger<int64_t>(text));
        } else if (name == "uint64") {
            map.SetUInt64(key, ReadInteger<uint64_t>(text));
        } else if (name == "string") {
            map.SetString(key, UnescapeXmlText(text));
        } else if (name == "double") {
            map.SetDouble(key, ReadFloating(text));
        } else if (name == "float") {
            map.SetFloat(key, float(ReadFloating(text)));
        } else if (name == "bool") {
            map.SetBool(key, ReadInteger<int32_t>(text) != 0);
        } else if (name == "guid") {
            GUID guid{};
            StringToGuid(UnescapeXmlText(text), guid);
            map.SetGuid(key, guid);
        } else if (name == "uintlist") {
            map.AddUIntList(key, ListOf<uint32_t>(child, "uint", ReadInteger<uint32_t>));
        } else if (name == "int64list") {
            map.AddInt64List(key, ListOf<int64_t>(child, "int64", ReadInteger<int64_t>));
        } else if (name == "uint64list") {
            map.AddUInt64List(key, ListOf<uint64_t>(child, "uint64", ReadInteger<uint64_t>));
        } else if (name == "stringlist") {
            map.AddStringList(key, ListOf<_KuString>(child, "string", UnescapeXmlText));
        } else if (name == "propertymaplist") {
            std::vector<KuPropertyMap> list;
            for (size_t j = 0; j < child.ChildCount(); ++j) {
                const auto item = child.ChildAt(j);
                if (item->Name() != "propertymap")
                    continue;
                list.emplace_back();
                ReadPropertyMapEntries(list.back(), *item);
            }
            map.AddPropertyMapList(key, std::move(list));
        } else if (name == "propertymap") {
            if (map.count(key))
                continue;
            KuPropertyMap nested;
            ReadPropertyMapEntries(nested, child);
            map.SetMap(key, std::move(nested));
        }
    }
}

HRESULT ReadPropertyMapDocument(const std::string& text, std::vector<KuPropertyMap>& maps)
{
    maps.clear();
    const std::shared_ptr<DataNode> root = ParseDataNodeTree(text);
    if (!root)
        return KU_E_FAIL;
    const std::shared_ptr<DataNode> file = root->FindChild("file", 0);
    if (!file)
        return KU_S_OK;
    for (size_t i = 0; i < file->ChildCount(); ++i) {
        const auto item = file->ChildAt(i);
        if (item->Name() != "item")
            continue;
        maps.emplace_back();
        ReadPropertyMapEntries(maps.back(), *item);
    }
    return KU_S_OK;
}

std::vector<KuPropertyMap> ReadPropertyMapDocument(const std::string& text)
{
    std::vector<KuPropertyMap> maps;
    ReadPropertyMapDocument(text, maps);
    return maps;
}

HRESULT ReadTextFile(const std::string& path, std::string& text, uint64_t maxBytes)
{
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return KU_E_FAIL;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > maxBytes)
        return KU_E_FAIL;
    in.seekg(0);
    std::string bytes(size_t(size), '\0');
    if (!in.read(&bytes[0], size))
        return KU_E_FAIL;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return KU_S_OK;
}
