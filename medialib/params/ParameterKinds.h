// The parameter kinds: value layers between Parameter and the concrete
// kinds, and the kinds created by type id.
#pragma once

#include <memory>
#include <vector>

#include "params/ParameterKeyframeList.h"
#include "params/Parameter.h"
#include "params/ParametricCurve.h"
#include "serial/KuSerializeContext.h"

// "m_value" of each value type: single values as they are, composite values
// as nested maps, a curve set as its id (it is saved as an object of its
// own). Reading changes the value only when the key is present.
void WriteParameterValue(KuPropertyMap& map, bool value);
void WriteParameterValue(KuPropertyMap& map, int32_t value);
void WriteParameterValue(KuPropertyMap& map, int64_t value);
void WriteParameterValue(KuPropertyMap& map, double value);
void WriteParameterValue(KuPropertyMap& map, const _KuString& value);
void WriteParameterValue(KuPropertyMap& map, const double2& value);
void WriteParameterValue(KuPropertyMap& map, const double3& value);
void WriteParameterValue(KuPropertyMap& map, const doubleRGB& value);
void WriteParameterValue(KuPropertyMap& map, const doubleRGBA& value);
void WriteParameterValue(KuPropertyMap& map, const int2& value);
void WriteParameterValue(KuPropertyMap& map, const int3& value);
void WriteParameterValue(KuPropertyMap& map, const std::shared_ptr<ParametricCurveSet>& value);
void ReadParameterValue(const KuPropertyMap& map, bool& value);
void ReadParameterValue(const KuPropertyMap& map, int32_t& value);
void ReadParameterValue(const KuPropertyMap& map, int64_t& value);
void ReadParameterValue(const KuPropertyMap& map, double& value);
void ReadParameterValue(const KuPropertyMap& map, _KuString& value);
void ReadParameterValue(const KuPropertyMap& map, double2& value);
void ReadParameterValue(const KuPropertyMap& map, double3& value);
void ReadParameterValue(const KuPropertyMap& map, doubleRGB& value);
void ReadParameterValue(const KuPropertyMap& map, doubleRGBA& value);
void ReadParameterValue(const KuPropertyMap& map, int2& value);
void ReadParameterValue(const KuPropertyMap& map, int3& value);
// The curve set is found by its id once every object is loaded.
inline void ReadParameterValue(const KuPropertyMap&, std::shared_ptr<ParametricCurveSet>&) {}
template <typename T>
void CollectParameterValue(KuSerializeContext&, const T&)
{
}
void CollectParameterValue(KuSerializeContext& context, const std::shared_ptr<ParametricCurveSet>& value);
template <typename T>
void ResolveParameterValue(const KuPropertyMap&, KuSerializeContext&, T&)
{
}
void ResolveParameterValue(const KuPropertyMap& map, KuSerializeContext& context,
                           std::shared_ptr<ParametricCurveSet>& value);

// The value layer common to every kind with a value: the default, the
// current value and the keyframe list made with the first stored keyframe.
template <typename T, typename L>
class ParameterValued : public Parameter
{
public:
    using Value = T;
    using KeyframeList = L;
    using Parameter::Parameter;
    bool IsAnimatable() const override { return true; }

    int32_t GetKeyframeCount() const override { return m_keyframes ? m_keyframes->GetKeyframeCount() : 0; }
    int64_t GetKeyframeTime(int32_t index) const override { return m_keyframes ? m_keyframes->GetKeyframeTime(index) : 0; }
    void RemoveKeyframeAt(int64_t time) override
    {
        if (m_keyframes)
            m_keyframes->RemoveKeyframe(time);
    }
    void RemoveAllKeyframes() override { m_keyframes.reset(); }
    void AddKeyframe(int64_t time) override { SetValueAt(time, GetValueAtTime(time)); }
    int32_t GetKeyframeId(int32_t index) const override { return m_keyframes ? m_keyframes->GetKeyframeId(index) : 0; }
    void SetKeyframeTime(int32_t id, int64_t time) override
    {
        if (m_keyframes)
            m_keyframes->MoveKeyframe(id, time);
    }
    void UpdateValueAtTime(int64_t time) override { m_value = GetValueAtTime(time); }

