#include "params/ParamBuilder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <string>

#include <boost/lexical_cast.hpp>

#include "core/KuProperty.h"
#include "core/Utf8Text.h"

namespace param_builder {

namespace {

// A whole decimal number: an optional sign, then digits only.
bool parseWhole(const _KuString& text, long long low, long long high, long long& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        const unsigned digit = unsigned(text[i] - u'0');
        if (magnitude > (ULLONG_MAX - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    if (negative ? magnitude > static_cast<unsigned long long>(-(low + 1)) + 1 : magnitude > static_cast<unsigned long long>(high))
        return false;
    value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

void writeWide(std::wostream& out, const _KuString& text)
{
    for (char16_t c : text)
        out.put(static_cast<wchar_t>(c));
}

} // namespace

_KuString trim_text(const _KuString& text)
{
    const std::locale locale;
    auto space = [&](char16_t c) { return std::isspace(static_cast<wchar_t>(c), locale); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return _KuString(text.substr(begin, end - begin));
}

// ---- base_param ----

base_param::base_param(std::shared_ptr<IParameterList> list, const _KuString& name, int32_t typeId) : m_list(std::move(list))
{
    m_handle = m_list->FindParameter(name);
    if (!m_handle && m_list->AddParameter(typeId, name, &m_handle) == KU_E_NAME_EXISTS)
        m_handle = m_list->FindParameter(name); // another thread added it in between
    m_list->SetStringAttribute(m_handle, kAttrLabel, name, 0);
}

_KuString base_param::string_attribute(int32_t id) const
{
    _KuString value;
    m_list->GetStringAttribute(m_handle, id, value, 0);
    return value;
}

int32_t base_param::int_attribute(int32_t id) const
{
    int32_t value = 0;
    m_list->GetIntAttribute(m_handle, id, value, 0);
    return value;
}

_KuString base_param::format() const
{
    _KuString value;
    m_list->GetCustomStringProperty(m_handle, u"format", value);
    return value;
}

int32_t base_param::index() const
{
    int32_t value = 0;
    m_list->GetCustomInt32Property(m_handle, u"index", value);
    return value;
}

int32_t base_param::timecode_format() const
{
    int32_t value = -1;
    m_list->GetCustomInt32Property(m_handle, u"timecodeFormat", value);
    return value;
}

void base_param::add(base_param& child)
{
    child.set_parent(*this);
}

int base_param::child_count() const
{
    const _KuString own = name();
    int count = 0;
    const uint32_t n = m_list->GetParameterCount();
    for (uint32_t i = 0; i < n; ++i) {
        _KuString parent;
        m_list->GetStringAttribute(m_list->GetParameter(int32_t(i)), kAttrParent, parent, 0);
        count += parent == own;
    }
    return count;
}

void base_param::dumpLine(int indent, std::wostream& out, const _KuString& text) const
{
    out << std::wstring(std::size_t(indent > 0 ? indent : 0), L' ');
    writeWide(out, text);
    if (!out) {
        out.clear();
        out << L"???";
    }
}

void base_param::dump(int indent, std::wostream* out) const
{
    if (!out)
        return;
    _KuString line = label();
    const _KuString value = value_text();
    if (!value.empty())
        line += u" : " + value;
    dumpLine(indent, *out, line);
    *out << std::endl;
    for (int32_t k = 0; k < keyframe_count(); ++k) {
        const int64_t t = keyframe_time(k);
        *out << std::wstring(std::size_t(indent + 2), L' ') << L"{" << t << L", ";
        writeWide(*out, value_text_at(t));
        if (!*out) {
            out->clear();
            *out << L"???";
        }
        *out << L"},\n";
    }
    for (const auto& child : m_children)
        child->dump(indent + 2, out);
}

void base_param::attach_child(const std::shared_ptr<base_param>& child)
{
    child->m_parent = this;
    m_children.push_back(child);
    if (!m_firstChild) {
        m_firstChild = child.get();
        return;
    }
    base_param* last = m_firstChild;
    while (last->m_nextSibling)
        last = last->m_nextSibling;
    last->m_nextSibling = child.get();
}

void base_param::attach_children(const std::vector<std::shared_ptr<base_param>>& children)
{
    for (const auto& child : children)
        attach_child(child);
}

// ---- page_param ----

void page_param::add(base_param& child)
{
    base_param::add(child);
    set_string_attribute(kAttrPageChild, child.name(), uint32_t(attribute_size(kAttrPageChild)));
}

// ---- int_param ----

int32_t int_param::value() const
{
    int32_t v = 0;
    m_list->GetIntValue(m_handle, v);
    return v;
}

int32_t int_param::value_at(int64_t time) const
{
    int32_t v = 0;
    m_list->GetIntValueAt(m_handle, time, v);
    return v;
}

void int_param::set_minimum(int32_t v)
{
    set_int_attribute(kAttrRangeLow, v, 0);
    set_int_attribute(kAttrDisplayRangeLow, v, 0);
}

void int_param::set_maximum(int32_t v)
{
    set_int_attribute(kAttrRangeHigh, v, 0);
    set_int_attribute(kAttrDisplayRangeHigh, v, 0);
}

void int_param::set_text(const _KuString& text)
{
    long long v = 0;
    if (parseWhole(text, INT32_MIN, INT32_MAX, v))
        set_value(static_cast<int32_t>(v));
}

_KuString int_param::value_text() const { return PropertyValueText(value()); }
_KuString int_param::value_text_at(int64_t time) const { return PropertyValueText(value_at(time)); }

// ---- int64_param ----

int64_t int64_param::value() const
{
    int64_t v = 0;
    m_list->GetInt64Value(m_handle, v);
    return v;
}

int64_t int64_param::value_at(int64_t time) const
{
    int64_t v = 0;
    m_list->GetInt64ValueAt(m_handle, time, v);
    return v;
}

int64_t int64_param::default_value() const
{
    int64_t v = 0;
    get_int64_attribute(kAttrDefault, v, 0);
    return v;
}

int64_t int64_param::minimum() const
{
    int64_t v = 0;
    get_int64_attribute(kAttrRangeLow, v, 0);
    return v;
}

int64_t int64_param::maximum() const
{
    int64_t v = 0;
    get_int64_attribute(kAttrRangeHigh, v, 0);
    return v;
}

void int64_param::set_minimum(int64_t v)
{
    set_int64_attribute(kAttrRangeLow, v, 0);
    set_int64_attribute(kAttrDisplayRangeLow, v, 0);
}

void int64_param::set_maximum(int64_t v)
{
    set_int64_attribute(kAttrRangeHigh, v, 0);
    set_int64_attribute(kAttrDisplayRangeHigh, v, 0);
}

void int64_param::set_text(const _KuString& text)
{
    long long v = 0;
    if (parseWhole(text, LLONG_MIN, LLONG_MAX, v))
        set_value(static_cast<int64_t>(v));
}

_KuString int64_param::value_text() const { return PropertyValueText(value()); }
_KuString int64_param::value_text_at(int64_t time) const { return PropertyValueText(value_at(time)); }

// ---- double_param ----

double_param::double_param(std::shared_ptr<IParameterList> list, const _KuString& name)
    : base_param(std::move(list), name, kParameterTypeDouble)
{
    set_value(0.0);
}

double double_param::value() const
{
    double v = 0;
    m_list->GetDoubleValue(m_handle, v);
    return v;
}

double double_param::value_at(int64_t time) const
{
    double v = 0;
    m_list->GetDoubleValueAt(m_handle, time, v);
    return v;
}

double double_param::default_value() const
{
    double v = 0;
    get_double_attribute(kAttrDefault, v, 0);
    return v;
}

double double_param::minimum() const
{
    double v = 0;
    get_double_attribute(kAttrRangeLow, v, 0);
    return v;
}

double double_param::maximum() const
{
    double v = 0;
    get_double_attribute(kAttrRangeHigh, v, 0);
    return v;
}

void double_param::set_minimum(double v)
{
    set_double_attribute(kAttrRangeLow, v, 0);
    set_double_attribute(kAttrDisplayRangeLow, v, 0);
}

void double_param::set_maximum(double v)
{
    set_double_attribute(kAttrRangeHigh, v, 0);
    set_double_attribute(kAttrDisplayRangeHigh, v, 0);
}

void double_param::set_text(const _KuString& text)
{
    // As stod reads: leading white space, then the longest number.
    const std::string narrow = ToUtf8(text);
    const char* begin = narrow.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE)
        return;
    set_value(v);
}

_KuString double_param::value_text() const { return PropertyValueText(value()); }
_KuString double_param::value_text_at(int64_t time) const { return PropertyValueText(value_at(time)); }

// ---- string_param ----

_KuString string_param::value() const
{
    _KuString v;
    m_list->GetStringValue(m_handle, v);
    return v;
}

_KuString string_param::value_at(int64_t time) const
{
    _KuString v;
    m_list->GetStringValueAt(m_handle, time, v);
    return v;
}

void string_param::copy_from(const base_param& other)
{
    _KuString text = other.value_text();
    const _KuString pattern = format();
    if (!pattern.empty()) {
        _KuString formatted;
        formatted.Format(pattern.c_str(), text.c_str());
        text = formatted;
    }
    m_list->SetStringValue(m_handle, trim_text(text));
    for (int32_t k = 0; k < other.keyframe_count(); ++k) {
        const int64_t t = other.keyframe_time(k);
        m_list->SetStringValueAt(m_handle, t, trim_text(other.value_text_at(t)));
    }
}

// ---- bool_param ----

bool bool_param::value() const
{
    int32_t v = 0;
    m_list->GetIntValue(m_handle, v);
    return v != 0;
}

bool bool_param::value_at(int64_t time) const
{
    int32_t v = 0;
    m_list->GetIntValueAt(m_handle, time, v);
    return v != 0;
}

void bool_param::set_text(const _KuString& text)
{
    const std::locale locale;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<wchar_t>(text[i]), locale))
        ++i;
    const _KuString rest = text.substr(i);
    if (rest.compare(0, 4, u"true") == 0)
        set_value(true);
    else if (rest.compare(0, 5, u"false") == 0)
        set_value(false);
}

// ---- choice_param ----

void choice_param::add_choice(const _KuString& label)
{
    const int32_t n = attribute_size(kAttrChoiceLabel);
    set_string_attribute(kAttrChoiceLabel, label, uint32_t(n == 0 ? 0 : n + 1));
}

void choice_param::add_choice(const _KuString& label, int32_t value)
{
    const int32_t n = attribute_size(kAttrChoiceLabel);
    set_string_attribute(kAttrChoiceLabel, label, uint32_t(n));
    set_int_attribute(kAttrChoiceValue, value, uint32_t(n));
}

void choice_param::add_choices(const std::vector<_KuString>& labels)
{
    for (const _KuString& label : labels)
        add_choice(label);
}

void choice_param::set_text(const _KuString& text)
{
    long long v = 0;
    if (!parseWhole(text, INT32_MIN, INT32_MAX, v))
        throw boost::bad_lexical_cast();
    set_value(static_cast<int32_t>(v));
}

_KuString choice_param::value_text() const
{
    int32_t index = 0;
    m_list->GetIntValue(m_handle, index);
    return PropertyValueText(index);
}

void choice_param::dump(int indent, std::wostream* out) const
{
    if (!out)
        return;
    *out << std::wstring(std::size_t(indent > 0 ? indent : 0), L' ');
    writeWide(*out, label());
    *out << L" : ";
    for (uint32_t i = 0;; ++i) {
        _KuString choice;
        get_string_attribute(kAttrChoiceLabel, choice, i);
        if (choice.empty())
            break;
        writeWide(*out, choice);
        *out << L", ";
    }
    int32_t index = 0;
    m_list->GetIntValue(m_handle, index);
    _KuString current;
    get_string_attribute(kAttrChoiceLabel, current, uint32_t(index));
    *out << L"[";
    writeWide(*out, current);
    *out << L"]\n";
}

// ---- trees ----

std::shared_ptr<base_param> make_builder(const std::shared_ptr<IParameterList>& list, ParameterHandle handle)
{
    int32_t type = 0;
    list->GetIntAttribute(handle, kAttrType, type, 0);
    switch (type) {
    case kParameterTypeBoolean: return std::make_shared<bool_param>(handle, list);
    case kParameterTypeChoice: return std::make_shared<choice_param>(handle, list);
    case kParameterTypeDouble: return std::make_shared<double_param>(handle, list);
    case kParameterTypeGroup: return std::make_shared<group_param>(handle, list);
    case kParameterTypeInt: return std::make_shared<int_param>(handle, list);
    case kParameterTypePage: return std::make_shared<page_param>(handle, list);
    case kParameterTypeString: return std::make_shared<string_param>(handle, list);
    case kParameterTypeInt64: return std::make_shared<int64_param>(handle, list);
    default: return nullptr;
    }
}

std::shared_ptr<base_param> root_builder(const std::shared_ptr<IParameterList>& list, int32_t index)
{
    ParameterHandle h = list->GetParameter(index);
    _KuString parent;
    list->GetStringAttribute(h, kAttrParent, parent, 0);
    return parent.empty() ? make_builder(list, h) : nullptr;
}

std::shared_ptr<base_param> child_builder(const std::shared_ptr<IParameterList>& list, int32_t index, const _KuString& parentName)
{
    ParameterHandle h = list->GetParameter(index);
    _KuString parent;
    list->GetStringAttribute(h, kAttrParent, parent, 0);
    return parent == parentName ? make_builder(list, h) : nullptr;
}

void attach_builder_children(const std::shared_ptr<IParameterList>& list, base_param& builder)
{
    std::vector<std::shared_ptr<base_param>> children;
    const _KuString name = builder.name();
    const uint32_t n = list->GetParameterCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (auto child = child_builder(list, int32_t(i), name))
            children.push_back(child);
    }
    builder.attach_children(children);
    for (const auto& child : children)
        attach_builder_children(list, *child);
}

std::vector<std::shared_ptr<base_param>> build_builder_tree(const std::shared_ptr<IParameterList>& list)
{
    std::vector<std::shared_ptr<base_param>> roots;
    if (!list)
        return roots;
    const uint32_t n = list->GetParameterCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (auto root = root_builder(list, int32_t(i)))
            roots.push_back(root);
    }
    for (const auto& root : roots)
        attach_builder_children(list, *root);
    return roots;
}

void sort_by_index(const std::shared_ptr<IParameterList>& list)
{
    IParameterList* raw = list.get();
    list->SortParameters([raw](ParameterHandle a, ParameterHandle b) {
        int32_t ia = 0, ib = 0;
        raw->GetCustomInt32Property(a, u"index", ia);
        raw->GetCustomInt32Property(b, u"index", ib);
        return ia < ib;
    });
}

} // namespace param_builder
