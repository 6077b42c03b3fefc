// Keyframe lists: keyframes in time order, owned by one parameter. Keyframe
// ids are given out in order from m_idafter and never reused in a list.
#pragma once

#include <memory>
#include <vector>

#include "params/ParameterKeyframe.h"

class Parameter;

class ParameterKeyframeList : public KuSerializable, public std::enable_shared_from_this<ParameterKeyframeList>
{
public:
    explicit ParameterKeyframeList(Parameter* owner = nullptr) : m_parameter(owner) {}
    ~ParameterKeyframeList() override;
    _KuString TypeName() const override { return u"ParameterKeyframeList"; }

    std::vector<std::shared_ptr<ParameterKeyframe>> m_keyframes; // by time, ascending
    int32_t m_idafter = 1;
    Parameter* m_parameter; // the owning parameter; not kept alive
};

template <typename T, typename K, typename H>
class ParameterKeyframeListNoInterpolation : public ParameterKeyframeList
{
public:
    using Value = T;
    using Keyframe = K;
    using ParameterKeyframeList::ParameterKeyframeList;
};

template <typename T, typename K>
class ParameterKeyframeListInterpolated : public ParameterKeyframeList
{
public:
    using Value = T;
    using Keyframe = K;
    using ParameterKeyframeList::ParameterKeyframeList;
};

#define KU_KEYFRAME_LIST(Name, Base)                                                                                  \
    class Name : public Base                                                                                          \
    {                                                                                                                 \
    public:                                                                                                           \
        using Base::Base;                                                                                             \
        _KuString TypeName() const override { return KU_TYPE_NAME(Name); }                                                     \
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

using InterpDoubleList = ParameterKeyframeListInterpolated<double, ParameterKeyframeDouble>;
using InterpDouble2List = ParameterKeyframeListInterpolated<double2, ParameterKeyframeDouble2>;
using InterpDouble3List = ParameterKeyframeListInterpolated<double3, ParameterKeyframeDouble3>;
using InterpRGBList = ParameterKeyframeListInterpolated<doubleRGB, ParameterKeyframeDoubleRGB>;
using InterpRGBAList = ParameterKeyframeListInterpolated<doubleRGBA, ParameterKeyframeDoubleRGBA>;
using InterpParametricList =
    ParameterKeyframeListInterpolated<std::shared_ptr<ParametricCurveSet>, ParameterKeyframeParametric>;

KU_KEYFRAME_LIST(ParameterKeyframeListDouble, InterpDoubleList)
KU_KEYFRAME_LIST(ParameterKeyframeListDouble2, InterpDouble2List)
KU_KEYFRAME_LIST(ParameterKeyframeListDouble3, InterpDouble3List)
KU_KEYFRAME_LIST(ParameterKeyframeListDoubleRGB, InterpRGBList)
KU_KEYFRAME_LIST(ParameterKeyframeListDoubleRGBA, InterpRGBAList)
KU_KEYFRAME_LIST(ParameterKeyframeListParametric, InterpParametricList)
#undef KU_KEYFRAME_LIST
