// What the base parameter and each kind answer to each attribute id.
#include "params/ParameterKinds.h"

namespace {

// The flag bit of attributes 6 to 9.
uint32_t flagBit(int32_t id)
{
    return id == kAttrAnimated ? Parameter::kAnimatedFlag : 1u << (id - kAttrFlag0);
}

bool isFlag(int32_t id)
{
    return id >= kAttrFlag0 && id <= kAttrAnimated;
}

// Component i of a multi-component value, or null past its components.
int32_t* component(int2& v, int32_t i) { return i == 0 ? &v.x : i == 1 ? &v.y : nullptr; }
int32_t* component(int3& v, int32_t i) { return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : nullptr; }
double* component(double2& v, int32_t i) { return i == 0 ? &v.x : i == 1 ? &v.y : nullptr; }
double* component(double3& v, int32_t i) { return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : nullptr; }
double* component(doubleRGB& v, int32_t i) { return i == 0 ? &v.r : i == 1 ? &v.g : i == 2 ? &v.b : nullptr; }
double* component(doubleRGBA& v, int32_t i)
{
    return i == 0 ? &v.r : i == 1 ? &v.g : i == 2 ? &v.b : i == 3 ? &v.a : nullptr;
}
int32_t* component(int32_t& v, int32_t) { return &v; }
double* component(double& v, int32_t) { return &v; }

template <typename V, typename C>
HRESULT getComponent(const V& value, int32_t index, C& out)
{
    const auto* c = component(const_cast<V&>(value), index);
    if (!c)
        return KU_E_NOT_PRESENT;
    out = *c;
    return KU_S_OK;
}

template <typename V, typename C>
HRESULT setComponent(V& value, int32_t index, C in)
{
    auto* c = component(value, index);
    if (!c)
        return KU_E_NOT_PRESENT;
    *c = in;
    return KU_S_OK;
}

// Ranges of one-component kinds ignore the index; the others select by it.
template <typename R>
R* rangeOf(R& range, int32_t) { return &range; }
template <typename R, std::size_t N>
R* rangeOf(R (&ranges)[N], int32_t index) { return index >= 0 && std::size_t(index) < N ? &ranges[index] : nullptr; }

template <typename P, typename C>
HRESULT getRange(const P& p, int32_t id, int32_t index, C& out)
{
    auto* range = rangeOf(const_cast<P&>(p).m_range, index);
    auto* display = rangeOf(const_cast<P&>(p).m_displayrange, index);
    if (!range)
        return KU_E_NOT_PRESENT;
    switch (id) {
    case kAttrRangeLow: out = static_cast<C>(range->low); return KU_S_OK;
    case kAttrRangeHigh: out = static_cast<C>(range->high); return KU_S_OK;
    case kAttrDisplayRangeLow: out = static_cast<C>(display->low); return KU_S_OK;
    case kAttrDisplayRangeHigh: out = static_cast<C>(display->high); return KU_S_OK;
    default: return KU_E_NOT_PRESENT;
    }
}

template <typename P, typename C>
HRESULT setRange(P& p, int32_t id, int32_t index, C in)
{
    auto* range = rangeOf(p.m_range, index);
    auto* display = rangeOf(p.m_displayrange, index);
    if (!range)
        return KU_E_NOT_PRESENT;
    switch (id) {
    case kAttrRangeLow: range->low = in; return KU_S_OK;
    case kAttrRangeHigh: range->high = in; return KU_S_OK;
    case kAttrDisplayRangeLow: display->low = in; return KU_S_OK;
    case kAttrDisplayRangeHigh: display->high = in; return KU_S_OK;
    default: return KU_E_NOT_PRESENT;
    }
}

bool isRange(int32_t id)
{
    return id >= kAttrRangeLow && id <= kAttrDisplayRangeHigh;
}

// The digits attributes of the double kinds.
template <typename P>
HRESULT getDigits(const P& p, int32_t id, int32_t& out)
{
    switch (id) {
    case kAttrDigits:
    case kAttrDigitsMin: out = p.m_digitsmin; return KU_S_OK;
    case kAttrDigitsMax: out = p.m_digitsmax; return KU_S_OK;
    default: return KU_E_NOT_PRESENT;
    }
}

template <typename P>
HRESULT setDigits(P& p, int32_t id, int32_t in)
{
    switch (id) {
    case kAttrDigits: p.m_digitsmin = p.m_digitsmax = in; return KU_S_OK;
    case kAttrDigitsMin: p.m_digitsmin = in; return KU_S_OK;
    case kAttrDigitsMax: p.m_digitsmax = in; return KU_S_OK;
    default: return KU_E_NOT_PRESENT;
    }
}

bool isDigits(int32_t id)
{
    return id >= kAttrDigits && id <= kAttrDigitsMax;
}

bool isDoubleLayerString(int32_t id)
{
    return id >= kAttrLinkedLabel && id <= kAttrUnits;
}

} // namespace