    // Typed access; each takes m_lock (which is recursive).
    T GetValue()
    {
        KuCriticalSectionLock hold(m_lock);
        return m_value;
    }
    // True when the value changed; it is stored only then.
    bool SetValue(const T& value)
    {
        KuCriticalSectionLock hold(m_lock);
        if (value == m_value)
            return false;
        m_value = value;
        return true;
    }
    // The keyframes' value while the parameter is animated and has
    // keyframes, else the current value.
    T GetValueAtTime(int64_t time)
    {
        KuCriticalSectionLock hold(m_lock);
        T value = m_value;
        if (m_keyframes && IsAnimated() && m_keyframes->GetValueAt(time, &value) == 0)
            return value;
        return m_value;
    }
    // The keyframe's value; zero past the last keyframe; the current value
    // when there are no keyframes.
    T GetKeyframeValue(int32_t index)
    {
        KuCriticalSectionLock hold(m_lock);
        if (!m_keyframes)
            return m_value;
        T value = T();
        m_keyframes->GetKeyframeValue(index, &value);
        return value;
    }
    // Creates the keyframe list when missing; the value is not clamped.
    void SetValueAt(int64_t time, const T& value)
    {
        KuCriticalSectionLock hold(m_lock);
        if (!m_keyframes)
            m_keyframes = std::make_shared<L>(this);
        m_keyframes->SetValueAt(time, value);
    }

    // The keyframe list, saved as an object of its own.
    void CollectChildren(KuSerializeContext& context) override;
    // "m_value" and, with a keyframe list, its id under "m_keyframes".
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;

    T m_default{};
    T m_value{};
    std::shared_ptr<L> m_keyframes;
};

template <typename T, typename L>
void ParameterValued<T, L>::CollectChildren(KuSerializeContext& context)
{
    CollectParameterValue(context, m_value);
    context.Add(m_keyframes);
}

template <typename T, typename L>
void ParameterValued<T, L>::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Serialize(map, context);
    WriteParameterValue(map, m_value);
    SerializeReference(m_keyframes, map, u"m_keyframes");
}

template <typename T, typename L>
void ParameterValued<T, L>::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Deserialize(map, context);
    ReadParameterValue(map, m_value);
}

template <typename T, typename L>
void ParameterValued<T, L>::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    ResolveParameterValue(map, context, m_value);
    context.ResolveReference(m_keyframes, map, u"m_keyframes");
    if (m_keyframes)
        m_keyframes->m_parameter = this;
}

// Stepped values: a keyframe holds its value until the next one.
template <typename T, typename L, typename H>
class ParameterNoInterpolation : public ParameterValued<T, L>
{
public:
    using ParameterValued<T, L>::ParameterValued;
    int32_t GetKeyframeInterpolation(int32_t) const override { return kInterpolationHold; }
};

// Interpolated values.
template <typename T, typename L, typename H>
class ParameterAnimatable : public ParameterValued<T, L>
{
public:
    using ParameterValued<T, L>::ParameterValued;
    bool IsInterpolated() const override { return true; }
    int32_t GetKeyframeInterpolation(int32_t index) const override
    {
        return this->m_keyframes ? this->m_keyframes->GetKeyframeInterpolation(index) : 0;
    }
    void SetKeyframeInterpolation(int32_t index, int32_t kind) override
    {
        if (this->m_keyframes)
            this->m_keyframes->SetKeyframeInterpolation(index, kind);
    }
    std::shared_ptr<IEvaluator> GetKeyframeEvaluator(int32_t index) const override
    {
        return this->m_keyframes ? this->m_keyframes->GetKeyframeEvaluator(index) : nullptr;
    }
    void SetKeyframeEvaluator(int32_t index, std::shared_ptr<IEvaluator> evaluator) override
    {
        if (this->m_keyframes)
            this->m_keyframes->SetKeyframeEvaluator(index, std::move(evaluator));
    }
};

