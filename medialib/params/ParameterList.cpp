#include "params/ParameterList.h"

#include <algorithm>
#include <climits>

#include "params/ParameterKinds.h"

namespace {

// Notifications travel in both directions of the observable's lock; the
// list sends them only after it has let go of its own locks.
using Observable = KuObservable<std::shared_ptr<IParameterList>, ParameterListNotification&>;

} // namespace

std::shared_ptr<IParameterList> CreateParameterList()
{
    return std::make_shared<ParameterList>();
}

ParameterList::ParameterList() = default;

ParameterList::~ParameterList()
{
    std::vector<std::shared_ptr<Parameter>> parameters;
    {
        KuCriticalSectionLock hold(m_listLock);
        parameters.swap(m_parameters);
    }
    // A parameter that someone else still shares must not point here.
    for (const auto& p : parameters) {
        KuCriticalSectionLock hold(p->m_lock);
        if (p->m_list == this)
            p->m_list = nullptr;
    }
}

std::shared_ptr<Parameter> ParameterList::resolve(ParameterHandle handle)
{
    if (!handle)
        return nullptr;
    KuCriticalSectionLock hold(m_listLock);
    for (const auto& p : m_parameters) {
        if (p.get() == handle)
            return p;
    }
    return nullptr;
}

uint32_t ParameterList::GetParameterCount()
{
    KuCriticalSectionLock hold(m_listLock);
    return static_cast<uint32_t>(m_parameters.size());
}

ParameterHandle ParameterList::GetParameter(int32_t index)
{
    KuCriticalSectionLock hold(m_listLock);
    if (index < 0 || std::size_t(index) >= m_parameters.size())
        return nullptr;
    return m_parameters[std::size_t(index)].get();
}

ParameterHandle ParameterList::FindParameter(const _KuString& name)
{
    KuCriticalSectionLock hold(m_listLock);
    for (const auto& p : m_parameters) {
        if (p->m_id == name)
            return p.get();
    }
    return nullptr;
}

HRESULT ParameterList::AddParameter(int32_t typeId, const _KuString& name, ParameterHandle* handle)
{
    if (handle)
        *handle = nullptr;
    // The name check, the making and the append are one step, so names stay
    // unique and nothing is made for a name that exists.
    KuCriticalSectionLock hold(m_listLock);
    for (const auto& p : m_parameters) {
        if (p->m_id == name)
            return KU_E_NAME_EXISTS;
    }
    std::shared_ptr<Parameter> parameter = MakeParameterOfType(typeId, this, name);
    if (!parameter) {
        const bool creatable = typeId >= 1 && typeId <= 18 && typeId != 2 && typeId != 11;
        return creatable ? KU_E_FAIL : KU_E_NOTIMPL;
    }
    m_parameters.push_back(parameter);
    if (handle)
        *handle = parameter.get();
    return KU_S_OK;
}

void ParameterList::RemoveAllParameters()
{
    std::vector<std::shared_ptr<Parameter>> released;
    KuCriticalSectionLock hold(m_listLock);
    released.swap(m_parameters);
}

void ParameterList::RemoveParameter(ParameterHandle handle)
{
    std::shared_ptr<Parameter> released;
    KuCriticalSectionLock hold(m_listLock);
    const auto at = std::find_if(m_parameters.begin(), m_parameters.end(), [&](const auto& p) { return p.get() == handle; });
    if (at == m_parameters.end())
        return;
    released = *at;
    m_parameters.erase(at);
}

void ParameterList::SortParameters(ParameterComparator comparator)
{
    if (!comparator)
        return;
    KuCriticalSectionLock hold(m_listLock);
    std::sort(m_parameters.begin(), m_parameters.end(),
              [&](const auto& a, const auto& b) { return comparator(a.get(), b.get()); });
}

void ParameterList::BeginUpdate(int32_t reason)
{
    bool opened = false;
    {
        KuCriticalSectionLock hold(m_listLock);
        if (m_updateNesting == 0) {
            m_updateReason = reason;
            opened = true;
        }
        ++m_updateNesting;
    }
    if (opened)
        send(nullptr, ParameterListNotification::kUpdateBegins, reason, 0, 0, false);
}

void ParameterList::EndUpdate()
{
    bool closed = false;
    int32_t reason = 0;
    {
        KuCriticalSectionLock hold(m_listLock);
        if (m_updateNesting == 0)
            return;
        if (--m_updateNesting == 0) {
            closed = true;
            reason = m_updateReason;
        }
    }
    if (closed)
        send(nullptr, ParameterListNotification::kUpdateEnds, reason, 0, 0, false);
}