// ---- Parameter ----

const _KuString* Parameter::stringField(int32_t id) const
{
    switch (id) {
    case kAttrName: return &m_id;
    case kAttrLabel: return &m_label;
    case kAttrDescription: return &m_description;
    case kAttrHint: return &m_hint;
    case kAttrParent: return &m_parent;
    case kAttrLocalizationId: return &m_localizationid;
    case kAttrLinkedLabel: return &m_linkedparameterlabel;
    case kAttrLinkedType: return &m_linkedparametertype;
    case kAttrUnits: return &m_units;
    default: return nullptr;
    }
}

HRESULT Parameter::GetDoubleAttribute(int32_t, double&, int32_t) const { return KU_E_NOT_PRESENT; }
HRESULT Parameter::GetInt64Attribute(int32_t, int64_t&) const { return KU_E_NOTIMPL; }

HRESULT Parameter::GetIntAttribute(int32_t id, int32_t& value, int32_t) const
{
    if (isFlag(id)) {
        value = (m_uflags & flagBit(id)) ? 1 : 0;
        return KU_S_OK;
    }
    if (id == kAttrType) {
        value = GetType();
        return KU_S_OK;
    }
    return KU_E_NOT_PRESENT;
}

HRESULT Parameter::GetStringAttribute(int32_t id, _KuString& value, int32_t) const
{
    const _KuString* field = stringField(id);
    if (!field)
        return KU_E_NOT_PRESENT;
    value = *field;
    return KU_S_OK;
}

HRESULT Parameter::SetDoubleAttribute(int32_t, double, int32_t) { return KU_E_NOT_PRESENT; }
HRESULT Parameter::SetInt64Attribute(int32_t, int64_t) { return KU_E_NOTIMPL; }

HRESULT Parameter::SetIntAttribute(int32_t id, int32_t value, int32_t)
{
    if (!isFlag(id))
        return KU_E_NOT_PRESENT;
    if (value)
        m_uflags |= flagBit(id);
    else
        m_uflags &= ~flagBit(id);
    return KU_S_OK;
}

HRESULT Parameter::SetStringAttribute(int32_t id, const _KuString& value, int32_t)
{
    if (id == kAttrName)
        return KU_E_FAIL; // names never change
    _KuString* field = stringField(id);
    if (!field)
        return KU_E_NOT_PRESENT;
    *field = value;
    return KU_S_OK;
}

int32_t Parameter::GetAttributeSize(int32_t id) const
{
    return id >= kAttrName && id <= kAttrType ? 1 : 0;
}

void Parameter::ClearAttribute(int32_t) {}

// Kinds that add nothing to the base answers.
#define KU_BASE_ATTRIBUTES(Kind)                                                                                    \
    HRESULT Kind::GetDoubleAttribute(int32_t id, double& v, int32_t i) const { return Parameter::GetDoubleAttribute(id, v, i); } \
    HRESULT Kind::GetInt64Attribute(int32_t id, int64_t& v) const { return Parameter::GetInt64Attribute(id, v); }    \
    HRESULT Kind::SetDoubleAttribute(int32_t id, double v, int32_t i) { return Parameter::SetDoubleAttribute(id, v, i); } \
    HRESULT Kind::SetInt64Attribute(int32_t id, int64_t v) { return Parameter::SetInt64Attribute(id, v); }

// ---- Action ----
KU_BASE_ATTRIBUTES(ParameterAction)
HRESULT ParameterAction::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const { return Parameter::GetIntAttribute(id, v, i); }
HRESULT ParameterAction::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); }
HRESULT ParameterAction::SetIntAttribute(int32_t id, int32_t v, int32_t i) { return Parameter::SetIntAttribute(id, v, i); }
HRESULT ParameterAction::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); }
int32_t ParameterAction::GetAttributeSize(int32_t id) const { return Parameter::GetAttributeSize(id); }
void ParameterAction::ClearAttribute(int32_t) {}

