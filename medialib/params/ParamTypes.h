// Value types, numbering and result codes shared by the parameter model.
// Times are signed 64-bit counts of 100-ns units.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>
#include <limits>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

constexpr HRESULT KU_S_OK = 0;
constexpr HRESULT KU_E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT KU_E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT KU_E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT KU_E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// An attribute, entry or keyframe that is not there.
constexpr HRESULT KU_E_NOT_PRESENT = static_cast<HRESULT>(0x8004E003);
// A parameter of that name exists already.
constexpr HRESULT KU_E_NAME_EXISTS = static_cast<HRESULT>(0x8004E05D);

constexpr int64_t kTimeUnitsPerSecond = 10000000;

// The stored type name of a class: its name as a UTF-16 literal.
#define KU_TYPE_NAME_(text) u##text
#define KU_TYPE_NAME(Class) KU_TYPE_NAME_(#Class)

struct int2
{
    int32_t x = 0, y = 0;
    int2() = default;
    int2(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    bool operator==(const int2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const int2& o) const { return !(*this == o); }
};

struct int3
{
    int32_t x = 0, y = 0, z = 0;
    int3() = default;
    int3(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const int3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const int3& o) const { return !(*this == o); }
};

struct int4
{
    int32_t x = 0, y = 0, z = 0, w = 0;
    int4() = default;
    int4(int32_t x_, int32_t y_, int32_t z_, int32_t w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const int4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const int4& o) const { return !(*this == o); }
};

struct double2
{
    double x = 0.0, y = 0.0;
    double2() = default;
    double2(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const double2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const double2& o) const { return !(*this == o); }
    double2 operator*(double f) const { return {x * f, y * f}; }
    double2 operator/(int64_t d) const { return {x / double(d), y / double(d)}; }
};

struct double3
{
    double x = 0.0, y = 0.0, z = 0.0;
    double3() = default;
    double3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const double3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const double3& o) const { return !(*this == o); }
    double3 operator*(double f) const { return {x * f, y * f, z * f}; }
    double3 operator/(int64_t d) const { return {x / double(d), y / double(d), z / double(d)}; }
};

struct doubleRGB
{
    double r = 0.0, g = 0.0, b = 0.0;
    doubleRGB() = default;
    doubleRGB(double r_, double g_, double b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const doubleRGB& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const doubleRGB& o) const { return !(*this == o); }
    doubleRGB operator*(double f) const { return {r * f, g * f, b * f}; }
    doubleRGB operator/(int64_t d) const { return {r / double(d), g / double(d), b / double(d)}; }
};

struct doubleRGBA
{
    double r = 0.0, g = 0.0, b = 0.0, a = 1.0; // opaque by default
    doubleRGBA() = default;
    doubleRGBA(double r_, double g_, double b_, double a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const doubleRGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const doubleRGBA& o) const { return !(*this == o); }
    doubleRGBA operator*(double f) const { return {r * f, g * f, b * f, a * f}; }
    doubleRGBA operator/(int64_t d) const { return {r / double(d), g / double(d), b / double(d), a / double(d)}; }
};

// A range of one component; by default the full (finite) range of T.
template <typename T>
struct ValueRange
{
    T low = std::numeric_limits<T>::lowest();
    T high = std::numeric_limits<T>::max();
    ValueRange() = default;
    ValueRange(T low_, T high_) : low(low_), high(high_) {}
};

using doubleRange = ValueRange<double>;
using intRange = ValueRange<int32_t>;
using int64Range = ValueRange<int64_t>;

struct ChoiceEntry
{
    _KuString label;
    int32_t value = 0;
};

// One real component of a keyframe with its two tangent handles.
struct KeyframeComponent
{
    double value = 0.0;
    int64_t d_prev_time = -100;
    double d_prev_value = 0.0;
    int64_t d_next_time = 100;
    double d_next_value = 0.0;
    KeyframeComponent() = default;
    explicit KeyframeComponent(double v) : value(v) {}
};

// Type ids: the type_id of AddParameter and the answer of GetType.
enum ParameterTypeId : int32_t
{
    kParameterTypeNone = 0,
    kParameterTypeAction = 1,
    kParameterTypeBoolean = 3,
    kParameterTypeChoice = 4,
    kParameterTypeColor = 5,
    kParameterTypeColorA = 6,
    kParameterTypeDouble = 7,
    kParameterTypeDouble2 = 8,
    kParameterTypeDouble3 = 9,
    kParameterTypeGroup = 10,
    kParameterTypeInt = 12,
    kParameterTypeInt2 = 13,
    kParameterTypeInt3 = 14,
    kParameterTypePage = 15,
    kParameterTypeParametric = 16,
    kParameterTypeString = 17,
    kParameterTypeInt64 = 18,
};

// Attribute ids of a parameter's descriptive properties.
enum ParameterAttributeId : int32_t
{
    kAttrName = 0,
    kAttrLabel = 1,
    kAttrDescription = 2,
    kAttrHint = 3,
    kAttrParent = 4,
    kAttrLocalizationId = 5,
    kAttrFlag0 = 6,
    kAttrFlag1 = 7,
    kAttrFlag2 = 8,
    kAttrAnimated = 9,
    kAttrType = 10,
    kAttrRangeLow = 11,
    kAttrRangeHigh = 12,
    kAttrDisplayRangeLow = 13,
    kAttrDisplayRangeHigh = 14,
    kAttrDefault = 15,
    kAttrDigits = 17,
    kAttrDigitsMin = 18,
    kAttrDigitsMax = 19,
    kAttrLinkedLabel = 20,
    kAttrLinkedType = 21,
    kAttrUnits = 22,
    kAttrChoiceLabel = 23,
    kAttrChoiceValue = 24,
    kAttrPageChild = 25,
    kAttrSubtype = 26,
    kAttrCurveCount = 27,
    kAttrGroupFlag = 28,
};
