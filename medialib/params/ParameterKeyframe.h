// Keyframes: a time, an id unique within the keyframe list, the
// interpolation kind of the segment that starts here, an optional easing
// evaluator, and the value.
#pragma once

#include <array>
#include <memory>

#include "params/KuSerializable.h"
#include "params/ParamTypes.h"

class IEvaluator;
class KuPropertyMap;
class ParametricCurveSet;

// "m_data" of each value kind: single values replace what the key held,
// nested maps and lists are added only when the key is absent. Reading
// sets only what is present.
void SerializeKeyframeData(KuPropertyMap& map, bool value);
void SerializeKeyframeData(KuPropertyMap& map, int32_t value);
void SerializeKeyframeData(KuPropertyMap& map, int64_t value);
void SerializeKeyframeData(KuPropertyMap& map, const _KuString& value);
void SerializeKeyframeData(KuPropertyMap& map, const int2& value);
void SerializeKeyframeData(KuPropertyMap& map, const int3& value);
void SerializeKeyframeData(KuPropertyMap& map, const KeyframeComponent& value);
void SerializeKeyframeData(KuPropertyMap& map, const std::array<KeyframeComponent, 2>& value);
void SerializeKeyframeData(KuPropertyMap& map, const std::array<KeyframeComponent, 3>& value);
void SerializeKeyframeData(KuPropertyMap& map, const doubleRGB& value);
void SerializeKeyframeData(KuPropertyMap& map, const doubleRGBA& value);
void SerializeKeyframeData(KuPropertyMap& map, const std::shared_ptr<ParametricCurveSet>& value);
void DeserializeKeyframeData(const KuPropertyMap& map, bool& value);
void DeserializeKeyframeData(const KuPropertyMap& map, int32_t& value);
void DeserializeKeyframeData(const KuPropertyMap& map, int64_t& value);
void DeserializeKeyframeData(const KuPropertyMap& map, _KuString& value);
void DeserializeKeyframeData(const KuPropertyMap& map, int2& value);
void DeserializeKeyframeData(const KuPropertyMap& map, int3& value);
void DeserializeKeyframeData(const KuPropertyMap& map, KeyframeComponent& value);
void DeserializeKeyframeData(const KuPropertyMap& map, std::array<KeyframeComponent, 2>& value);
void DeserializeKeyframeData(const KuPropertyMap& map, std::array<KeyframeComponent, 3>& value);
void DeserializeKeyframeData(const KuPropertyMap& map, doubleRGB& value);
void DeserializeKeyframeData(const KuPropertyMap& map, doubleRGBA& value);
// The curve set is found by its id after the load: nothing to read here.
inline void DeserializeKeyframeData(const KuPropertyMap&, std::shared_ptr<ParametricCurveSet>&) {}

// Interpolation kinds of a segment.
enum KeyframeInterpolation : int32_t
{
    kInterpolationLinear = 1,
    kInterpolationHold = 2,
    kInterpolationEaseOut = 3,
    kInterpolationEaseIn = 4,
    kInterpolationEaseInOut = 5,
    kInterpolationSmooth = 6,
    kInterpolationMirroredTangents = 7,
    kInterpolationFreeTangents = 8,
    kInterpolationEvaluator = 9,
};

class ParameterKeyframe : public KuSerializable, public std::enable_shared_from_this<ParameterKeyframe>
{
public:
    ParameterKeyframe(int64_t time = 0, int32_t id = 0) : m_ntTime(time), m_id(id) {}
    _KuString TypeName() const override { return u"ParameterKeyframe"; }
    // The evaluator, when set.
    void CollectChildren(KuSerializeContext& context) override;
    // "m_ntTime", "m_id", "m_type" and, with an evaluator, its id.
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    // The evaluator from its id; cleared without one.
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;
    std::shared_ptr<IEvaluator> GetEvaluator() const { return m_evaluator; }

    int64_t m_ntTime;
    int32_t m_id;
    int32_t m_type = kInterpolationHold;
    std::shared_ptr<IEvaluator> m_evaluator;
};