// ---- Boolean ----
KU_BASE_ATTRIBUTES(ParameterBoolean)
HRESULT ParameterBoolean::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const
{
    if (id == kAttrDefault) {
        v = m_default ? 1 : 0;
        return KU_S_OK;
    }
    return Parameter::GetIntAttribute(id, v, i);
}
HRESULT ParameterBoolean::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); }
HRESULT ParameterBoolean::SetIntAttribute(int32_t id, int32_t v, int32_t i)
{
    if (id == kAttrDefault) {
        m_default = v != 0;
        return KU_S_OK;
    }
    return Parameter::SetIntAttribute(id, v, i);
}
HRESULT ParameterBoolean::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); }
int32_t ParameterBoolean::GetAttributeSize(int32_t id) const { return id == kAttrDefault ? 1 : Parameter::GetAttributeSize(id); }
void ParameterBoolean::ClearAttribute(int32_t) {}

// ---- Choice ----
KU_BASE_ATTRIBUTES(ParameterChoice)
HRESULT ParameterChoice::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const
{
    if (id == kAttrDefault) {
        v = m_default;
        return KU_S_OK;
    }
    if (id == kAttrChoiceValue) {
        v = i >= 0 && std::size_t(i) < m_choices.size() ? m_choices[std::size_t(i)].value : 0;
        return KU_S_OK;
    }
    return Parameter::GetIntAttribute(id, v, i);
}
HRESULT ParameterChoice::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const
{
    if (id == kAttrChoiceLabel) {
        v = i >= 0 && std::size_t(i) < m_choices.size() ? m_choices[std::size_t(i)].label : _KuString();
        return KU_S_OK;
    }
    if (id == kAttrChoiceValue) {
        // The index is read as a choice value.
        v.clear();
        for (const ChoiceEntry& c : m_choices) {
            if (c.value == i) {
                v = c.label;
                break;
            }
        }
        return KU_S_OK;
    }
    return Parameter::GetStringAttribute(id, v, i);
}
HRESULT ParameterChoice::SetIntAttribute(int32_t id, int32_t v, int32_t i)
{
    if (id == kAttrDefault) {
        m_default = v;
        return KU_S_OK;
    }
    if (id == kAttrChoiceValue) {
        if (i < 0 || std::size_t(i) >= m_choices.size())
            return KU_E_NOT_PRESENT;
        m_choices[std::size_t(i)].value = v;
        return KU_S_OK;
    }
    return Parameter::SetIntAttribute(id, v, i);
}
HRESULT ParameterChoice::SetStringAttribute(int32_t id, const _KuString& v, int32_t i)
{
    if (id == kAttrChoiceLabel) {
        if (i >= 0 && std::size_t(i) < m_choices.size())
            m_choices[std::size_t(i)].label = v;
        else
            m_choices.push_back(ChoiceEntry{v, i});
        return KU_S_OK;
    }
    return Parameter::SetStringAttribute(id, v, i);
}
int32_t ParameterChoice::GetAttributeSize(int32_t id) const
{
    if (id == kAttrDefault)
        return 1;
    if (id == kAttrChoiceLabel)
        return static_cast<int32_t>(m_choices.size());
    return Parameter::GetAttributeSize(id);
}
void ParameterChoice::ClearAttribute(int32_t id)
{
    if (id == kAttrChoiceLabel)
        m_choices.clear();
}

// ---- Color, ColorA: only the default value, by component ----
#define KU_COLOR_ATTRIBUTES(Kind, Components)                                                                       \
    HRESULT Kind::GetDoubleAttribute(int32_t id, double& v, int32_t i) const                                        \
    {                                                                                                               \
        return id == kAttrDefault ? getComponent(m_default, i, v) : KU_E_NOT_PRESENT;                               \
    }                                                                                                               \
    HRESULT Kind::SetDoubleAttribute(int32_t id, double v, int32_t i)                                               \
    {                                                                                                               \
        return id == kAttrDefault ? setComponent(m_default, i, v) : KU_E_NOT_PRESENT;                               \
    }                                                                                                               \
    HRESULT Kind::GetInt64Attribute(int32_t id, int64_t& v) const { return Parameter::GetInt64Attribute(id, v); }    \
    HRESULT Kind::SetInt64Attribute(int32_t id, int64_t v) { return Parameter::SetInt64Attribute(id, v); }           \
    HRESULT Kind::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const { return Parameter::GetIntAttribute(id, v, i); } \
    HRESULT Kind::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); } \
    HRESULT Kind::SetIntAttribute(int32_t id, int32_t v, int32_t i) { return Parameter::SetIntAttribute(id, v, i); } \
    HRESULT Kind::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); } \
    int32_t Kind::GetAttributeSize(int32_t id) const { return id == kAttrDefault ? Components : Parameter::GetAttributeSize(id); } \
    void Kind::ClearAttribute(int32_t) {}

