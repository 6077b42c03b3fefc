// The parameter kinds: value layers between Parameter and the concrete
// kinds, and the kinds created by type id.
#pragma once

#include <memory>
#include <vector>

#include "params/ParameterKeyframeList.h"
#include "params/Parameter.h"
#include "params/ParametricCurve.h"

// Stepped values: a keyframe holds its value until the next one.
template <typename T, typename L, typename H>
class ParameterNoInterpolation : public Parameter
{
public:
    using Value = T;
    using KeyframeList = L;
    using Parameter::Parameter;
    bool IsAnimatable() const override { return true; }

    T m_default{};
    T m_value{};
    std::shared_ptr<L> m_keyframes; // made with the first stored keyframe
};

// Interpolated values.
template <typename T, typename L, typename H>
class ParameterAnimatable : public Parameter
{
public:
    using Value = T;
    using KeyframeList = L;
    using Parameter::Parameter;
    bool IsAnimatable() const override { return true; }
    bool IsInterpolated() const override { return true; }

    T m_default{};
    T m_value{};
    std::shared_ptr<L> m_keyframes;
};

// Interpolated real values with display settings; on these kinds the units
// and linked-parameter attributes are the kind's own fields.
template <typename T, typename L, typename H>
class ParameterAnimatableDouble : public ParameterAnimatable<T, L, H>
{
public:
    using ParameterAnimatable<T, L, H>::ParameterAnimatable;
    bool HasKeyframeTangents() const override { return true; }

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
    void ClearAttribute(int32_t id) override;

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
    : public ParameterAnimatable<doubleRGB, ParameterKeyframeListDoubleRGB, SerializationHelperStruct<doubleRGB>>
{
    KU_PARAMETER_KIND_HEAD(ParameterColor, ParameterAnimatable, kParameterTypeColor)
private:
    void init() {}
};

class ParameterColorA
    : public ParameterAnimatable<doubleRGBA, ParameterKeyframeListDoubleRGBA, SerializationHelperStruct<doubleRGBA>>
{
    KU_PARAMETER_KIND_HEAD(ParameterColorA, ParameterAnimatable, kParameterTypeColorA)
private:
    void init() {}
};

class ParameterDouble
    : public ParameterAnimatableDouble<double, ParameterKeyframeListDouble, SerializationHelperFundamental<double>>
{
    KU_PARAMETER_KIND_HEAD(ParameterDouble, ParameterAnimatableDouble, kParameterTypeDouble)
public:
    ValueRange<double> m_range;
    ValueRange<double> m_displayrange{0.0, 1.0};
    uint32_t m_flags = 0;

private:
    void init() {}
};

class ParameterDouble2
    : public ParameterAnimatableDouble<double2, ParameterKeyframeListDouble2, SerializationHelperStruct<double2>>
{
    KU_PARAMETER_KIND_HEAD(ParameterDouble2, ParameterAnimatableDouble, kParameterTypeDouble2)
public:
    ValueRange<double> m_range[2];
    ValueRange<double> m_displayrange[2] = {{0.0, 1.0}, {0.0, 1.0}};

private:
    void init() {}
};

class ParameterDouble3
    : public ParameterAnimatableDouble<double3, ParameterKeyframeListDouble3, SerializationHelperStruct<double3>>
{
    KU_PARAMETER_KIND_HEAD(ParameterDouble3, ParameterAnimatableDouble, kParameterTypeDouble3)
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
    ValueRange<int64_t> m_range;
    ValueRange<int64_t> m_displayrange; // the full range, not (0, 100)
    int32_t m_subtype = 0;

private:
    void init() {}
};

#undef KU_PARAMETER_KIND_HEAD

// A new parameter of the kind that the type id names, or null for an id
// that names no creatable kind (0, 2, 11 and outside 1..18).
std::shared_ptr<Parameter> MakeParameterOfType(int32_t typeId, IParameterList* list, _KuString name);
