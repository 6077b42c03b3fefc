// The interface of parameter lists. Parameters are named by handles (the
// parameter's address, stable for its life). The interface answers every
// operation but five by itself, so that an implementation overrides only
// what it supports: E_NOTIMPL, KU_E_NOT_PRESENT, false, 0, an empty pointer
// or nothing, as each operation says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/signals2/connection.hpp>

#include "params/ParamTypes.h"

class IEvaluator;
class IParameterList;
class Parameter;
class ParametricCurveSet;

using ParameterHandle = Parameter*;

// What an observer of a list hears.
struct ParameterListNotification
{
    enum Kind : int32_t
    {
        kParameterChanged = 1,
        kKeyframesChanged = 2,
        kUpdateBegins = 3,
        kUpdateEnds = 4,
    };
    enum Detail : int32_t
    {
        kValue = 1,
        kAttribute = 2,
        kRestored = 3,
        kKeyframeSet = 16,
        kKeyframeRemoved = 64,
    };

    int32_t kind = 0;
    int32_t detail = 0; // what changed, or the update reason of kinds 3 and 4
    _KuString name;
    int32_t attribute = 0;
    int64_t time = 0;
};

using ParameterListObserver = std::function<void(std::shared_ptr<IParameterList>, ParameterListNotification&)>;
using ParameterListConnection = std::shared_ptr<boost::signals2::scoped_connection>;
using ParameterComparator = std::function<bool(ParameterHandle, ParameterHandle)>;

class IParameterList
{
public:
    virtual ~IParameterList() = default;

    virtual uint32_t GetParameterCount() = 0;
    virtual ParameterHandle GetParameter(int32_t index) = 0;
    virtual ParameterHandle FindParameter(const _KuString& name) = 0;
    virtual HRESULT AddParameter(int32_t, const _KuString&, ParameterHandle*) { return KU_E_NOTIMPL; }
    virtual void RemoveAllParameters() {}
    virtual void RemoveParameter(ParameterHandle) {}
    virtual void SortParameters(ParameterComparator) {}
    virtual void BeginUpdate(int32_t) {}
    virtual void EndUpdate() {}
    virtual void UpdateValuesAtTime(int64_t) {}

    virtual void SetParametricValue(ParameterHandle, std::shared_ptr<ParametricCurveSet>) {}
    virtual void SetStringValue(ParameterHandle, const _KuString&) {}
    virtual void SetInt3Value(ParameterHandle, const int3&) {}
    virtual void SetInt2Value(ParameterHandle, const int2&) {}
    virtual void SetInt64Value(ParameterHandle, int64_t) {}
    virtual void SetIntValue(ParameterHandle, int32_t) {}
    virtual void SetDouble3Value(ParameterHandle, const double3&) {}
    virtual void SetDouble2Value(ParameterHandle, const double2&) {}
    virtual void SetDoubleValue(ParameterHandle, double) {}
    virtual void SetColorAValue(ParameterHandle, const doubleRGBA&) {}
    virtual void SetColorValue(ParameterHandle, const doubleRGB&) {}

    virtual void GetParametricValue(ParameterHandle, std::shared_ptr<ParametricCurveSet>&) {}
    virtual void GetStringValue(ParameterHandle, _KuString&) {}
    virtual void GetInt3Value(ParameterHandle, int3&) {}
    virtual void GetInt2Value(ParameterHandle, int2&) {}
    virtual void GetInt64Value(ParameterHandle, int64_t&) {}
    virtual void GetIntValue(ParameterHandle, int32_t&) {}
    virtual void GetDouble3Value(ParameterHandle, double3&) {}
    virtual void GetDouble2Value(ParameterHandle, double2&) {}
    virtual void GetDoubleValue(ParameterHandle, double&) {}
    virtual void GetColorAValue(ParameterHandle, doubleRGBA&) {}
    virtual void GetColorValue(ParameterHandle, doubleRGB&) {}

    virtual void SetParametricValueAt(ParameterHandle, int64_t, std::shared_ptr<ParametricCurveSet>) {}
    virtual void SetStringValueAt(ParameterHandle, int64_t, const _KuString&) {}
    virtual void SetInt3ValueAt(ParameterHandle, int64_t, const int3&) {}
    virtual void SetInt2ValueAt(ParameterHandle, int64_t, const int2&) {}
    virtual void SetInt64ValueAt(ParameterHandle, int64_t, int64_t) {}
    virtual void SetIntValueAt(ParameterHandle, int64_t, int32_t) {}
    virtual void SetDouble3ValueAt(ParameterHandle, int64_t, const double3&) {}
    virtual void SetDouble2ValueAt(ParameterHandle, int64_t, const double2&) {}
    virtual void SetDoubleValueAt(ParameterHandle, int64_t, double) {}
    virtual void SetColorAValueAt(ParameterHandle, int64_t, const doubleRGBA&) {}
    virtual void SetColorValueAt(ParameterHandle, int64_t, const doubleRGB&) {}

