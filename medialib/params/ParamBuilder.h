// Builders that describe settings in a parameter list: each names one
// parameter of one list, creates it when missing and forwards settings,
// values and attributes to the list. A builder owns nothing of its
// parameter. build_builder_tree reads a list back as a tree of builders by
// the parameters' parent attribute.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "params/IParameterList.h"

namespace param_builder {

// The text without leading and trailing white space (by the global locale).
_KuString trim_text(const _KuString& text);

class base_param
{
public:
    // Binds to the parameter of that name, adding one of typeId when
    // missing; the label becomes the name.
    base_param(std::shared_ptr<IParameterList> list, const _KuString& name, int32_t typeId);
    base_param(ParameterHandle handle, std::shared_ptr<IParameterList> list) : m_list(std::move(list)), m_handle(handle) {}
    virtual ~base_param() = default;

    virtual void dump(int indent, std::wostream* out) const;
    // The child's parent attribute becomes this builder's name.
    virtual void add(base_param& child);
    // Parameters of the list whose parent is this builder's name.
    virtual int child_count() const;
    virtual void set_text(const _KuString& text) = 0;
    virtual _KuString value_text() const = 0;
    virtual void copy_from(const base_param& other) = 0;
    virtual _KuString value_text_at(int64_t) const { return u"Unimplemented"; }

    _KuString name() const { return string_attribute(kAttrName); }
    _KuString label() const { return string_attribute(kAttrLabel); }
    void set_label(const _KuString& v) { set_string_attribute(kAttrLabel, v, 0); }
    _KuString description() const { return string_attribute(kAttrDescription); }
    void set_description(const _KuString& v) { set_string_attribute(kAttrDescription, v, 0); }
    _KuString hint() const { return string_attribute(kAttrHint); }
    void set_hint(const _KuString& v) { set_string_attribute(kAttrHint, v, 0); }
    void set_parent(const base_param& parent) { set_string_attribute(kAttrParent, parent.name(), 0); }
    _KuString localization_id() const { return string_attribute(kAttrLocalizationId); }
    void set_localization_id(const _KuString& v) { set_string_attribute(kAttrLocalizationId, v, 0); }
    bool flag6() const { return int_attribute(kAttrFlag0) != 0; }
    void set_flag6(bool v) { set_int_attribute(kAttrFlag0, v ? 1 : 0, 0); }
    bool flag7() const { return int_attribute(kAttrFlag1) != 0; }
    void set_flag7(bool v) { set_int_attribute(kAttrFlag1, v ? 1 : 0, 0); }
    bool flag8() const { return int_attribute(kAttrFlag2) != 0; }
    void set_flag8(bool v) { set_int_attribute(kAttrFlag2, v ? 1 : 0, 0); }
    int32_t type_id() const { return int_attribute(kAttrType); }

    HRESULT get_int_attribute(int32_t id, int32_t& v, uint32_t index) const { return m_list->GetIntAttribute(m_handle, id, v, index); }
    HRESULT get_double_attribute(int32_t id, double& v, uint32_t index) const { return m_list->GetDoubleAttribute(m_handle, id, v, index); }
    HRESULT get_int64_attribute(int32_t id, int64_t& v, uint32_t index) const { return m_list->GetInt64Attribute(m_handle, id, v, index); }
    HRESULT get_string_attribute(int32_t id, _KuString& v, uint32_t index) const { return m_list->GetStringAttribute(m_handle, id, v, index); }
    HRESULT set_int_attribute(int32_t id, int32_t v, uint32_t index) { return m_list->SetIntAttribute(m_handle, id, v, index); }
    HRESULT set_double_attribute(int32_t id, double v, uint32_t index) { return m_list->SetDoubleAttribute(m_handle, id, v, index); }
    HRESULT set_int64_attribute(int32_t id, int64_t v, uint32_t index) { return m_list->SetInt64Attribute(m_handle, id, v, index); }
    HRESULT set_string_attribute(int32_t id, const _KuString& v, uint32_t index) { return m_list->SetStringAttribute(m_handle, id, v, index); }
    int32_t attribute_size(int32_t id) const { return m_list->GetAttributeSize(m_handle, id); }
    int32_t keyframe_count() const { return m_list->GetKeyframeCount(m_handle); }
    int64_t keyframe_time(int32_t index) const { return m_list->GetKeyframeTime(m_handle, index); }