// Selects how a value type is stored: as a single value or as a map of its
// components.
template <typename T>
struct SerializationHelperFundamental
{
};
template <typename T>
struct SerializationHelperStruct
{
};

// Stepped keyframes: the value holds until the next keyframe.
template <typename T, typename H>
class ParameterKeyframeNoInterpolation : public ParameterKeyframe
{
public:
    using Value = T;
    ParameterKeyframeNoInterpolation(int64_t time, int32_t id, T value) : ParameterKeyframe(time, id), m_data(std::move(value)) {}
    const T& GetValue() const { return m_data; }
    void SetValue(const T& value) { m_data = value; }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override
    {
        ParameterKeyframe::Serialize(map, context);
        SerializeKeyframeData(map, m_data);
    }
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override
    {
        ParameterKeyframe::Deserialize(map, context);
        DeserializeKeyframeData(map, m_data);
    }
    T m_data;
};

#define KU_STEPPED_KEYFRAME(Name, T, H)                                                                              \
    class Name : public ParameterKeyframeNoInterpolation<T, H<T>>                                                    \
    {                                                                                                                \
    public:                                                                                                          \
        Name(int64_t time = 0, int32_t id = 0, T value = T()) : ParameterKeyframeNoInterpolation(time, id, std::move(value)) {} \
        _KuString TypeName() const override { return KU_TYPE_NAME(Name); }                                                    \
    };

KU_STEPPED_KEYFRAME(ParameterKeyframeBoolean, bool, SerializationHelperFundamental)
KU_STEPPED_KEYFRAME(ParameterKeyframeInt, int32_t, SerializationHelperFundamental)
KU_STEPPED_KEYFRAME(ParameterKeyframeInt64, int64_t, SerializationHelperFundamental)
KU_STEPPED_KEYFRAME(ParameterKeyframeInt2, int2, SerializationHelperStruct)
KU_STEPPED_KEYFRAME(ParameterKeyframeInt3, int3, SerializationHelperStruct)
KU_STEPPED_KEYFRAME(ParameterKeyframeString, _KuString, SerializationHelperFundamental)
#undef KU_STEPPED_KEYFRAME

// Interpolated keyframes start with the linear kind.
template <typename Data, typename V>
class ParameterKeyframeInterpolated : public ParameterKeyframe
{
public:
    using Value = V;
    ParameterKeyframeInterpolated(int64_t time, int32_t id, Data data) : ParameterKeyframe(time, id), m_data(std::move(data))
    {
        m_type = kInterpolationLinear;
    }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override
    {
        ParameterKeyframe::Serialize(map, context);
        SerializeKeyframeData(map, m_data);
    }
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override
    {
        ParameterKeyframe::Deserialize(map, context);
        DeserializeKeyframeData(map, m_data);
    }
    Data m_data;
};

// Keyframes of real components. Channel c is component c of the value; the
// double kinds carry tangent handles per component, the colours none.
class ParameterKeyframeDouble : public ParameterKeyframeInterpolated<KeyframeComponent, double>
{
public:
    static constexpr int kChannels = 1;
    ParameterKeyframeDouble(int64_t time = 0, int32_t id = 0, double value = 0.0)
        : ParameterKeyframeInterpolated(time, id, KeyframeComponent(value)) {}
    _KuString TypeName() const override { return u"ParameterKeyframeDouble"; }
    double GetValue() const { return m_data.value; }
    void SetValue(double value) { m_data.value = value; }
    double Channel(int) const { return m_data.value; }
    KeyframeComponent* Component(int) { return &m_data; }
};

class ParameterKeyframeDouble2 : public ParameterKeyframeInterpolated<std::array<KeyframeComponent, 2>, double2>
{
public:
    static constexpr int kChannels = 2;
    ParameterKeyframeDouble2(int64_t time = 0, int32_t id = 0, double2 value = double2())
        : ParameterKeyframeInterpolated(time, id, {KeyframeComponent(value.x), KeyframeComponent(value.y)}) {}
    _KuString TypeName() const override { return u"ParameterKeyframeDouble2"; }
    double2 GetValue() const { return {m_data[0].value, m_data[1].value}; }
    void SetValue(const double2& v)
    {
        m_data[0].value = v.x;
        m_data[1].value = v.y;
    }
    double Channel(int c) const { return m_data[std::size_t(c)].value; }
    KeyframeComponent* Component(int c) { return c >= 0 && c < kChannels ? &m_data[std::size_t(c)] : nullptr; }
};