void ParameterList::UpdateValuesAtTime(int64_t time)
{
    std::vector<std::shared_ptr<Parameter>> parameters;
    {
        KuCriticalSectionLock hold(m_listLock);
        parameters = m_parameters;
    }
    for (const auto& p : parameters) {
        KuCriticalSectionLock hold(p->m_lock);
        p->UpdateValueAtTime(time);
    }
}

void ParameterList::send(const std::shared_ptr<Parameter>& parameter, int32_t kind, int32_t detail, int32_t attribute,
                         int64_t time, bool bracketed)
{
    if (bracketed)
        BeginUpdate(0);
    if (HasObservers()) {
        ParameterListNotification record;
        record.kind = kind;
        record.detail = detail;
        if (parameter) {
            KuCriticalSectionLock hold(parameter->m_lock);
            record.name = parameter->m_id;
        }
        record.attribute = attribute;
        record.time = time;
        if (auto self = weak_from_this().lock())
            Notify(self, record);
    }
    if (bracketed)
        EndUpdate();
}

void ParameterList::NotifyParameter(ParameterHandle h, int32_t kind, int32_t detail, int32_t attribute, int64_t time)
{
    if (auto p = resolve(h))
        send(p, kind, detail, attribute, time, false);
}

ParameterListConnection ParameterList::Connect(ParameterListObserver observer)
{
    return Observable::Connect(std::move(observer), 0);
}

void ParameterList::Disconnect(ParameterListConnection connection)
{
    Observable::Disconnect(connection);
}

// ---- static values ----

template <typename K, typename T>
void ParameterList::setStatic(ParameterHandle h, const T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (!p || p->GetType() != typeId)
        return;
    bool changed = false;
    {
        KuCriticalSectionLock hold(p->m_lock);
        changed = static_cast<K&>(*p).SetValue(value);
    }
    if (changed)
        send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kValue, 0, 0, true);
}

template <typename K, typename T>
void ParameterList::getStatic(ParameterHandle h, T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (!p || p->GetType() != typeId)
        return;
    KuCriticalSectionLock hold(p->m_lock);
    value = static_cast<K&>(*p).m_value;
}

void ParameterList::SetParametricValue(ParameterHandle h, std::shared_ptr<ParametricCurveSet> v) { setStatic<ParameterParametric>(h, v, kParameterTypeParametric); }
void ParameterList::SetStringValue(ParameterHandle h, const _KuString& v) { setStatic<ParameterString>(h, v, kParameterTypeString); }
void ParameterList::SetInt3Value(ParameterHandle h, const int3& v) { setStatic<ParameterInt3>(h, v, kParameterTypeInt3); }
void ParameterList::SetInt2Value(ParameterHandle h, const int2& v) { setStatic<ParameterInt2>(h, v, kParameterTypeInt2); }
void ParameterList::SetInt64Value(ParameterHandle h, int64_t v) { setStatic<ParameterInt64>(h, v, kParameterTypeInt64); }
void ParameterList::SetDouble3Value(ParameterHandle h, const double3& v) { setStatic<ParameterDouble3>(h, v, kParameterTypeDouble3); }
void ParameterList::SetDouble2Value(ParameterHandle h, const double2& v) { setStatic<ParameterDouble2>(h, v, kParameterTypeDouble2); }
void ParameterList::SetDoubleValue(ParameterHandle h, double v) { setStatic<ParameterDouble>(h, v, kParameterTypeDouble); }
void ParameterList::SetColorAValue(ParameterHandle h, const doubleRGBA& v) { setStatic<ParameterColorA>(h, v, kParameterTypeColorA); }
void ParameterList::SetColorValue(ParameterHandle h, const doubleRGB& v) { setStatic<ParameterColor>(h, v, kParameterTypeColor); }

void ParameterList::SetIntValue(ParameterHandle h, int32_t v)
{
    auto p = resolve(h);
    if (!p)
        return;
    bool changed = false;
    {
        KuCriticalSectionLock hold(p->m_lock);
        switch (p->GetType()) {
        case kParameterTypeAction: changed = true; break; // triggers the action every time
        case kParameterTypeBoolean: changed = static_cast<ParameterBoolean&>(*p).SetValue(v != 0); break;
        case kParameterTypeChoice: changed = static_cast<ParameterChoice&>(*p).SetValue(v); break;
        case kParameterTypeInt: changed = static_cast<ParameterInt&>(*p).SetValue(v); break;
        case kParameterTypeInt64: changed = static_cast<ParameterInt64&>(*p).SetValue(int64_t(v)); break;
        default: return;
        }
    }
    if (changed)
        send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kValue, 0, 0, true);
}