    virtual HRESULT GetParametricValueAt(ParameterHandle, int64_t, std::shared_ptr<ParametricCurveSet>&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetStringValueAt(ParameterHandle, int64_t, _KuString&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetInt3ValueAt(ParameterHandle, int64_t, int3&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetInt2ValueAt(ParameterHandle, int64_t, int2&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetInt64ValueAt(ParameterHandle, int64_t, int64_t&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetIntValueAt(ParameterHandle, int64_t, int32_t&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetDouble3ValueAt(ParameterHandle, int64_t, double3&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetDouble2ValueAt(ParameterHandle, int64_t, double2&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetDoubleValueAt(ParameterHandle, int64_t, double&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetColorAValueAt(ParameterHandle, int64_t, doubleRGBA&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetColorValueAt(ParameterHandle, int64_t, doubleRGB&) { return KU_E_NOTIMPL; }

    virtual HRESULT GetKeyframeParametricValue(ParameterHandle, uint32_t, std::shared_ptr<ParametricCurveSet>&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeStringValue(ParameterHandle, uint32_t, _KuString&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeInt3Value(ParameterHandle, uint32_t, int3&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeInt2Value(ParameterHandle, uint32_t, int2&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeInt64Value(ParameterHandle, uint32_t, int64_t&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeIntValue(ParameterHandle, uint32_t, int32_t&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeDouble3Value(ParameterHandle, uint32_t, double3&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeDouble2Value(ParameterHandle, uint32_t, double2&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeDoubleValue(ParameterHandle, uint32_t, double&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeColorAValue(ParameterHandle, uint32_t, doubleRGBA&) { return KU_E_NOTIMPL; }
    virtual HRESULT GetKeyframeColorValue(ParameterHandle, uint32_t, doubleRGB&) { return KU_E_NOTIMPL; }

    virtual bool SetCustomStringProperty(ParameterHandle, const _KuString&, const _KuString&) { return false; }
    virtual bool SetCustomDoubleProperty(ParameterHandle, const _KuString&, double) { return false; }
    virtual bool SetCustomFloatProperty(ParameterHandle, const _KuString&, float) { return false; }
    virtual bool SetCustomUInt64Property(ParameterHandle, const _KuString&, uint64_t) { return false; }
    virtual bool SetCustomUInt32Property(ParameterHandle, const _KuString&, uint32_t) { return false; }
    virtual bool SetCustomUInt16Property(ParameterHandle, const _KuString&, uint16_t) { return false; }
    virtual bool SetCustomUInt8Property(ParameterHandle, const _KuString&, uint8_t) { return false; }
    virtual bool SetCustomInt64Property(ParameterHandle, const _KuString&, int64_t) { return false; }
    virtual bool SetCustomInt32Property(ParameterHandle, const _KuString&, int32_t) { return false; }
    virtual bool SetCustomInt16Property(ParameterHandle, const _KuString&, int16_t) { return false; }
    virtual bool SetCustomInt8Property(ParameterHandle, const _KuString&, int8_t) { return false; }

    virtual void GetCustomStringProperty(ParameterHandle, const _KuString&, _KuString&) {}
    virtual void GetCustomDoubleProperty(ParameterHandle, const _KuString&, double&) {}
    virtual void GetCustomFloatProperty(ParameterHandle, const _KuString&, float&) {}
    virtual void GetCustomUInt64Property(ParameterHandle, const _KuString&, uint64_t&) {}
    virtual void GetCustomUInt32Property(ParameterHandle, const _KuString&, uint32_t&) {}
    virtual void GetCustomUInt16Property(ParameterHandle, const _KuString&, uint16_t&) {}
    virtual void GetCustomUInt8Property(ParameterHandle, const _KuString&, uint8_t&) {}
    virtual void GetCustomInt64Property(ParameterHandle, const _KuString&, int64_t&) {}
    virtual void GetCustomInt32Property(ParameterHandle, const _KuString&, int32_t&) {}
    virtual void GetCustomInt16Property(ParameterHandle, const _KuString&, int16_t&) {}
    virtual void GetCustomInt8Property(ParameterHandle, const _KuString&, int8_t&) {}

    virtual HRESULT EvaluateColorA(ParameterHandle, int64_t, doubleRGBA&) { return KU_E_NOTIMPL; }
    virtual HRESULT EvaluateColor(ParameterHandle, int64_t, doubleRGB&) { return KU_E_NOTIMPL; }
    virtual HRESULT EvaluateDouble3(ParameterHandle, int64_t, double3&) { return KU_E_NOTIMPL; }
    virtual HRESULT EvaluateDouble2(ParameterHandle, int64_t, double2&) { return KU_E_NOTIMPL; }
    virtual HRESULT EvaluateDouble(ParameterHandle, int64_t, double&) { return KU_E_NOTIMPL; }
    virtual HRESULT IntegrateColorA(ParameterHandle, int64_t, int64_t, doubleRGBA&) { return KU_E_NOTIMPL; }
    virtual HRESULT IntegrateColor(ParameterHandle, int64_t, int64_t, doubleRGB&) { return KU_E_NOTIMPL; }
    virtual HRESULT IntegrateDouble3(ParameterHandle, int64_t, int64_t, double3&) { return KU_E_NOTIMPL; }
    virtual HRESULT IntegrateDouble2(ParameterHandle, int64_t, int64_t, double2&) { return KU_E_NOTIMPL; }
    virtual HRESULT IntegrateDouble(ParameterHandle, int64_t, int64_t, double&) { return KU_E_NOTIMPL; }

    virtual int32_t GetKeyframeCount(ParameterHandle) { return 0; }
    virtual int64_t GetKeyframeTime(ParameterHandle, int32_t) { return 0; }
    virtual void RemoveKeyframeAt(ParameterHandle, int64_t) {}
    virtual void RemoveAllKeyframes(ParameterHandle) {}
    virtual void AddKeyframe(ParameterHandle, int64_t) {}
    virtual int32_t GetKeyframeId(ParameterHandle, int32_t) { return 0; }
    virtual void SetKeyframeTime(ParameterHandle, int32_t, int64_t) {}
    virtual int32_t GetKeyframeInterpolation(ParameterHandle, int32_t) { return 0; }
    virtual void SetKeyframeInterpolation(ParameterHandle, int32_t, int32_t) {}
    virtual void GetKeyframeTangents(ParameterHandle, int32_t, int32_t, int32_t, int64_t*, double*) {}
    virtual void SetKeyframeTangents(ParameterHandle, int32_t, int32_t, int32_t, int64_t, double) {}
    virtual std::shared_ptr<IEvaluator> GetKeyframeEvaluator(ParameterHandle, int32_t) { return nullptr; }
    virtual void SetKeyframeEvaluator(ParameterHandle, int32_t, std::shared_ptr<IEvaluator>) {}

    virtual HRESULT GetDoubleAttribute(ParameterHandle, int32_t, double&, uint32_t) { return KU_E_NOT_PRESENT; }
    virtual HRESULT GetIntAttribute(ParameterHandle, int32_t, int32_t&, uint32_t) { return KU_E_NOT_PRESENT; }
    virtual HRESULT GetInt64Attribute(ParameterHandle, int32_t, int64_t&, uint32_t) { return KU_E_NOT_PRESENT; }
    virtual HRESULT GetStringAttribute(ParameterHandle, int32_t, _KuString&, uint32_t) { return KU_E_NOT_PRESENT; }
    virtual HRESULT SetDoubleAttribute(ParameterHandle, int32_t, double, uint32_t) { return KU_E_NOTIMPL; }
    virtual HRESULT SetIntAttribute(ParameterHandle, int32_t, int32_t, uint32_t) { return KU_E_NOTIMPL; }
    virtual HRESULT SetInt64Attribute(ParameterHandle, int32_t, int64_t, uint32_t) { return KU_E_NOTIMPL; }
    virtual HRESULT SetStringAttribute(ParameterHandle, int32_t, const _KuString&, uint32_t) { return KU_E_NOTIMPL; }
    virtual int32_t GetAttributeSize(ParameterHandle, int32_t) = 0;
    virtual void ClearAttribute(ParameterHandle, int32_t) = 0;

    virtual ParameterListConnection Connect(ParameterListObserver) { return nullptr; }
    virtual void Disconnect(ParameterListConnection) {}
};

// A new, empty list owned by the returned pointer.
std::shared_ptr<IParameterList> CreateParameterList();

// Resets a parameter to its default through the list's own operations:
// keyframes go, the default value is set (clamped and notified as any set).
void ResetParameterToDefault(IParameterList& list, ParameterHandle parameter);
void ResetParametersToDefaults(IParameterList& list);
