// The library's parameter list. Besides what the interface promises:
// - a name is checked and appended in one locked step, so names stay
//   unique when several threads add at once;
// - a handle is looked up among the list's entries first: a handle the list
//   does not hold (never given out, or removed) changes nothing;
// - custom properties are read and written under the parameter's lock;
// - notifications leave after the parameter's and the list's locks are
//   released, so an observer calling back from any thread cannot invert
//   the lock order;
// - destroying the list clears its parameters' owning list, so a parameter
//   that outlives it keeps no dangling pointer.
#pragma once

#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"
#include "core/KuObservable.h"
#include "params/IParameterList.h"
#include "params/KuSerializable.h"

class ParameterList : public IParameterList,
                      public KuObservable<std::shared_ptr<IParameterList>, ParameterListNotification&>,
                      public KuSerializable,
                      public std::enable_shared_from_this<ParameterList>
{
public:
    ParameterList();
    ~ParameterList() override;
    _KuString TypeName() const override { return u"ParameterList"; }
    // The parameters, each saved as an object of its own; "m_parameters"
    // holds their ids in order.
    void CollectChildren(KuSerializeContext& context) override;
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;
    // Each loaded parameter belongs to this list again.
    void AfterLoad(const KuPropertyMap& map, KuSerializeContext& context) override;

    uint32_t GetParameterCount() override;
    ParameterHandle GetParameter(int32_t index) override;
    ParameterHandle FindParameter(const _KuString& name) override;
    HRESULT AddParameter(int32_t typeId, const _KuString& name, ParameterHandle* handle) override;
    void RemoveAllParameters() override;
    void RemoveParameter(ParameterHandle handle) override;
    void SortParameters(ParameterComparator comparator) override;
    void BeginUpdate(int32_t reason) override;
    void EndUpdate() override;
    void UpdateValuesAtTime(int64_t time) override;

    void SetParametricValue(ParameterHandle h, std::shared_ptr<ParametricCurveSet> v) override;
    void SetStringValue(ParameterHandle h, const _KuString& v) override;
    void SetInt3Value(ParameterHandle h, const int3& v) override;
    void SetInt2Value(ParameterHandle h, const int2& v) override;
    void SetInt64Value(ParameterHandle h, int64_t v) override;
    void SetIntValue(ParameterHandle h, int32_t v) override;
    void SetDouble3Value(ParameterHandle h, const double3& v) override;
    void SetDouble2Value(ParameterHandle h, const double2& v) override;
    void SetDoubleValue(ParameterHandle h, double v) override;
    void SetColorAValue(ParameterHandle h, const doubleRGBA& v) override;
    void SetColorValue(ParameterHandle h, const doubleRGB& v) override;

    void GetParametricValue(ParameterHandle h, std::shared_ptr<ParametricCurveSet>& v) override;
    void GetStringValue(ParameterHandle h, _KuString& v) override;
    void GetInt3Value(ParameterHandle h, int3& v) override;
    void GetInt2Value(ParameterHandle h, int2& v) override;
    void GetInt64Value(ParameterHandle h, int64_t& v) override;
    void GetIntValue(ParameterHandle h, int32_t& v) override;
    void GetDouble3Value(ParameterHandle h, double3& v) override;
    void GetDouble2Value(ParameterHandle h, double2& v) override;
    void GetDoubleValue(ParameterHandle h, double& v) override;
    void GetColorAValue(ParameterHandle h, doubleRGBA& v) override;
    void GetColorValue(ParameterHandle h, doubleRGB& v) override;

    void SetParametricValueAt(ParameterHandle h, int64_t t, std::shared_ptr<ParametricCurveSet> v) override;
    void SetStringValueAt(ParameterHandle h, int64_t t, const _KuString& v) override;
    void SetInt3ValueAt(ParameterHandle h, int64_t t, const int3& v) override;
    void SetInt2ValueAt(ParameterHandle h, int64_t t, const int2& v) override;
    void SetInt64ValueAt(ParameterHandle h, int64_t t, int64_t v) override;
    void SetIntValueAt(ParameterHandle h, int64_t t, int32_t v) override;
    void SetDouble3ValueAt(ParameterHandle h, int64_t t, const double3& v) override;
    void SetDouble2ValueAt(ParameterHandle h, int64_t t, const double2& v) override;
    void SetDoubleValueAt(ParameterHandle h, int64_t t, double v) override;
    void SetColorAValueAt(ParameterHandle h, int64_t t, const doubleRGBA& v) override;
    void SetColorValueAt(ParameterHandle h, int64_t t, const doubleRGB& v) override;

    HRESULT GetParametricValueAt(ParameterHandle h, int64_t t, std::shared_ptr<ParametricCurveSet>& v) override;
    HRESULT GetStringValueAt(ParameterHandle h, int64_t t, _KuString& v) override;
    HRESULT GetInt3ValueAt(ParameterHandle h, int64_t t, int3& v) override;
    HRESULT GetInt2ValueAt(ParameterHandle h, int64_t t, int2& v) override;
    HRESULT GetInt64ValueAt(ParameterHandle h, int64_t t, int64_t& v) override;
    HRESULT GetIntValueAt(ParameterHandle h, int64_t t, int32_t& v) override;
    HRESULT GetDouble3ValueAt(ParameterHandle h, int64_t t, double3& v) override;
    HRESULT GetDouble2ValueAt(ParameterHandle h, int64_t t, double2& v) override;
    HRESULT GetDoubleValueAt(ParameterHandle h, int64_t t, double& v) override;
    HRESULT GetColorAValueAt(ParameterHandle h, int64_t t, doubleRGBA& v) override;
    HRESULT GetColorValueAt(ParameterHandle h, int64_t t, doubleRGB& v) override;

    HRESULT GetKeyframeParametricValue(ParameterHandle h, uint32_t i, std::shared_ptr<ParametricCurveSet>& v) override;
    HRESULT GetKeyframeStringValue(ParameterHandle h, uint32_t i, _KuString& v) override;
    HRESULT GetKeyframeInt3Value(ParameterHandle h, uint32_t i, int3& v) override;
    HRESULT GetKeyframeInt2Value(ParameterHandle h, uint32_t i, int2& v) override;
    HRESULT GetKeyframeInt64Value(ParameterHandle h, uint32_t i, int64_t& v) override;
    HRESULT GetKeyframeIntValue(ParameterHandle h, uint32_t i, int32_t& v) override;
    HRESULT GetKeyframeDouble3Value(ParameterHandle h, uint32_t i, double3& v) override;
    HRESULT GetKeyframeDouble2Value(ParameterHandle h, uint32_t i, double2& v) override;
    HRESULT GetKeyframeDoubleValue(ParameterHandle h, uint32_t i, double& v) override;
    HRESULT GetKeyframeColorAValue(ParameterHandle h, uint32_t i, doubleRGBA& v) override;
    HRESULT GetKeyframeColorValue(ParameterHandle h, uint32_t i, doubleRGB& v) override;

    bool SetCustomStringProperty(ParameterHandle h, const _KuString& k, const _KuString& v) override;
    bool SetCustomDoubleProperty(ParameterHandle h, const _KuString& k, double v) override;
    bool SetCustomFloatProperty(ParameterHandle h, const _KuString& k, float v) override;
    bool SetCustomUInt64Property(ParameterHandle h, const _KuString& k, uint64_t v) override;
    bool SetCustomUInt32Property(ParameterHandle h, const _KuString& k, uint32_t v) override;
    bool SetCustomUInt16Property(ParameterHandle h, const _KuString& k, uint16_t v) override;
    bool SetCustomUInt8Property(ParameterHandle h, const _KuString& k, uint8_t v) override;
    bool SetCustomInt64Property(ParameterHandle h, const _KuString& k, int64_t v) override;
    bool SetCustomInt32Property(ParameterHandle h, const _KuString& k, int32_t v) override;
    bool SetCustomInt16Property(ParameterHandle h, const _KuString& k, int16_t v) override;
    bool SetCustomInt8Property(ParameterHandle h, const _KuString& k, int8_t v) override;

    void GetCustomStringProperty(ParameterHandle h, const _KuString& k, _KuString& v) override;
    void GetCustomDoubleProperty(ParameterHandle h, const _KuString& k, double& v) override;
    void GetCustomFloatProperty(ParameterHandle h, const _KuString& k, float& v) override;
    void GetCustomUInt64Property(ParameterHandle h, const _KuString& k, uint64_t& v) override;
    void GetCustomUInt32Property(ParameterHandle h, const _KuString& k, uint32_t& v) override;
    void GetCustomUInt16Property(ParameterHandle h, const _KuString& k, uint16_t& v) override;
    void GetCustomUInt8Property(ParameterHandle h, const _KuString& k, uint8_t& v) override;
    void GetCustomInt64Property(ParameterHandle h, const _KuString& k, int64_t& v) override;
    void GetCustomInt32Property(ParameterHandle h, const _KuString& k, int32_t& v) override;
    void GetCustomInt16Property(ParameterHandle h, const _KuString& k, int16_t& v) override;
    void GetCustomInt8Property(ParameterHandle h, const _KuString& k, int8_t& v) override;

    HRESULT EvaluateColorA(ParameterHandle h, int64_t t, doubleRGBA& v) override;
    HRESULT EvaluateColor(ParameterHandle h, int64_t t, doubleRGB& v) override;
    HRESULT EvaluateDouble3(ParameterHandle h, int64_t t, double3& v) override;
    HRESULT EvaluateDouble2(ParameterHandle h, int64_t t, double2& v) override;
    HRESULT EvaluateDouble(ParameterHandle h, int64_t t, double& v) override;
    HRESULT IntegrateColorA(ParameterHandle h, int64_t t0, int64_t t1, doubleRGBA& v) override;
    HRESULT IntegrateColor(ParameterHandle h, int64_t t0, int64_t t1, doubleRGB& v) override;
    HRESULT IntegrateDouble3(ParameterHandle h, int64_t t0, int64_t t1, double3& v) override;
    HRESULT IntegrateDouble2(ParameterHandle h, int64_t t0, int64_t t1, double2& v) override;
    HRESULT IntegrateDouble(ParameterHandle h, int64_t t0, int64_t t1, double& v) override;

    int32_t GetKeyframeCount(ParameterHandle h) override;
    int64_t GetKeyframeTime(ParameterHandle h, int32_t index) override;
    void RemoveKeyframeAt(ParameterHandle h, int64_t time) override;
    void RemoveAllKeyframes(ParameterHandle h) override;
    void AddKeyframe(ParameterHandle h, int64_t time) override;
    int32_t GetKeyframeId(ParameterHandle h, int32_t index) override;
    void SetKeyframeTime(ParameterHandle h, int32_t id, int64_t time) override;
    int32_t GetKeyframeInterpolation(ParameterHandle h, int32_t index) override;
    void SetKeyframeInterpolation(ParameterHandle h, int32_t index, int32_t kind) override;
    void GetKeyframeTangents(ParameterHandle h, int32_t index, int32_t which, int32_t component, int64_t* time,
                             double* value) override;
    void SetKeyframeTangents(ParameterHandle h, int32_t index, int32_t which, int32_t component, int64_t time,
                             double value) override;
    std::shared_ptr<IEvaluator> GetKeyframeEvaluator(ParameterHandle h, int32_t index) override;
    void SetKeyframeEvaluator(ParameterHandle h, int32_t index, std::shared_ptr<IEvaluator> evaluator) override;

    HRESULT GetDoubleAttribute(ParameterHandle h, int32_t id, double& v, uint32_t index) override;
    HRESULT GetIntAttribute(ParameterHandle h, int32_t id, int32_t& v, uint32_t index) override;
    HRESULT GetInt64Attribute(ParameterHandle h, int32_t id, int64_t& v, uint32_t index) override;
    HRESULT GetStringAttribute(ParameterHandle h, int32_t id, _KuString& v, uint32_t index) override;
    HRESULT SetDoubleAttribute(ParameterHandle h, int32_t id, double v, uint32_t index) override;
    HRESULT SetIntAttribute(ParameterHandle h, int32_t id, int32_t v, uint32_t index) override;
    HRESULT SetInt64Attribute(ParameterHandle h, int32_t id, int64_t v, uint32_t index) override;
    HRESULT SetStringAttribute(ParameterHandle h, int32_t id, const _KuString& v, uint32_t index) override;
    int32_t GetAttributeSize(ParameterHandle h, int32_t id) override;
    void ClearAttribute(ParameterHandle h, int32_t id) override;

    ParameterListConnection Connect(ParameterListObserver observer) override;
    void Disconnect(ParameterListConnection connection) override;

    // Sends a record on a parameter's behalf (a parameter just restored).
    void NotifyParameter(ParameterHandle h, int32_t kind, int32_t detail, int32_t attribute = 0, int64_t time = 0);

private:
    // The observable's own forms stay inside; callers use the interface's.
    using KuObservable::Connect;
    using KuObservable::Disconnect;

    // The list's own share of the parameter, or null for a handle it does
    // not hold.
    std::shared_ptr<Parameter> resolve(ParameterHandle handle);
    void send(const std::shared_ptr<Parameter>& parameter, int32_t kind, int32_t detail, int32_t attribute, int64_t time,
              bool bracketed);
    template <typename K, typename T>
    void setStatic(ParameterHandle h, const T& value, int32_t typeId);
    template <typename K, typename T>
    void getStatic(ParameterHandle h, T& value, int32_t typeId);
    template <typename K, typename T>
    void setAt(ParameterHandle h, int64_t time, const T& value, int32_t typeId);
    template <typename K, typename T>
    HRESULT getAt(ParameterHandle h, int64_t time, T& value, int32_t typeId);
    template <typename K, typename T>
    HRESULT getKeyframe(ParameterHandle h, uint32_t index, T& value, int32_t typeId);
    template <typename T>
    bool setCustom(ParameterHandle h, const _KuString& key, const T& value);
    template <typename T>
    void getCustom(ParameterHandle h, const _KuString& key, T& value);
    template <typename K, typename T>
    HRESULT evaluate(ParameterHandle h, int64_t time, T& value, int32_t typeId);
    template <typename K, typename T>
    HRESULT integrate(ParameterHandle h, int64_t t0, int64_t t1, T& value, int32_t typeId);

    std::vector<std::shared_ptr<Parameter>> m_parameters;
    KuCriticalSection m_listLock;
    int32_t m_updateReason = 0;
    int32_t m_updateNesting = 0;
};