    _KuString format() const;
    void set_format(const _KuString& v) { m_list->SetCustomStringProperty(m_handle, u"format", v); }
    int32_t index() const;
    void set_index(int32_t v) { m_list->SetCustomInt32Property(m_handle, u"index", v); }
    int32_t timecode_format() const;
    void set_timecode_format(int32_t v) { m_list->SetCustomInt32Property(m_handle, u"timecodeFormat", v); }

    ParameterHandle handle() const { return m_handle; }
    const std::shared_ptr<IParameterList>& list() const { return m_list; }

    // The in-memory tree (build_builder_tree).
    base_param* parent() const { return m_parent; }
    base_param* first_child() const { return m_firstChild; }
    base_param* next_sibling() const { return m_nextSibling; }
    const std::vector<std::shared_ptr<base_param>>& children() const { return m_children; }
    void attach_child(const std::shared_ptr<base_param>& child);
    void attach_children(const std::vector<std::shared_ptr<base_param>>& children);

protected:
    _KuString string_attribute(int32_t id) const;
    int32_t int_attribute(int32_t id) const;
    void dumpLine(int indent, std::wostream& out, const _KuString& text) const;

    std::shared_ptr<IParameterList> m_list;
    ParameterHandle m_handle = nullptr;

private:
    base_param* m_parent = nullptr;
    base_param* m_firstChild = nullptr;
    base_param* m_nextSibling = nullptr;
    std::vector<std::shared_ptr<base_param>> m_children;
};

// Kinds without a value.
class group_param : public base_param
{
public:
    group_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypeGroup) {}
    group_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    void set_text(const _KuString&) override {}
    _KuString value_text() const override { return _KuString(); }
    void copy_from(const base_param&) override {}
    _KuString value_text_at(int64_t) const override { return _KuString(); }
};

class page_param : public base_param
{
public:
    page_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypePage) {}
    page_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    void set_text(const _KuString&) override {}
    _KuString value_text() const override { return _KuString(); }
    void copy_from(const base_param&) override {}
    _KuString value_text_at(int64_t) const override { return _KuString(); }
    // Also lists the child's name among the page's children.
    void add(base_param& child) override;
    int child_count() const override { return attribute_size(kAttrPageChild); }
};

class int_param : public base_param
{
public:
    int_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypeInt) {}
    int_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    int32_t value() const;
    void set_value(int32_t v) { m_list->SetIntValue(m_handle, v); }
    int32_t value_at(int64_t time) const;
    void set_value_at(int32_t v, int64_t time) { m_list->SetIntValueAt(m_handle, time, v); }
    int32_t default_value() const { return int_attribute(kAttrDefault); }
    void set_default_value(int32_t v) { set_int_attribute(kAttrDefault, v, 0); }
    int32_t minimum() const { return int_attribute(kAttrRangeLow); }
    int32_t maximum() const { return int_attribute(kAttrRangeHigh); }
    // Also the display minimum and maximum.
    void set_minimum(int32_t v);
    void set_maximum(int32_t v);
    // A whole decimal number only; anything else leaves the value.
    void set_text(const _KuString& text) override;
    _KuString value_text() const override;
    void copy_from(const base_param& other) override { set_text(other.value_text()); }
    _KuString value_text_at(int64_t time) const override;
};

class int64_param : public base_param
{
public:
    int64_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypeInt64) {}
    int64_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    int64_t value() const;
    void set_value(int64_t v) { m_list->SetInt64Value(m_handle, v); }
    int64_t value_at(int64_t time) const;
    void set_value_at(int64_t v, int64_t time) { m_list->SetInt64ValueAt(m_handle, time, v); }
    int64_t default_value() const;
    void set_default_value(int64_t v) { set_int64_attribute(kAttrDefault, v, 0); }
    int64_t minimum() const;
    int64_t maximum() const;
    void set_minimum(int64_t v);
    void set_maximum(int64_t v);
    // 1, 2 or 3; anything else is 0.
    void set_subtype(int32_t subtype) { set_int_attribute(kAttrSubtype, subtype >= 1 && subtype <= 3 ? subtype : 0, 0); }
    void set_text(const _KuString& text) override;
    _KuString value_text() const override;
    void copy_from(const base_param& other) override { set_text(other.value_text()); }
    _KuString value_text_at(int64_t time) const override;
};

