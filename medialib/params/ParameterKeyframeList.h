// Keyframe lists: keyframes in time order, owned by one parameter. Keyframe
// ids are given out in order from m_idafter and never reused in a list.
// A list has no lock: its parameter's lock guards it.
#pragma once

#include <memory>
#include <vector>

#include "params/ParameterKeyframe.h"
#include "params/ParametricCurve.h"

class Parameter;

class ParameterKeyframeList : public KuSerializable, public std::enable_shared_from_this<ParameterKeyframeList>
{
public:
    explicit ParameterKeyframeList(Parameter* owner = nullptr) : m_parameter(owner) {}
    ~ParameterKeyframeList() override;
    _KuString TypeName() const override { return u"ParameterKeyframeList"; }

    int32_t GetKeyframeCount() const { return static_cast<int32_t>(m_keyframes.size()); }
    // Null past the end.
    std::shared_ptr<ParameterKeyframe> GetKeyframe(int32_t index) const;
    // Direction 0: the first keyframe at exactly the time; 1 or more: the
    // first later one; negative: the last earlier one. KU_E_NOT_PRESENT
    // (index untouched) when there is none.
    HRESULT FindKeyframe(int64_t time, int32_t direction, int32_t* index) const;
    // -1 when no keyframe has the id.
    int32_t FindKeyframeById(int32_t id) const;
    // The keyframes around a time and the fraction between them (0 .. 1);
    // at or before the first keyframe, previous is the first and no next.
    void FindSurroundingKeyframes(int64_t time, std::shared_ptr<ParameterKeyframe>& previous,
                                  std::shared_ptr<ParameterKeyframe>& next, double* fraction = nullptr) const;
    // Before the first keyframe at the same or a later time.
    void InsertKeyframe(const std::shared_ptr<ParameterKeyframe>& keyframe);
    // The first keyframe at exactly that time.
    HRESULT RemoveKeyframe(int64_t time);
    // Takes the keyframe out, gives it the time and inserts it again; an
    // unknown id changes nothing.
    void MoveKeyframe(int32_t id, int64_t time);

    // The first keyframe not earlier than the time, or the count.
    int32_t FindInsertIndex(int64_t time) const;
    // The first keyframe not earlier than the time, or null.
    std::shared_ptr<ParameterKeyframe> FindKeyframeAtOrAfter(int64_t time) const;
    // Positions outside the list change nothing.
    void RemoveKeyframeAt(int32_t index);
    void MoveKeyframeAt(int32_t index, int64_t time);
    // Keyframes exactly at start or end stay.
    void RemoveKeyframesOutside(int64_t start, int64_t end);
    void ShiftKeyframes(int64_t offset);

    // The keyframes, each saved as an object of its own.
    void CollectChildren(KuSerializeContext& context) override;
    // "m_keyframes" (ids, only when there are keyframes) and "m_idafter".
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    // The keyframes in their saved order; unknown ids are dropped.
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;

    // Accessors by position; positions outside the list answer 0 or nothing.
    int64_t GetKeyframeTime(int32_t index) const;
    int32_t GetKeyframeId(int32_t index) const;
    int32_t GetKeyframeInterpolation(int32_t index) const;
    void SetKeyframeInterpolation(int32_t index, int32_t kind);
    std::shared_ptr<IEvaluator> GetKeyframeEvaluator(int32_t index) const;
    // Also makes the keyframe's interpolation kind 9.
    void SetKeyframeEvaluator(int32_t index, std::shared_ptr<IEvaluator> evaluator);

    std::vector<std::shared_ptr<ParameterKeyframe>> m_keyframes; // by time, ascending
    int32_t m_idafter = 1;
    Parameter* m_parameter; // the owning parameter; not kept alive

protected:
    // The keyframe at a time, or a new one with the next id.
    template <typename K, typename T>
    void setValueAt(int64_t time, const T& value)
    {
        int32_t index = 0;
        if (FindKeyframe(time, 0, &index) == 0) {
            static_cast<K&>(*m_keyframes[std::size_t(index)]).SetValue(value);
            return;
        }
        InsertKeyframe(std::make_shared<K>(time, m_idafter++, value));
    }
};