KU_COLOR_ATTRIBUTES(ParameterColor, 3)
KU_COLOR_ATTRIBUTES(ParameterColorA, 4)

// ---- Double, Double2, Double3 ----
#define KU_DOUBLE_ATTRIBUTES(Kind, Components)                                                                      \
    HRESULT Kind::GetDoubleAttribute(int32_t id, double& v, int32_t i) const                                        \
    {                                                                                                               \
        if (isRange(id))                                                                                            \
            return getRange(*this, id, i, v);                                                                       \
        if (id == kAttrDefault)                                                                                     \
            return getComponent(m_default, i, v);                                                                   \
        return KU_E_NOT_PRESENT;                                                                                    \
    }                                                                                                               \
    HRESULT Kind::SetDoubleAttribute(int32_t id, double v, int32_t i)                                               \
    {                                                                                                               \
        if (isRange(id))                                                                                            \
            return setRange(*this, id, i, v);                                                                       \
        if (id == kAttrDefault)                                                                                     \
            return setComponent(m_default, i, v);                                                                   \
        return KU_E_NOT_PRESENT;                                                                                    \
    }                                                                                                               \
    HRESULT Kind::GetInt64Attribute(int32_t id, int64_t& v) const { return Parameter::GetInt64Attribute(id, v); }    \
    HRESULT Kind::SetInt64Attribute(int32_t id, int64_t v) { return Parameter::SetInt64Attribute(id, v); }           \
    HRESULT Kind::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const                                          \
    {                                                                                                               \
        return isDigits(id) ? getDigits(*this, id, v) : Parameter::GetIntAttribute(id, v, i);                       \
    }                                                                                                               \
    HRESULT Kind::SetIntAttribute(int32_t id, int32_t v, int32_t i)                                                 \
    {                                                                                                               \
        return isDigits(id) ? setDigits(*this, id, v) : Parameter::SetIntAttribute(id, v, i);                       \
    }                                                                                                               \
    HRESULT Kind::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); } \
    HRESULT Kind::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); } \
    int32_t Kind::GetAttributeSize(int32_t id) const                                                                \
    {                                                                                                               \
        if (isRange(id) || id == kAttrDefault)                                                                      \
            return Components;                                                                                      \
        if (isDigits(id) || isDoubleLayerString(id))                                                                \
            return 1;                                                                                               \
        return Parameter::GetAttributeSize(id);                                                                     \
    }                                                                                                               \
    void Kind::ClearAttribute(int32_t) {}

KU_DOUBLE_ATTRIBUTES(ParameterDouble, 1)
KU_DOUBLE_ATTRIBUTES(ParameterDouble2, 2)
KU_DOUBLE_ATTRIBUTES(ParameterDouble3, 3)

// ---- Group ----
KU_BASE_ATTRIBUTES(ParameterGroup)
HRESULT ParameterGroup::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const
{
    if (id == kAttrGroupFlag) {
        v = m_groupflag ? 1 : 0;
        return KU_S_OK;
    }
    return Parameter::GetIntAttribute(id, v, i);
}
HRESULT ParameterGroup::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); }
HRESULT ParameterGroup::SetIntAttribute(int32_t id, int32_t v, int32_t i)
{
    if (id == kAttrGroupFlag) {
        m_groupflag = v != 0;
        return KU_S_OK;
    }
    return Parameter::SetIntAttribute(id, v, i);
}
HRESULT ParameterGroup::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); }
int32_t ParameterGroup::GetAttributeSize(int32_t id) const { return id == kAttrGroupFlag ? 1 : Parameter::GetAttributeSize(id); }
void ParameterGroup::ClearAttribute(int32_t) {}