void ParameterList::GetParametricValue(ParameterHandle h, std::shared_ptr<ParametricCurveSet>& v) { getStatic<ParameterParametric>(h, v, kParameterTypeParametric); }
void ParameterList::GetStringValue(ParameterHandle h, _KuString& v) { getStatic<ParameterString>(h, v, kParameterTypeString); }
void ParameterList::GetInt3Value(ParameterHandle h, int3& v) { getStatic<ParameterInt3>(h, v, kParameterTypeInt3); }
void ParameterList::GetInt2Value(ParameterHandle h, int2& v) { getStatic<ParameterInt2>(h, v, kParameterTypeInt2); }
void ParameterList::GetInt64Value(ParameterHandle h, int64_t& v) { getStatic<ParameterInt64>(h, v, kParameterTypeInt64); }
void ParameterList::GetDouble3Value(ParameterHandle h, double3& v) { getStatic<ParameterDouble3>(h, v, kParameterTypeDouble3); }
void ParameterList::GetDouble2Value(ParameterHandle h, double2& v) { getStatic<ParameterDouble2>(h, v, kParameterTypeDouble2); }
void ParameterList::GetDoubleValue(ParameterHandle h, double& v) { getStatic<ParameterDouble>(h, v, kParameterTypeDouble); }
void ParameterList::GetColorAValue(ParameterHandle h, doubleRGBA& v) { getStatic<ParameterColorA>(h, v, kParameterTypeColorA); }
void ParameterList::GetColorValue(ParameterHandle h, doubleRGB& v) { getStatic<ParameterColor>(h, v, kParameterTypeColor); }

void ParameterList::GetIntValue(ParameterHandle h, int32_t& v)
{
    auto p = resolve(h);
    if (!p)
        return;
    KuCriticalSectionLock hold(p->m_lock);
    switch (p->GetType()) {
    case kParameterTypeBoolean: v = static_cast<ParameterBoolean&>(*p).m_value ? 1 : 0; break;
    case kParameterTypeChoice: v = static_cast<ParameterChoice&>(*p).m_value; break;
    case kParameterTypeInt: v = static_cast<ParameterInt&>(*p).m_value; break;
    case kParameterTypeInt64: {
        const int64_t wide = static_cast<ParameterInt64&>(*p).m_value;
        v = wide >= INT32_MIN && wide <= INT32_MAX ? static_cast<int32_t>(wide) : 0;
        break;
    }
    default: break;
    }
}

// ---- values at a time ----

template <typename K, typename T>
void ParameterList::setAt(ParameterHandle h, int64_t time, const T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (!p)
        return;
    SetIntAttribute(h, kAttrAnimated, 1, 0);
    if (p->GetType() == typeId) {
        KuCriticalSectionLock hold(p->m_lock);
        static_cast<K&>(*p).SetValueAt(time, value);
    }
    send(p, ParameterListNotification::kKeyframesChanged, ParameterListNotification::kKeyframeSet, 0, time, true);
}

void ParameterList::SetParametricValueAt(ParameterHandle h, int64_t t, std::shared_ptr<ParametricCurveSet> v) { setAt<ParameterParametric>(h, t, v, kParameterTypeParametric); }
void ParameterList::SetStringValueAt(ParameterHandle h, int64_t t, const _KuString& v) { setAt<ParameterString>(h, t, v, kParameterTypeString); }
void ParameterList::SetInt3ValueAt(ParameterHandle h, int64_t t, const int3& v) { setAt<ParameterInt3>(h, t, v, kParameterTypeInt3); }
void ParameterList::SetInt2ValueAt(ParameterHandle h, int64_t t, const int2& v) { setAt<ParameterInt2>(h, t, v, kParameterTypeInt2); }
void ParameterList::SetInt64ValueAt(ParameterHandle h, int64_t t, int64_t v) { setAt<ParameterInt64>(h, t, v, kParameterTypeInt64); }
void ParameterList::SetDouble3ValueAt(ParameterHandle h, int64_t t, const double3& v) { setAt<ParameterDouble3>(h, t, v, kParameterTypeDouble3); }
void ParameterList::SetDouble2ValueAt(ParameterHandle h, int64_t t, const double2& v) { setAt<ParameterDouble2>(h, t, v, kParameterTypeDouble2); }
void ParameterList::SetDoubleValueAt(ParameterHandle h, int64_t t, double v) { setAt<ParameterDouble>(h, t, v, kParameterTypeDouble); }
void ParameterList::SetColorAValueAt(ParameterHandle h, int64_t t, const doubleRGBA& v) { setAt<ParameterColorA>(h, t, v, kParameterTypeColorA); }
void ParameterList::SetColorValueAt(ParameterHandle h, int64_t t, const doubleRGB& v) { setAt<ParameterColor>(h, t, v, kParameterTypeColor); }