// Typed operations shared by every list kind.
template <typename T, typename K>
class ParameterKeyframeListOf : public ParameterKeyframeList
{
public:
    using Value = T;
    using Keyframe = K;
    using ParameterKeyframeList::ParameterKeyframeList;

    HRESULT GetKeyframeValue(int32_t index, T* out) const
    {
        const auto keyframe = GetKeyframe(index);
        if (!keyframe)
            return KU_E_NOT_PRESENT;
        *out = static_cast<const K&>(*keyframe).GetValue();
        return KU_S_OK;
    }
    // Sets the keyframe at exactly that time or adds one; values are stored
    // as given (a curve set is shared, not copied).
    int32_t SetValueAt(int64_t time, const T& value)
    {
        setValueAt<K>(time, value);
        return 0;
    }
};

template <typename T, typename K, typename H>
class ParameterKeyframeListNoInterpolation : public ParameterKeyframeListOf<T, K>
{
public:
    using ParameterKeyframeListOf<T, K>::ParameterKeyframeListOf;

    // The earlier keyframe's value; KU_E_NOT_PRESENT for an empty list.
    HRESULT GetValueAt(int64_t time, T* out) const
    {
        std::shared_ptr<ParameterKeyframe> previous, next;
        this->FindSurroundingKeyframes(time, previous, next);
        if (!previous)
            return KU_E_NOT_PRESENT;
        *out = static_cast<const K&>(*previous).GetValue();
        return KU_S_OK;
    }
};

template <typename T, typename K>
class ParameterKeyframeListInterpolated : public ParameterKeyframeListOf<T, K>
{
public:
    using ParameterKeyframeListOf<T, K>::ParameterKeyframeListOf;

    // The value between two keyframes; the previous keyframe's kind shapes
    // it. This layer leaves the output alone.
    virtual void InterpolateKeyframes(double, const std::shared_ptr<ParameterKeyframe>&,
                                      const std::shared_ptr<ParameterKeyframe>&, const T&, const T&, T*) const
    {
    }

    // The nearest keyframe's value outside the keyframes, the interpolation
    // between them; KU_E_NOT_PRESENT for an empty list.
    HRESULT GetValueAt(int64_t time, T* out) const
    {
        std::shared_ptr<ParameterKeyframe> previous, next;
        double fraction = 0.0;
        this->FindSurroundingKeyframes(time, previous, next, &fraction);
        if (!previous)
            return KU_E_NOT_PRESENT;
        const T v0 = static_cast<const K&>(*previous).GetValue();
        if (!next) {
            *out = v0;
            return KU_S_OK;
        }
        InterpolateKeyframes(fraction, previous, next, v0, static_cast<const K&>(*next).GetValue(), out);
        return KU_S_OK;
    }
};

// Lists of real components (double and colour kinds): value, rate of change
// per second and integral in value-seconds, channel by channel.
template <typename T, typename K>
class ParameterKeyframeListChannels : public ParameterKeyframeListInterpolated<T, K>
{
public:
    using ParameterKeyframeListInterpolated<T, K>::ParameterKeyframeListInterpolated;

    void InterpolateKeyframes(double fraction, const std::shared_ptr<ParameterKeyframe>& previous,
                              const std::shared_ptr<ParameterKeyframe>& next, const T&, const T&, T* out) const override;
    // Rate of change per second at a time; 0 outside two keyframes.
    T Rate(int64_t time) const;
    // Integral over [t0, t1]; the first and last values hold outside.
    T Integrate(int64_t t0, int64_t t1) const;
    // Handles of the double kinds: which 1 incoming, 2 outgoing. Setting
    // one handle of a kind-7 keyframe mirrors the other.
    void GetKeyframeTangents(int32_t index, int32_t which, int32_t component, int64_t* time, double* value) const;
    void SetKeyframeTangents(int32_t index, int32_t which, int32_t component, int64_t time, double value);
};