// ---- Int, Int2, Int3 ----
#define KU_INT_ATTRIBUTES(Kind, Components, SubtypeSize)                                                            \
    HRESULT Kind::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const                                          \
    {                                                                                                               \
        if (isRange(id))                                                                                            \
            return getRange(*this, id, i, v);                                                                       \
        if (id == kAttrDefault)                                                                                     \
            return getComponent(m_default, i, v);                                                                   \
        return intSubtype(const_cast<Kind&>(*this), id, &v, nullptr) ? KU_S_OK : Parameter::GetIntAttribute(id, v, i);                         \
    }                                                                                                               \
    HRESULT Kind::SetIntAttribute(int32_t id, int32_t v, int32_t i)                                                 \
    {                                                                                                               \
        if (isRange(id))                                                                                            \
            return setRange(*this, id, i, v);                                                                       \
        if (id == kAttrDefault)                                                                                     \
            return setComponent(m_default, i, v);                                                                   \
        return intSubtype(*this, id, nullptr, &v) ? KU_S_OK : Parameter::SetIntAttribute(id, v, i);                         \
    }                                                                                                               \
    int32_t Kind::GetAttributeSize(int32_t id) const                                                                \
    {                                                                                                               \
        if (isRange(id) || id == kAttrDefault)                                                                      \
            return Components;                                                                                      \
        if (id == kAttrSubtype)                                                                                     \
            return SubtypeSize;                                                                                     \
        return Parameter::GetAttributeSize(id);                                                                     \
    }                                                                                                               \
    HRESULT Kind::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); } \
    HRESULT Kind::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); } \
    void Kind::ClearAttribute(int32_t) {}

KU_BASE_ATTRIBUTES(ParameterInt)
KU_BASE_ATTRIBUTES(ParameterInt2)
KU_BASE_ATTRIBUTES(ParameterInt3)

namespace {
// The subtype (attribute 26) of Int; the vector kinds have none.
bool intSubtype(ParameterInt& p, int32_t id, int32_t* get, const int32_t* set)
{
    if (id != kAttrSubtype)
        return false;
    if (get)
        *get = p.m_subtype;
    if (set)
        p.m_subtype = *set;
    return true;
}
template <typename P>
bool intSubtype(P&, int32_t, int32_t*, const int32_t*)
{
    return false;
}
} // namespace

KU_INT_ATTRIBUTES(ParameterInt, 1, 0)
KU_INT_ATTRIBUTES(ParameterInt2, 2, 0)
KU_INT_ATTRIBUTES(ParameterInt3, 3, 0)

// ---- Page ----
KU_BASE_ATTRIBUTES(ParameterPage)
HRESULT ParameterPage::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const { return Parameter::GetIntAttribute(id, v, i); }
HRESULT ParameterPage::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const
{
    if (id == kAttrPageChild) {
        v = i >= 0 && std::size_t(i) < m_children.size() ? m_children[std::size_t(i)] : _KuString();
        return KU_S_OK;
    }
    return Parameter::GetStringAttribute(id, v, i);
}
HRESULT ParameterPage::SetIntAttribute(int32_t id, int32_t v, int32_t i) { return Parameter::SetIntAttribute(id, v, i); }
HRESULT ParameterPage::SetStringAttribute(int32_t id, const _KuString& v, int32_t i)
{
    if (id == kAttrPageChild) {
        // Entries are only ever appended, never replaced.
        if (i < 0 || std::size_t(i) >= m_children.size())
            m_children.push_back(v);
        return KU_S_OK;
    }
    return Parameter::SetStringAttribute(id, v, i);
}
int32_t ParameterPage::GetAttributeSize(int32_t id) const
{
    return id == kAttrPageChild ? static_cast<int32_t>(m_children.size()) : Parameter::GetAttributeSize(id);
}
void ParameterPage::ClearAttribute(int32_t id)
{
    if (id == kAttrPageChild)
        m_children.clear();
}