void ParameterList::SetIntValueAt(ParameterHandle h, int64_t t, int32_t v)
{
    auto p = resolve(h);
    if (!p)
        return;
    SetIntAttribute(h, kAttrAnimated, 1, 0);
    {
        KuCriticalSectionLock hold(p->m_lock);
        switch (p->GetType()) {
        case kParameterTypeBoolean: static_cast<ParameterBoolean&>(*p).SetValueAt(t, v != 0); break;
        case kParameterTypeChoice: static_cast<ParameterChoice&>(*p).SetValueAt(t, v); break;
        case kParameterTypeInt: static_cast<ParameterInt&>(*p).SetValueAt(t, v); break;
        default: break;
        }
    }
    send(p, ParameterListNotification::kKeyframesChanged, ParameterListNotification::kKeyframeSet, 0, t, true);
}

template <typename K, typename T>
HRESULT ParameterList::getAt(ParameterHandle h, int64_t time, T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (p && p->GetType() == typeId) {
        KuCriticalSectionLock hold(p->m_lock);
        value = static_cast<K&>(*p).GetValueAtTime(time);
    }
    return KU_S_OK;
}

HRESULT ParameterList::GetParametricValueAt(ParameterHandle h, int64_t t, std::shared_ptr<ParametricCurveSet>& v) { return getAt<ParameterParametric>(h, t, v, kParameterTypeParametric); }
HRESULT ParameterList::GetStringValueAt(ParameterHandle h, int64_t t, _KuString& v) { return getAt<ParameterString>(h, t, v, kParameterTypeString); }
HRESULT ParameterList::GetInt3ValueAt(ParameterHandle h, int64_t t, int3& v) { return getAt<ParameterInt3>(h, t, v, kParameterTypeInt3); }
HRESULT ParameterList::GetInt2ValueAt(ParameterHandle h, int64_t t, int2& v) { return getAt<ParameterInt2>(h, t, v, kParameterTypeInt2); }
HRESULT ParameterList::GetInt64ValueAt(ParameterHandle h, int64_t t, int64_t& v) { return getAt<ParameterInt64>(h, t, v, kParameterTypeInt64); }
HRESULT ParameterList::GetDouble3ValueAt(ParameterHandle h, int64_t t, double3& v) { return getAt<ParameterDouble3>(h, t, v, kParameterTypeDouble3); }
HRESULT ParameterList::GetDouble2ValueAt(ParameterHandle h, int64_t t, double2& v) { return getAt<ParameterDouble2>(h, t, v, kParameterTypeDouble2); }
HRESULT ParameterList::GetDoubleValueAt(ParameterHandle h, int64_t t, double& v) { return getAt<ParameterDouble>(h, t, v, kParameterTypeDouble); }
HRESULT ParameterList::GetColorAValueAt(ParameterHandle h, int64_t t, doubleRGBA& v) { return getAt<ParameterColorA>(h, t, v, kParameterTypeColorA); }
HRESULT ParameterList::GetColorValueAt(ParameterHandle h, int64_t t, doubleRGB& v) { return getAt<ParameterColor>(h, t, v, kParameterTypeColor); }

HRESULT ParameterList::GetIntValueAt(ParameterHandle h, int64_t t, int32_t& v)
{
    auto p = resolve(h);
    if (!p)
        return KU_S_OK;
    KuCriticalSectionLock hold(p->m_lock);
    switch (p->GetType()) {
    case kParameterTypeBoolean: v = static_cast<ParameterBoolean&>(*p).GetValueAtTime(t) ? 1 : 0; break;
    case kParameterTypeChoice: v = static_cast<ParameterChoice&>(*p).GetValueAtTime(t); break;
    case kParameterTypeInt: v = static_cast<ParameterInt&>(*p).GetValueAtTime(t); break;
    default: break;
    }
    return KU_S_OK;
}

template <typename K, typename T>
HRESULT ParameterList::getKeyframe(ParameterHandle h, uint32_t index, T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (p && p->GetType() == typeId) {
        KuCriticalSectionLock hold(p->m_lock);
        value = static_cast<K&>(*p).GetKeyframeValue(static_cast<int32_t>(std::min<uint32_t>(index, INT32_MAX)));
    }
    return KU_S_OK;
}