#define KU_KEYFRAME_LIST(Name, Base)                                                                                  \
    class Name : public Base                                                                                          \
    {                                                                                                                 \
    public:                                                                                                           \
        using Base::Base;                                                                                             \
        _KuString TypeName() const override { return KU_TYPE_NAME(Name); }                                           \
    };

using StepBoolList = ParameterKeyframeListNoInterpolation<bool, ParameterKeyframeBoolean, SerializationHelperFundamental<bool>>;
using StepIntList = ParameterKeyframeListNoInterpolation<int32_t, ParameterKeyframeInt, SerializationHelperFundamental<int32_t>>;
using StepInt64List = ParameterKeyframeListNoInterpolation<int64_t, ParameterKeyframeInt64, SerializationHelperFundamental<int64_t>>;
using StepInt2List = ParameterKeyframeListNoInterpolation<int2, ParameterKeyframeInt2, SerializationHelperStruct<int2>>;
using StepInt3List = ParameterKeyframeListNoInterpolation<int3, ParameterKeyframeInt3, SerializationHelperStruct<int3>>;
using StepStringList = ParameterKeyframeListNoInterpolation<_KuString, ParameterKeyframeString, SerializationHelperFundamental<_KuString>>;

KU_KEYFRAME_LIST(ParameterKeyframeListBoolean, StepBoolList)
KU_KEYFRAME_LIST(ParameterKeyframeListInt, StepIntList)
KU_KEYFRAME_LIST(ParameterKeyframeListChoice, StepIntList) // made only when loading data that names it
KU_KEYFRAME_LIST(ParameterKeyframeListInt64, StepInt64List)
KU_KEYFRAME_LIST(ParameterKeyframeListInt2, StepInt2List)
KU_KEYFRAME_LIST(ParameterKeyframeListInt3, StepInt3List)
KU_KEYFRAME_LIST(ParameterKeyframeListString, StepStringList)

using InterpDoubleList = ParameterKeyframeListChannels<double, ParameterKeyframeDouble>;
using InterpDouble2List = ParameterKeyframeListChannels<double2, ParameterKeyframeDouble2>;
using InterpDouble3List = ParameterKeyframeListChannels<double3, ParameterKeyframeDouble3>;
using InterpRGBList = ParameterKeyframeListChannels<doubleRGB, ParameterKeyframeDoubleRGB>;
using InterpRGBAList = ParameterKeyframeListChannels<doubleRGBA, ParameterKeyframeDoubleRGBA>;

KU_KEYFRAME_LIST(ParameterKeyframeListDouble, InterpDoubleList)
KU_KEYFRAME_LIST(ParameterKeyframeListDouble2, InterpDouble2List)
KU_KEYFRAME_LIST(ParameterKeyframeListDouble3, InterpDouble3List)
KU_KEYFRAME_LIST(ParameterKeyframeListDoubleRGB, InterpRGBList)
KU_KEYFRAME_LIST(ParameterKeyframeListDoubleRGBA, InterpRGBAList)
#undef KU_KEYFRAME_LIST

// Curve sets: between two keyframes a new set whose curves blend the two
// keyframes' curves at the plain fraction; outside them the keyframe's own
// set.
class ParameterKeyframeListParametric
    : public ParameterKeyframeListInterpolated<std::shared_ptr<ParametricCurveSet>, ParameterKeyframeParametric>
{
public:
    using ParameterKeyframeListInterpolated::ParameterKeyframeListInterpolated;
    _KuString TypeName() const override { return u"ParameterKeyframeListParametric"; }
    void InterpolateKeyframes(double fraction, const std::shared_ptr<ParameterKeyframe>& previous,
                              const std::shared_ptr<ParameterKeyframe>& next,
                              const std::shared_ptr<ParametricCurveSet>& v0,
                              const std::shared_ptr<ParametricCurveSet>& v1,
                              std::shared_ptr<ParametricCurveSet>* out) const override;
};