// Rates and integrals of the double and colour kinds.
template <typename Base>
class ParameterWithRate : public Base
{
public:
    using Base::Base;
    using T = typename Base::Value;
    // Value units per second; 0 without keyframes.
    T GetRateAtTime(int64_t time)
    {
        KuCriticalSectionLock hold(this->m_lock);
        return this->m_keyframes ? this->m_keyframes->Rate(time) : T() * 0.0;
    }
    // Value units times seconds; without keyframes the current value held.
    T Integrate(int64_t t0, int64_t t1)
    {
        KuCriticalSectionLock hold(this->m_lock);
        if (this->m_keyframes)
            return this->m_keyframes->Integrate(t0, t1);
        return this->m_value * static_cast<double>(t1 - t0) / kTimeUnitsPerSecond;
    }
};

// Interpolated real values with display settings; on these kinds the units
// and linked-parameter attributes are the kind's own fields.
template <typename T, typename L, typename H>
class ParameterAnimatableDouble : public ParameterAnimatable<T, L, H>
{
public:
    using ParameterAnimatable<T, L, H>::ParameterAnimatable;
    bool HasKeyframeTangents() const override { return true; }
    void GetKeyframeTangents(int32_t index, int32_t which, int32_t component, int64_t* time, double* value) const override
    {
        if (this->m_keyframes)
            this->m_keyframes->GetKeyframeTangents(index, which, component, time, value);
    }
    void SetKeyframeTangents(int32_t index, int32_t which, int32_t component, int64_t time, double value) override
    {
        if (this->m_keyframes)
            this->m_keyframes->SetKeyframeTangents(index, which, component, time, value);
    }

    // The double layer's own keys, replacing the base's texts.
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;

    double m_increment = 0.1;
    int32_t m_digitsmin = 2;
    int32_t m_digitsmax = 2;
    _KuString m_units;
    _KuString m_linkedparameterlabel;
    _KuString m_linkedparametertype;

protected:
    const _KuString* stringField(int32_t id) const override
    {
        switch (id) {
        case kAttrLinkedLabel: return &m_linkedparameterlabel;
        case kAttrLinkedType: return &m_linkedparametertype;
        case kAttrUnits: return &m_units;
        default: return Parameter::stringField(id);
        }
    }
};

template <typename T, typename L, typename H>
void ParameterAnimatableDouble<T, L, H>::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterAnimatable<T, L, H>::Serialize(map, context);
    map[u"m_increment"] = m_increment;
    map[u"m_digitsmin"] = int(m_digitsmin);
    map[u"m_digitsmax"] = int(m_digitsmax);
    map[u"m_units"] = m_units;
    map[u"m_linkedparameterlabel"] = m_linkedparameterlabel;
    map[u"m_linkedparametertype"] = m_linkedparametertype;
}

template <typename T, typename L, typename H>
void ParameterAnimatableDouble<T, L, H>::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterAnimatable<T, L, H>::Deserialize(map, context);
    auto at = [&](const char16_t* key) {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    };
    if (auto p = at(u"m_increment"))
        m_increment = p->AsDouble();
    if (auto p = at(u"m_digitsmin"))
        m_digitsmin = p->AsInt();
    if (auto p = at(u"m_digitsmax"))
        m_digitsmax = p->AsInt();
    if (auto p = at(u"m_units"))
        m_units = p->AsString();
    if (auto p = at(u"m_linkedparameterlabel"))
        m_linkedparameterlabel = p->AsString();
    if (auto p = at(u"m_linkedparametertype"))
        m_linkedparametertype = p->AsString();
}

#define KU_PARAMETER_KIND_HEAD(Name, Base, TypeId)                                                                  \
public:                                                                                                              \
    Name(IParameterList* list, _KuString name) : Base(list, std::move(name)) { init(); }                             \
    Name() : Base(nullptr, _KuString()) { init(); }                                                                  \
    _KuString TypeName() const override { return KU_TYPE_NAME(Name); }                                               \
    int32_t GetType() const override { return TypeId; }                                                              \
    HRESULT GetDoubleAttribute(int32_t id, double& value, int32_t index) const override;                             \
    HRESULT GetInt64Attribute(int32_t id, int64_t& value) const override;                                            \
    HRESULT GetIntAttribute(int32_t id, int32_t& value, int32_t index) const override;                               \
    HRESULT GetStringAttribute(int32_t id, _KuString& value, int32_t index) const override;                          \
    HRESULT SetDoubleAttribute(int32_t id, double value, int32_t index) override;                                    \
    HRESULT SetInt64Attribute(int32_t id, int64_t value) override;                                                   \
    HRESULT SetIntAttribute(int32_t id, int32_t value, int32_t index) override;                                      \
    HRESULT SetStringAttribute(int32_t id, const _KuString& value, int32_t index) override;                          \
    int32_t GetAttributeSize(int32_t id) const override;                                                             \
    void ClearAttribute(int32_t id) override;                                                                        \
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;                                        \
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;