HRESULT ParameterList::GetKeyframeParametricValue(ParameterHandle h, uint32_t i, std::shared_ptr<ParametricCurveSet>& v) { return getKeyframe<ParameterParametric>(h, i, v, kParameterTypeParametric); }
HRESULT ParameterList::GetKeyframeStringValue(ParameterHandle h, uint32_t i, _KuString& v) { return getKeyframe<ParameterString>(h, i, v, kParameterTypeString); }
HRESULT ParameterList::GetKeyframeInt3Value(ParameterHandle h, uint32_t i, int3& v) { return getKeyframe<ParameterInt3>(h, i, v, kParameterTypeInt3); }
HRESULT ParameterList::GetKeyframeInt2Value(ParameterHandle h, uint32_t i, int2& v) { return getKeyframe<ParameterInt2>(h, i, v, kParameterTypeInt2); }
HRESULT ParameterList::GetKeyframeInt64Value(ParameterHandle h, uint32_t i, int64_t& v) { return getKeyframe<ParameterInt64>(h, i, v, kParameterTypeInt64); }
HRESULT ParameterList::GetKeyframeDouble3Value(ParameterHandle h, uint32_t i, double3& v) { return getKeyframe<ParameterDouble3>(h, i, v, kParameterTypeDouble3); }
HRESULT ParameterList::GetKeyframeDouble2Value(ParameterHandle h, uint32_t i, double2& v) { return getKeyframe<ParameterDouble2>(h, i, v, kParameterTypeDouble2); }
HRESULT ParameterList::GetKeyframeDoubleValue(ParameterHandle h, uint32_t i, double& v) { return getKeyframe<ParameterDouble>(h, i, v, kParameterTypeDouble); }
HRESULT ParameterList::GetKeyframeColorAValue(ParameterHandle h, uint32_t i, doubleRGBA& v) { return getKeyframe<ParameterColorA>(h, i, v, kParameterTypeColorA); }
HRESULT ParameterList::GetKeyframeColorValue(ParameterHandle h, uint32_t i, doubleRGB& v) { return getKeyframe<ParameterColor>(h, i, v, kParameterTypeColor); }

HRESULT ParameterList::GetKeyframeIntValue(ParameterHandle h, uint32_t i, int32_t& v)
{
    auto p = resolve(h);
    if (!p)
        return KU_S_OK;
    const int32_t index = static_cast<int32_t>(std::min<uint32_t>(i, INT32_MAX));
    KuCriticalSectionLock hold(p->m_lock);
    switch (p->GetType()) {
    case kParameterTypeBoolean: v = static_cast<ParameterBoolean&>(*p).GetKeyframeValue(index) ? 1 : 0; break;
    case kParameterTypeChoice: v = static_cast<ParameterChoice&>(*p).GetKeyframeValue(index); break;
    case kParameterTypeInt: v = static_cast<ParameterInt&>(*p).GetKeyframeValue(index); break;
    default: break;
    }
    return KU_S_OK;
}

// ---- custom properties (under the parameter's lock) ----

template <typename T>
bool ParameterList::setCustom(ParameterHandle h, const _KuString& key, const T& value)
{
    auto p = resolve(h);
    if (!p)
        return false;
    KuCriticalSectionLock hold(p->m_lock);
    auto& properties = p->m_customproperties;
    const auto at = properties.find(key);
    if (at == properties.end()) {
        properties.Insert(key, value);
        return true;
    }
    if (at->second.type() != typeid(T))
        return false;
    at->second = value;
    return true;
}

template <typename T>
void ParameterList::getCustom(ParameterHandle h, const _KuString& key, T& value)
{
    auto p = resolve(h);
    if (!p)
        return;
    KuCriticalSectionLock hold(p->m_lock);
    const auto& properties = p->m_customproperties;
    const auto at = properties.find(key);
    if (at != properties.end())
        value = at->second.As<T>(); // another type reads as zero
}