// ---- Parametric ----
KU_BASE_ATTRIBUTES(ParameterParametric)
HRESULT ParameterParametric::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const
{
    if (id == kAttrCurveCount) {
        v = m_value ? static_cast<int32_t>(m_value->GetCurveCount()) : 0;
        return KU_S_OK;
    }
    return Parameter::GetIntAttribute(id, v, i);
}
HRESULT ParameterParametric::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); }
HRESULT ParameterParametric::SetIntAttribute(int32_t id, int32_t v, int32_t i)
{
    if (id == kAttrCurveCount) {
        // Changes the shared set in place: keyframes sharing it see the new curves.
        if (m_value)
            m_value->SetCurveCount(v > 0 ? std::size_t(v) : 0);
        return KU_S_OK;
    }
    return Parameter::SetIntAttribute(id, v, i);
}
HRESULT ParameterParametric::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); }
int32_t ParameterParametric::GetAttributeSize(int32_t id) const { return Parameter::GetAttributeSize(id); }
void ParameterParametric::ClearAttribute(int32_t) {}

// ---- String ----
KU_BASE_ATTRIBUTES(ParameterString)
HRESULT ParameterString::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const
{
    if (id == kAttrSubtype) {
        v = m_subtype;
        return KU_S_OK;
    }
    return Parameter::GetIntAttribute(id, v, i);
}
HRESULT ParameterString::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const
{
    if (id == kAttrDefault) {
        v = m_default;
        return KU_S_OK;
    }
    return Parameter::GetStringAttribute(id, v, i);
}
HRESULT ParameterString::SetIntAttribute(int32_t id, int32_t v, int32_t i)
{
    if (id == kAttrSubtype) {
        m_subtype = v;
        return KU_S_OK;
    }
    return Parameter::SetIntAttribute(id, v, i);
}
HRESULT ParameterString::SetStringAttribute(int32_t id, const _KuString& v, int32_t i)
{
    if (id == kAttrDefault) {
        m_default = v;
        return KU_S_OK;
    }
    return Parameter::SetStringAttribute(id, v, i);
}
int32_t ParameterString::GetAttributeSize(int32_t id) const { return id == kAttrDefault ? 1 : Parameter::GetAttributeSize(id); }
void ParameterString::ClearAttribute(int32_t) {}

// ---- Int64: ranges and default through the 64-bit operations ----
HRESULT ParameterInt64::GetDoubleAttribute(int32_t id, double& v, int32_t i) const { return Parameter::GetDoubleAttribute(id, v, i); }
HRESULT ParameterInt64::SetDoubleAttribute(int32_t id, double v, int32_t i) { return Parameter::SetDoubleAttribute(id, v, i); }
HRESULT ParameterInt64::GetInt64Attribute(int32_t id, int64_t& v) const
{
    if (isRange(id))
        return getRange(*this, id, 0, v);
    if (id == kAttrDefault) {
        v = m_default;
        return KU_S_OK;
    }
    return KU_E_NOTIMPL;
}
HRESULT ParameterInt64::SetInt64Attribute(int32_t id, int64_t v)
{
    if (isRange(id))
        return setRange(*this, id, 0, v);
    if (id == kAttrDefault) {
        m_default = v;
        return KU_S_OK;
    }
    // Other ids reach the base int attributes, cut to 32 bits.
    return Parameter::SetIntAttribute(id, static_cast<int32_t>(v), 0);
}
HRESULT ParameterInt64::GetIntAttribute(int32_t id, int32_t& v, int32_t i) const
{
    if (id == kAttrSubtype) {
        v = m_subtype;
        return KU_S_OK;
    }
    return Parameter::GetIntAttribute(id, v, i);
}
HRESULT ParameterInt64::SetIntAttribute(int32_t id, int32_t v, int32_t i)
{
    if (isRange(id) || id == kAttrDefault)
        return SetInt64Attribute(id, static_cast<int64_t>(v)); // sign-extended
    if (id == kAttrSubtype) {
        m_subtype = v;
        return KU_S_OK;
    }
    return Parameter::SetIntAttribute(id, v, i);
}
HRESULT ParameterInt64::GetStringAttribute(int32_t id, _KuString& v, int32_t i) const { return Parameter::GetStringAttribute(id, v, i); }
HRESULT ParameterInt64::SetStringAttribute(int32_t id, const _KuString& v, int32_t i) { return Parameter::SetStringAttribute(id, v, i); }
int32_t ParameterInt64::GetAttributeSize(int32_t id) const
{
    if (isRange(id) || id == kAttrDefault || id == kAttrSubtype)
        return 1;
    return Parameter::GetAttributeSize(id);
}
void ParameterInt64::ClearAttribute(int32_t) {}