class ParameterAction : public Parameter
{
    KU_PARAMETER_KIND_HEAD(ParameterAction, Parameter, kParameterTypeAction)
private:
    void init() {}
};

class ParameterBoolean
    : public ParameterNoInterpolation<bool, ParameterKeyframeListBoolean, SerializationHelperFundamental<bool>>
{
    KU_PARAMETER_KIND_HEAD(ParameterBoolean, ParameterNoInterpolation, kParameterTypeBoolean)
private:
    void init() {}
};

// The value is the index of the selected entry.
class ParameterChoice
    : public ParameterNoInterpolation<int32_t, ParameterKeyframeListInt, SerializationHelperFundamental<int32_t>>
{
    KU_PARAMETER_KIND_HEAD(ParameterChoice, ParameterNoInterpolation, kParameterTypeChoice)
public:
    std::vector<ChoiceEntry> m_choices;

private:
    void init() {}
};

class ParameterColor
    : public ParameterWithRate<ParameterAnimatable<doubleRGB, ParameterKeyframeListDoubleRGB, SerializationHelperStruct<doubleRGB>>>
{
    KU_PARAMETER_KIND_HEAD(ParameterColor, ParameterWithRate, kParameterTypeColor)
private:
    void init() {}
};

class ParameterColorA
    : public ParameterWithRate<ParameterAnimatable<doubleRGBA, ParameterKeyframeListDoubleRGBA, SerializationHelperStruct<doubleRGBA>>>
{
    KU_PARAMETER_KIND_HEAD(ParameterColorA, ParameterWithRate, kParameterTypeColorA)
public:
    // Zero past the last keyframe is opaque black.
    doubleRGBA GetKeyframeValue(int32_t index)
    {
        KuCriticalSectionLock hold(m_lock);
        if (!m_keyframes)
            return m_value;
        doubleRGBA value(0, 0, 0, 1.0);
        m_keyframes->GetKeyframeValue(index, &value);
        return value;
    }

private:
    void init() {}
};

class ParameterDouble
    : public ParameterWithRate<ParameterAnimatableDouble<double, ParameterKeyframeListDouble, SerializationHelperFundamental<double>>>
{
    KU_PARAMETER_KIND_HEAD(ParameterDouble, ParameterWithRate, kParameterTypeDouble)
public:
    ValueRange<double> m_range;
    ValueRange<double> m_displayrange{0.0, 1.0};
    uint32_t m_flags = 0;

    // Compared before clamping: an input that differs from the value counts
    // as a change even when it clamps to the value. NaN is stored as NaN.
    bool SetValue(double value)
    {
        KuCriticalSectionLock hold(m_lock);
        if (value == m_value)
            return false;
        m_value = value < m_range.low ? m_range.low : value > m_range.high ? m_range.high : value;
        return true;
    }

private:
    void init() {}
};

class ParameterDouble2
    : public ParameterWithRate<ParameterAnimatableDouble<double2, ParameterKeyframeListDouble2, SerializationHelperStruct<double2>>>
{
    KU_PARAMETER_KIND_HEAD(ParameterDouble2, ParameterWithRate, kParameterTypeDouble2)
public:
    ValueRange<double> m_range[2];
    ValueRange<double> m_displayrange[2] = {{0.0, 1.0}, {0.0, 1.0}};

private:
    void init() {}
};

class ParameterDouble3
    : public ParameterWithRate<ParameterAnimatableDouble<double3, ParameterKeyframeListDouble3, SerializationHelperStruct<double3>>>
{
    KU_PARAMETER_KIND_HEAD(ParameterDouble3, ParameterWithRate, kParameterTypeDouble3)
public:
    ValueRange<double> m_range[3];
    ValueRange<double> m_displayrange[3] = {{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}};

private:
    void init() {}
};