bool ParameterList::SetCustomStringProperty(ParameterHandle h, const _KuString& k, const _KuString& v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomDoubleProperty(ParameterHandle h, const _KuString& k, double v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomFloatProperty(ParameterHandle h, const _KuString& k, float v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomUInt64Property(ParameterHandle h, const _KuString& k, uint64_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomUInt32Property(ParameterHandle h, const _KuString& k, uint32_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomUInt16Property(ParameterHandle h, const _KuString& k, uint16_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomUInt8Property(ParameterHandle h, const _KuString& k, uint8_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomInt64Property(ParameterHandle h, const _KuString& k, int64_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomInt32Property(ParameterHandle h, const _KuString& k, int32_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomInt16Property(ParameterHandle h, const _KuString& k, int16_t v) { return setCustom(h, k, v); }
bool ParameterList::SetCustomInt8Property(ParameterHandle h, const _KuString& k, int8_t v) { return setCustom(h, k, static_cast<signed char>(v)); }
void ParameterList::GetCustomStringProperty(ParameterHandle h, const _KuString& k, _KuString& v) { getCustom(h, k, v); }
void ParameterList::GetCustomDoubleProperty(ParameterHandle h, const _KuString& k, double& v) { getCustom(h, k, v); }
void ParameterList::GetCustomFloatProperty(ParameterHandle h, const _KuString& k, float& v) { getCustom(h, k, v); }
void ParameterList::GetCustomUInt64Property(ParameterHandle h, const _KuString& k, uint64_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomUInt32Property(ParameterHandle h, const _KuString& k, uint32_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomUInt16Property(ParameterHandle h, const _KuString& k, uint16_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomUInt8Property(ParameterHandle h, const _KuString& k, uint8_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomInt64Property(ParameterHandle h, const _KuString& k, int64_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomInt32Property(ParameterHandle h, const _KuString& k, int32_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomInt16Property(ParameterHandle h, const _KuString& k, int16_t& v) { getCustom(h, k, v); }
void ParameterList::GetCustomInt8Property(ParameterHandle h, const _KuString& k, int8_t& v)
{
    signed char c = static_cast<signed char>(v);
    getCustom(h, k, c);
    v = static_cast<int8_t>(c);
}

// ---- rates and integrals ----

template <typename K, typename T>
HRESULT ParameterList::evaluate(ParameterHandle h, int64_t time, T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (!p || p->GetType() != typeId)
        return KU_E_INVALIDARG;
    KuCriticalSectionLock hold(p->m_lock);
    value = static_cast<K&>(*p).GetRateAtTime(time);
    return KU_S_OK;
}

template <typename K, typename T>
HRESULT ParameterList::integrate(ParameterHandle h, int64_t t0, int64_t t1, T& value, int32_t typeId)
{
    auto p = resolve(h);
    if (!p || p->GetType() != typeId)
        return KU_E_INVALIDARG;
    KuCriticalSectionLock hold(p->m_lock);
    value = static_cast<K&>(*p).Integrate(t0, t1);
    return KU_S_OK;
}

HRESULT ParameterList::EvaluateColorA(ParameterHandle h, int64_t t, doubleRGBA& v) { return evaluate<ParameterColorA>(h, t, v, kParameterTypeColorA); }
HRESULT ParameterList::EvaluateColor(ParameterHandle h, int64_t t, doubleRGB& v) { return evaluate<ParameterColor>(h, t, v, kParameterTypeColor); }
HRESULT ParameterList::EvaluateDouble3(ParameterHandle h, int64_t t, double3& v) { return evaluate<ParameterDouble3>(h, t, v, kParameterTypeDouble3); }
HRESULT ParameterList::EvaluateDouble2(ParameterHandle h, int64_t t, double2& v) { return evaluate<ParameterDouble2>(h, t, v, kParameterTypeDouble2); }
HRESULT ParameterList::EvaluateDouble(ParameterHandle h, int64_t t, double& v) { return evaluate<ParameterDouble>(h, t, v, kParameterTypeDouble); }
HRESULT ParameterList::IntegrateColorA(ParameterHandle h, int64_t t0, int64_t t1, doubleRGBA& v) { return integrate<ParameterColorA>(h, t0, t1, v, kParameterTypeColorA); }
HRESULT ParameterList::IntegrateColor(ParameterHandle h, int64_t t0, int64_t t1, doubleRGB& v) { return integrate<ParameterColor>(h, t0, t1, v, kParameterTypeColor); }
HRESULT ParameterList::IntegrateDouble3(ParameterHandle h, int64_t t0, int64_t t1, double3& v) { return integrate<ParameterDouble3>(h, t0, t1, v, kParameterTypeDouble3); }
HRESULT ParameterList::IntegrateDouble2(ParameterHandle h, int64_t t0, int64_t t1, double2& v) { return integrate<ParameterDouble2>(h, t0, t1, v, kParameterTypeDouble2); }
HRESULT ParameterList::IntegrateDouble(ParameterHandle h, int64_t t0, int64_t t1, double& v) { return integrate<ParameterDouble>(h, t0, t1, v, kParameterTypeDouble); }

// ---- keyframes ----

#define KU_FORWARD_LOCKED(resultOnMiss, call)                                                                       \
    auto p = resolve(h);                                                                                            \
    if (!p)                                                                                                         \
        return resultOnMiss;                                                                                        \
    KuCriticalSectionLock hold(p->m_lock);                                                                          \
    return p->call;

int32_t ParameterList::GetKeyframeCount(ParameterHandle h) { KU_FORWARD_LOCKED(0, GetKeyframeCount()) }
int64_t ParameterList::GetKeyframeTime(ParameterHandle h, int32_t i) { KU_FORWARD_LOCKED(0, GetKeyframeTime(i)) }
int32_t ParameterList::GetKeyframeId(ParameterHandle h, int32_t i) { KU_FORWARD_LOCKED(0, GetKeyframeId(i)) }
int32_t ParameterList::GetKeyframeInterpolation(ParameterHandle h, int32_t i) { KU_FORWARD_LOCKED(0, GetKeyframeInterpolation(i)) }
std::shared_ptr<IEvaluator> ParameterList::GetKeyframeEvaluator(ParameterHandle h, int32_t i) { KU_FORWARD_LOCKED(nullptr, GetKeyframeEvaluator(i)) }
void ParameterList::RemoveAllKeyframes(ParameterHandle h) { KU_FORWARD_LOCKED(, RemoveAllKeyframes()) }
void ParameterList::SetKeyframeInterpolation(ParameterHandle h, int32_t i, int32_t kind) { KU_FORWARD_LOCKED(, SetKeyframeInterpolation(i, kind)) }
void ParameterList::GetKeyframeTangents(ParameterHandle h, int32_t i, int32_t which, int32_t c, int64_t* t, double* v) { KU_FORWARD_LOCKED(, GetKeyframeTangents(i, which, c, t, v)) }
void ParameterList::SetKeyframeTangents(ParameterHandle h, int32_t i, int32_t which, int32_t c, int64_t t, double v) { KU_FORWARD_LOCKED(, SetKeyframeTangents(i, which, c, t, v)) }
void ParameterList::SetKeyframeEvaluator(ParameterHandle h, int32_t i, std::shared_ptr<IEvaluator> e) { KU_FORWARD_LOCKED(, SetKeyframeEvaluator(i, std::move(e))) }
HRESULT ParameterList::GetDoubleAttribute(ParameterHandle h, int32_t id, double& v, uint32_t i) { KU_FORWARD_LOCKED(KU_E_NOT_PRESENT, GetDoubleAttribute(id, v, int32_t(i))) }
HRESULT ParameterList::GetIntAttribute(ParameterHandle h, int32_t id, int32_t& v, uint32_t i) { KU_FORWARD_LOCKED(KU_E_NOT_PRESENT, GetIntAttribute(id, v, int32_t(i))) }
HRESULT ParameterList::GetInt64Attribute(ParameterHandle h, int32_t id, int64_t& v, uint32_t) { KU_FORWARD_LOCKED(KU_E_NOT_PRESENT, GetInt64Attribute(id, v)) }
HRESULT ParameterList::GetStringAttribute(ParameterHandle h, int32_t id, _KuString& v, uint32_t i) { KU_FORWARD_LOCKED(KU_E_NOT_PRESENT, GetStringAttribute(id, v, int32_t(i))) }
int32_t ParameterList::GetAttributeSize(ParameterHandle h, int32_t id) { KU_FORWARD_LOCKED(0, GetAttributeSize(id)) }
#undef KU_FORWARD_LOCKED

void ParameterList::AddKeyframe(ParameterHandle h, int64_t time)
{
    auto p = resolve(h);
    if (!p)
        return;
    {
        KuCriticalSectionLock hold(p->m_lock);
        p->AddKeyframe(time);
    }
    send(p, ParameterListNotification::kKeyframesChanged, ParameterListNotification::kKeyframeSet, 0, time, false);
}

void ParameterList::RemoveKeyframeAt(ParameterHandle h, int64_t time)
{
    auto p = resolve(h);
    if (!p)
        return;
    {
        KuCriticalSectionLock hold(p->m_lock);
        p->RemoveKeyframeAt(time);
    }
    send(p, ParameterListNotification::kKeyframesChanged, ParameterListNotification::kKeyframeRemoved, 0, time, false);
}

void ParameterList::SetKeyframeTime(ParameterHandle h, int32_t id, int64_t time)
{
    auto p = resolve(h);
    if (!p)
        return;
    {
        KuCriticalSectionLock hold(p->m_lock);
        p->SetKeyframeTime(id, time);
    }
    send(p, ParameterListNotification::kKeyframesChanged, ParameterListNotification::kKeyframeSet, 0, time, false);
}

// ---- attribute setters ----

HRESULT ParameterList::SetDoubleAttribute(ParameterHandle h, int32_t id, double v, uint32_t i)
{
    auto p = resolve(h);
    if (!p)
        return KU_E_NOT_PRESENT;
    HRESULT hr;
    {
        KuCriticalSectionLock hold(p->m_lock);
        hr = p->SetDoubleAttribute(id, v, int32_t(i));
    }
    if (hr >= 0)
        send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kAttribute, id, 0, false);
    return hr;
}

HRESULT ParameterList::SetInt64Attribute(ParameterHandle h, int32_t id, int64_t v, uint32_t)
{
    auto p = resolve(h);
    if (!p)
        return KU_E_NOT_PRESENT;
    HRESULT hr;
    {
        KuCriticalSectionLock hold(p->m_lock);
        hr = p->SetInt64Attribute(id, v);
    }
    if (hr >= 0)
        send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kAttribute, id, 0, false);
    return hr;
}

HRESULT ParameterList::SetStringAttribute(ParameterHandle h, int32_t id, const _KuString& v, uint32_t i)
{
    auto p = resolve(h);
    if (!p)
        return KU_E_NOT_PRESENT;
    HRESULT hr;
    {
        KuCriticalSectionLock hold(p->m_lock);
        hr = p->SetStringAttribute(id, v, int32_t(i));
    }
    if (hr >= 0)
        send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kAttribute, id, 0, false);
    return hr;
}

HRESULT ParameterList::SetIntAttribute(ParameterHandle h, int32_t id, int32_t v, uint32_t i)
{
    auto p = resolve(h);
    if (!p)
        return KU_E_NOT_PRESENT;
    HRESULT hr;
    {
        KuCriticalSectionLock hold(p->m_lock);
        int32_t current = 0;
        hr = p->GetIntAttribute(id, current, int32_t(i));
        if (hr < 0)
            return hr;
        if (current == v)
            return KU_S_OK;
        hr = p->SetIntAttribute(id, v, int32_t(i));
    }
    if (hr >= 0)
        send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kAttribute, id, 0, false);
    return hr;
}

void ParameterList::ClearAttribute(ParameterHandle h, int32_t id)
{
    auto p = resolve(h);
    if (!p)
        return;
    {
        KuCriticalSectionLock hold(p->m_lock);
        p->ClearAttribute(id);
    }
    send(p, ParameterListNotification::kParameterChanged, ParameterListNotification::kAttribute, id, 0, false);
}

// ---- reset to defaults ----

void ResetParameterToDefault(IParameterList& list, ParameterHandle h)
{
    int32_t type = 0;
    list.GetIntAttribute(h, kAttrType, type, 0);
    list.RemoveAllKeyframes(h);
    auto component = [&](int32_t i) {
        double d = 0;
        list.GetDoubleAttribute(h, kAttrDefault, d, uint32_t(i));
        return d;
    };
    auto intComponent = [&](int32_t i) {
        int32_t v = 0;
        list.GetIntAttribute(h, kAttrDefault, v, uint32_t(i));
        return v;
    };
    switch (type) {
    case kParameterTypeBoolean:
    case kParameterTypeChoice:
    case kParameterTypeInt: list.SetIntValue(h, intComponent(0)); break;
    case kParameterTypeInt2: list.SetInt2Value(h, int2(intComponent(0), intComponent(1))); break;
    case kParameterTypeInt3: list.SetInt3Value(h, int3(intComponent(0), intComponent(1), intComponent(2))); break;
    case kParameterTypeInt64: {
        int64_t v = 0;
        list.GetInt64Attribute(h, kAttrDefault, v, 0);
        list.SetInt64Value(h, v);
        break;
    }
    case kParameterTypeDouble: list.SetDoubleValue(h, component(0)); break;
    case kParameterTypeDouble2: list.SetDouble2Value(h, double2(component(0), component(1))); break;
    case kParameterTypeDouble3: list.SetDouble3Value(h, double3(component(0), component(1), component(2))); break;
    case kParameterTypeColor: list.SetColorValue(h, doubleRGB(component(0), component(1), component(2))); break;
    case kParameterTypeColorA:
        list.SetColorAValue(h, doubleRGBA(component(0), component(1), component(2), component(3)));
        break;
    case kParameterTypeString: {
        _KuString v;
        list.GetStringAttribute(h, kAttrDefault, v, 0);
        list.SetStringValue(h, v);
        break;
    }
    default: break; // Action, Group, Page and Parametric keep no default
    }
}

void ResetParametersToDefaults(IParameterList& list)
{
    const uint32_t count = list.GetParameterCount();
    for (uint32_t i = 0; i < count; ++i)
        ResetParameterToDefault(list, list.GetParameter(static_cast<int32_t>(i)));
}