class ParameterKeyframeDouble3 : public ParameterKeyframeInterpolated<std::array<KeyframeComponent, 3>, double3>
{
public:
    static constexpr int kChannels = 3;
    ParameterKeyframeDouble3(int64_t time = 0, int32_t id = 0, double3 value = double3())
        : ParameterKeyframeInterpolated(time, id,
                                        {KeyframeComponent(value.x), KeyframeComponent(value.y), KeyframeComponent(value.z)}) {}
    _KuString TypeName() const override { return u"ParameterKeyframeDouble3"; }
    double3 GetValue() const { return {m_data[0].value, m_data[1].value, m_data[2].value}; }
    void SetValue(const double3& v)
    {
        m_data[0].value = v.x;
        m_data[1].value = v.y;
        m_data[2].value = v.z;
    }
    double Channel(int c) const { return m_data[std::size_t(c)].value; }
    KeyframeComponent* Component(int c) { return c >= 0 && c < kChannels ? &m_data[std::size_t(c)] : nullptr; }
};

class ParameterKeyframeDoubleRGB : public ParameterKeyframeInterpolated<doubleRGB, doubleRGB>
{
public:
    static constexpr int kChannels = 3;
    ParameterKeyframeDoubleRGB(int64_t time = 0, int32_t id = 0, doubleRGB value = doubleRGB())
        : ParameterKeyframeInterpolated(time, id, value) {}
    _KuString TypeName() const override { return u"ParameterKeyframeDoubleRGB"; }
    const doubleRGB& GetValue() const { return m_data; }
    void SetValue(const doubleRGB& v) { m_data = v; }
    double Channel(int c) const { return c == 0 ? m_data.r : c == 1 ? m_data.g : m_data.b; }
    KeyframeComponent* Component(int) { return nullptr; }
};

class ParameterKeyframeDoubleRGBA : public ParameterKeyframeInterpolated<doubleRGBA, doubleRGBA>
{
public:
    static constexpr int kChannels = 4;
    ParameterKeyframeDoubleRGBA(int64_t time = 0, int32_t id = 0, doubleRGBA value = doubleRGBA())
        : ParameterKeyframeInterpolated(time, id, value) {}
    _KuString TypeName() const override { return u"ParameterKeyframeDoubleRGBA"; }
    const doubleRGBA& GetValue() const { return m_data; }
    void SetValue(const doubleRGBA& v) { m_data = v; }
    double Channel(int c) const { return c == 0 ? m_data.r : c == 1 ? m_data.g : c == 2 ? m_data.b : m_data.a; }
    KeyframeComponent* Component(int) { return nullptr; }
};

// Shares the curve set it is given.
class ParameterKeyframeParametric
    : public ParameterKeyframeInterpolated<std::shared_ptr<ParametricCurveSet>, std::shared_ptr<ParametricCurveSet>>
{
public:
    ParameterKeyframeParametric(int64_t time = 0, int32_t id = 0, std::shared_ptr<ParametricCurveSet> value = nullptr)
        : ParameterKeyframeInterpolated(time, id, std::move(value)) {}
    _KuString TypeName() const override { return u"ParameterKeyframeParametric"; }
    // The evaluator, then the curve set.
    void CollectChildren(KuSerializeContext& context) override;
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;
    const std::shared_ptr<ParametricCurveSet>& GetValue() const { return m_data; }
    void SetValue(const std::shared_ptr<ParametricCurveSet>& v) { m_data = v; }
};

// A keyframe or keyframe list by its stored type name, deserialised; null
// for any other type.
std::shared_ptr<KuSerializable> CreateKeyframeObject(const KuPropertyMap& map, KuSerializeContext& context);