class double_param : public base_param
{
public:
    // Binding by name also resets the value to 0.0.
    double_param(std::shared_ptr<IParameterList> list, const _KuString& name);
    double_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    double value() const;
    void set_value(double v) { m_list->SetDoubleValue(m_handle, v); }
    double value_at(int64_t time) const;
    void set_value_at(double v, int64_t time) { m_list->SetDoubleValueAt(m_handle, time, v); }
    double default_value() const;
    void set_default_value(double v) { set_double_attribute(kAttrDefault, v, 0); }
    double minimum() const;
    double maximum() const;
    void set_minimum(double v);
    void set_maximum(double v);
    // The number at the start of the text; no number leaves the value.
    void set_text(const _KuString& text) override;
    _KuString value_text() const override;
    void copy_from(const base_param& other) override { set_text(other.value_text()); }
    _KuString value_text_at(int64_t time) const override;
};

class string_param : public base_param
{
public:
    string_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypeString) {}
    string_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    _KuString value() const;
    // Trimmed; set_value_ref stores the text as it is.
    void set_value(const _KuString& v) { m_list->SetStringValue(m_handle, trim_text(v)); }
    void set_value_ref(const _KuString& v) { m_list->SetStringValue(m_handle, v); }
    _KuString value_at(int64_t time) const;
    void set_value_at(const _KuString& v, int64_t time) { m_list->SetStringValueAt(m_handle, time, trim_text(v)); }
    _KuString default_value() const { return string_attribute(kAttrDefault); }
    void set_default_value(const _KuString& v) { set_string_attribute(kAttrDefault, trim_text(v), 0); }
    void set_text(const _KuString& text) override { set_value(text); }
    _KuString value_text() const override { return value(); }
    // Applies this parameter's "format" to the other's text; copies the
    // other's keyframes as they are.
    void copy_from(const base_param& other) override;
    _KuString value_text_at(int64_t time) const override { return value_at(time); }
};

class bool_param : public base_param
{
public:
    bool_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypeBoolean) {}
    bool_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    bool value() const;
    void set_value(bool v) { m_list->SetIntValue(m_handle, v ? 1 : 0); }
    bool value_at(int64_t time) const;
    void set_value_at(bool v, int64_t time) { m_list->SetIntValueAt(m_handle, time, v ? 1 : 0); }
    bool default_value() const { return int_attribute(kAttrDefault) != 0; }
    void set_default_value(bool v) { set_int_attribute(kAttrDefault, v ? 1 : 0, 0); }
    // The words true and false only (leading white space skipped).
    void set_text(const _KuString& text) override;
    _KuString value_text() const override { return value() ? u"true" : u"false"; }
    void copy_from(const base_param& other) override { set_text(other.value_text()); }
    _KuString value_text_at(int64_t time) const override { return value_at(time) ? u"true" : u"false"; }
};

class choice_param : public base_param
{
public:
    choice_param(std::shared_ptr<IParameterList> list, const _KuString& name) : base_param(std::move(list), name, kParameterTypeChoice) {}
    choice_param(ParameterHandle h, std::shared_ptr<IParameterList> list) : base_param(h, std::move(list)) {}
    void set_value(int32_t index) { m_list->SetIntValue(m_handle, index); }
    void add_choice(const _KuString& label);
    void add_choice(const _KuString& label, int32_t value);
    void add_choices(const std::vector<_KuString>& labels);
    void dump(int indent, std::wostream* out) const override;
    // A whole decimal index; anything else throws boost's bad_lexical_cast.
    void set_text(const _KuString& text) override;
    _KuString value_text() const override;
    void copy_from(const base_param& other) override { set_text(other.value_text()); }
    _KuString value_text_at(int64_t) const override { return value_text(); }
};

std::shared_ptr<base_param> make_builder(const std::shared_ptr<IParameterList>& list, ParameterHandle handle);
std::shared_ptr<base_param> root_builder(const std::shared_ptr<IParameterList>& list, int32_t index);
std::shared_ptr<base_param> child_builder(const std::shared_ptr<IParameterList>& list, int32_t index, const _KuString& parent);
void attach_builder_children(const std::shared_ptr<IParameterList>& list, base_param& builder);
std::vector<std::shared_ptr<base_param>> build_builder_tree(const std::shared_ptr<IParameterList>& list);
// Orders the parameters by their custom "index" (0 where absent).
void sort_by_index(const std::shared_ptr<IParameterList>& list);

} // namespace param_builder