class ParameterGroup : public Parameter
{
    KU_PARAMETER_KIND_HEAD(ParameterGroup, Parameter, kParameterTypeGroup)
public:
    bool m_ignored = true;
    bool m_groupflag = true;

private:
    void init() {}
};

class ParameterInt : public ParameterNoInterpolation<int32_t, ParameterKeyframeListInt, SerializationHelperFundamental<int32_t>>
{
    KU_PARAMETER_KIND_HEAD(ParameterInt, ParameterNoInterpolation, kParameterTypeInt)
public:
    ValueRange<int32_t> m_range;
    ValueRange<int32_t> m_displayrange{0, 100};
    int32_t m_subtype = 0;

    // Compared before clamping, as for ParameterDouble.
    bool SetValue(int32_t value)
    {
        KuCriticalSectionLock hold(m_lock);
        if (value == m_value)
            return false;
        m_value = value < m_range.low ? m_range.low : value > m_range.high ? m_range.high : value;
        return true;
    }

private:
    void init() {}
};

class ParameterInt2 : public ParameterNoInterpolation<int2, ParameterKeyframeListInt2, SerializationHelperStruct<int2>>
{
    KU_PARAMETER_KIND_HEAD(ParameterInt2, ParameterNoInterpolation, kParameterTypeInt2)
public:
    ValueRange<int32_t> m_range[2];
    ValueRange<int32_t> m_displayrange[2] = {{0, 100}, {0, 100}};

private:
    void init() {}
};

class ParameterInt3 : public ParameterNoInterpolation<int3, ParameterKeyframeListInt3, SerializationHelperStruct<int3>>
{
    KU_PARAMETER_KIND_HEAD(ParameterInt3, ParameterNoInterpolation, kParameterTypeInt3)
public:
    ValueRange<int32_t> m_range[3];
    ValueRange<int32_t> m_displayrange[3] = {{0, 100}, {0, 100}, {0, 100}};

private:
    void init() {}
};

class ParameterPage : public Parameter
{
    KU_PARAMETER_KIND_HEAD(ParameterPage, Parameter, kParameterTypePage)
public:
    std::vector<_KuString> m_children;

private:
    void init() {}
};

// Starts with a curve set of exactly one empty curve; the default stays
// empty.
class ParameterParametric
    : public ParameterAnimatable<std::shared_ptr<ParametricCurveSet>, ParameterKeyframeListParametric,
                                 SerializationHelperFundamental<std::shared_ptr<ParametricCurveSet>>>
{
    KU_PARAMETER_KIND_HEAD(ParameterParametric, ParameterAnimatable, kParameterTypeParametric)
public:
    int32_t m_dimension = 1;

private:
    void init()
    {
        m_value = std::make_shared<ParametricCurveSet>();
        m_value->SetCurveCount(1);
    }
};

class ParameterString
    : public ParameterNoInterpolation<_KuString, ParameterKeyframeListString, SerializationHelperFundamental<_KuString>>
{
    KU_PARAMETER_KIND_HEAD(ParameterString, ParameterNoInterpolation, kParameterTypeString)
public:
    int32_t m_subtype = 0;

private:
    void init() {}
};

class ParameterInt64
    : public ParameterNoInterpolation<int64_t, ParameterKeyframeListInt64, SerializationHelperFundamental<int64_t>>
{
    KU_PARAMETER_KIND_HEAD(ParameterInt64, ParameterNoInterpolation, kParameterTypeInt64)
public:
    // Both full when made by name; loading starts from the 32-bit range and
    // (0, 100), which a map that lacks the keys keeps.
    ValueRange<int64_t> m_range;
    ValueRange<int64_t> m_displayrange;
    int32_t m_subtype = 0;

private:
    void init() {}
};

#undef KU_PARAMETER_KIND_HEAD

// A parameter, or a parameter list, by its stored type name, deserialised;
// null for any other type.
std::shared_ptr<KuSerializable> CreateParameterByTypeName(const KuPropertyMap& map, KuSerializeContext& context);

// A new parameter of the kind that the type id names, or null for an id
// that names no creatable kind (0, 2, 11 and outside 1..18).
std::shared_ptr<Parameter> MakeParameterOfType(int32_t typeId, IParameterList* list, _KuString name);
