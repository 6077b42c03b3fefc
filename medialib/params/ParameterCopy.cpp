#include "params/ParameterCopy.h"

namespace {

enum class Entry { Int, Double, String, Int64 };

void CopyAttribute(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th, Entry kind, int32_t id,
                   uint32_t index)
{
    switch (kind) {
    case Entry::Int: {
        int32_t v = 0;
        s.GetIntAttribute(h, id, v, index);
        t.SetIntAttribute(th, id, v, index);
        break;
    }
    case Entry::Double: {
        double v = 0;
        s.GetDoubleAttribute(h, id, v, index);
        t.SetDoubleAttribute(th, id, v, index);
        break;
    }
    case Entry::String: {
        _KuString v;
        s.GetStringAttribute(h, id, v, index);
        t.SetStringAttribute(th, id, v, index);
        break;
    }
    case Entry::Int64: {
        int64_t v = 0;
        s.GetInt64Attribute(h, id, v, index);
        t.SetInt64Attribute(th, id, v, index);
        break;
    }
    }
}

void CopyAttributeList(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th, Entry kind,
                       int32_t id)
{
    const int32_t n = s.GetAttributeSize(h, id);
    for (int32_t j = 0; j < n; ++j)
        CopyAttribute(s, h, t, th, kind, id, uint32_t(j));
}

void CopyAnimated(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th)
{
    CopyAttribute(s, h, t, th, Entry::Int, kAttrAnimated, 0);
}

// Times and values only; every write at a time switches animation on, so
// the source's flag is copied last.
template <typename T>
void CopyKeyframes(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th,
                   HRESULT (IParameterList::*get)(ParameterHandle, uint32_t, T&),
                   void (IParameterList::*setAt)(ParameterHandle, int64_t, T), T start = T())
{
    const int32_t n = s.GetKeyframeCount(h);
    t.RemoveAllKeyframes(th);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t time = s.GetKeyframeTime(h, i);
        T value = start;
        (s.*get)(h, uint32_t(i), value);
        (t.*setAt)(th, time, value);
    }
    CopyAnimated(s, h, t, th);
}

template <typename T>
void CopyKeyframesRef(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th,
                      HRESULT (IParameterList::*get)(ParameterHandle, uint32_t, T&),
                      void (IParameterList::*setAt)(ParameterHandle, int64_t, const T&), T start = T())
{
    const int32_t n = s.GetKeyframeCount(h);
    t.RemoveAllKeyframes(th);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t time = s.GetKeyframeTime(h, i);
        T value = start;
        (s.*get)(h, uint32_t(i), value);
        (t.*setAt)(th, time, value);
    }
    CopyAnimated(s, h, t, th);
}

template <typename T, typename Set>
void CopyStatic(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th,
                void (IParameterList::*get)(ParameterHandle, T&), Set set, T start = T())
{
    T value = start;
    (s.*get)(h, value);
    (t.*set)(th, value);
}

void CopyChoice(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th)
{
    if (t.GetAttributeSize(th, kAttrChoiceLabel) == 0)
        CopyAttributeList(s, h, t, th, Entry::String, kAttrChoiceLabel);
    const int32_t m = t.GetAttributeSize(th, kAttrChoiceLabel);
    int32_t k = 0;
    s.GetIntValue(h, k);
    _KuString label;
    s.GetStringAttribute(h, kAttrChoiceLabel, label, uint32_t(k));
    for (int32_t j = 0; j < m; ++j) {
        _KuString candidate;
        t.GetStringAttribute(th, kAttrChoiceLabel, candidate, uint32_t(j));
        if (candidate == label) {
            t.SetIntValue(th, j);
            break;
        }
    }
    // Keyframes carry raw indexes.
    CopyKeyframes<int32_t>(s, h, t, th, &IParameterList::GetKeyframeIntValue, &IParameterList::SetIntValueAt);
}

template <typename Each>
void ForEachSource(const ParameterListPtr& source, Each each)
{
    if (!source)
        return;
    const uint32_t n = source->GetParameterCount();
    for (uint32_t i = 0; i < n; ++i) {
        ParameterHandle h = source->GetParameter(int32_t(i));
        int32_t type = 0;
        source->GetIntAttribute(h, kAttrType, type, 0);
        _KuString name;
        source->GetStringAttribute(h, kAttrName, name, 0);
        each(h, type, name);
    }
}

} // namespace

void CopyCommonAttributes(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th)
{
    for (int32_t id : {kAttrLabel, kAttrHint, kAttrDescription, kAttrParent})
        CopyAttribute(s, h, t, th, Entry::String, id, 0);
    CopyAttributeList(s, h, t, th, Entry::String, kAttrLinkedLabel);
    CopyAttributeList(s, h, t, th, Entry::String, kAttrLinkedType);
    for (int32_t id : {kAttrFlag0, kAttrFlag1, kAttrFlag2})
        CopyAttribute(s, h, t, th, Entry::Int, id, 0);
}

void CopyKindAttributes(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th, int32_t type)
{
    switch (type) {
    case kParameterTypeBoolean:
        CopyAttribute(s, h, t, th, Entry::Int, kAttrDefault, 0);
        break;
    case kParameterTypeChoice:
        CopyAttributeList(s, h, t, th, Entry::String, kAttrChoiceLabel);
        CopyAttribute(s, h, t, th, Entry::Int, kAttrDefault, 0);
        break;
    case kParameterTypeColor:
    case kParameterTypeColorA:
        CopyAttributeList(s, h, t, th, Entry::Double, kAttrDefault);
        break;
    case kParameterTypeDouble:
        for (int32_t id : {kAttrDefault, kAttrRangeLow, kAttrRangeHigh, kAttrDisplayRangeLow, kAttrDisplayRangeHigh})
            CopyAttribute(s, h, t, th, Entry::Double, id, 0);
        break;
    case kParameterTypeDouble2:
    case kParameterTypeDouble3:
        for (int32_t id : {kAttrDefault, kAttrRangeLow, kAttrRangeHigh, kAttrDisplayRangeLow, kAttrDisplayRangeHigh})
            CopyAttributeList(s, h, t, th, Entry::Double, id);
        break;
    case kParameterTypeGroup:
        CopyAttribute(s, h, t, th, Entry::Int, kAttrGroupFlag, 0);
        break;
    case kParameterTypeInt:
        CopyAttribute(s, h, t, th, Entry::Int, kAttrDefault, 0);
        CopyAttribute(s, h, t, th, Entry::Int, kAttrSubtype, 0);
        break;
    case kParameterTypeInt2:
    case kParameterTypeInt3:
        CopyAttributeList(s, h, t, th, Entry::Int, kAttrDefault);
        break;
    case kParameterTypePage:
        CopyAttributeList(s, h, t, th, Entry::String, kAttrPageChild);
        break;
    case kParameterTypeString:
        CopyAttribute(s, h, t, th, Entry::String, kAttrDefault, 0);
        CopyAttribute(s, h, t, th, Entry::Int, kAttrSubtype, 0);
        break;
    case kParameterTypeInt64:
        CopyAttribute(s, h, t, th, Entry::Int64, kAttrDefault, 0);
        CopyAttribute(s, h, t, th, Entry::Int, kAttrSubtype, 0);
        break;
    default:
        break;
    }
}

void CopyParameterValue(IParameterList& s, ParameterHandle h, IParameterList& t, ParameterHandle th, int32_t type)
{
    using L = IParameterList;
    switch (type) {
    case kParameterTypeBoolean:
    case kParameterTypeInt:
        CopyStatic<int32_t>(s, h, t, th, &L::GetIntValue, &L::SetIntValue);
        CopyKeyframes<int32_t>(s, h, t, th, &L::GetKeyframeIntValue, &L::SetIntValueAt);
        break;
    case kParameterTypeChoice:
        CopyChoice(s, h, t, th);
        break;
    case kParameterTypeColor:
        CopyStatic<doubleRGB>(s, h, t, th, &L::GetColorValue, &L::SetColorValue);
        CopyKeyframesRef<doubleRGB>(s, h, t, th, &L::GetKeyframeColorValue, &L::SetColorValueAt);
        break;
    case kParameterTypeColorA:
        CopyStatic<doubleRGBA>(s, h, t, th, &L::GetColorAValue, &L::SetColorAValue, doubleRGBA(0, 0, 0, 1));
        CopyKeyframesRef<doubleRGBA>(s, h, t, th, &L::GetKeyframeColorAValue, &L::SetColorAValueAt,
                                     doubleRGBA(0, 0, 0, 1));
        break;
    case kParameterTypeDouble:
        CopyStatic<double>(s, h, t, th, &L::GetDoubleValue, &L::SetDoubleValue);
        CopyKeyframes<double>(s, h, t, th, &L::GetKeyframeDoubleValue, &L::SetDoubleValueAt);
        break;
    case kParameterTypeDouble2:
        CopyStatic<double2>(s, h, t, th, &L::GetDouble2Value, &L::SetDouble2Value);
        CopyKeyframesRef<double2>(s, h, t, th, &L::GetKeyframeDouble2Value, &L::SetDouble2ValueAt);
        break;
    case kParameterTypeDouble3:
        CopyStatic<double3>(s, h, t, th, &L::GetDouble3Value, &L::SetDouble3Value);
        CopyKeyframesRef<double3>(s, h, t, th, &L::GetKeyframeDouble3Value, &L::SetDouble3ValueAt);
        break;
    case kParameterTypeInt2:
        CopyStatic<int2>(s, h, t, th, &L::GetInt2Value, &L::SetInt2Value);
        CopyKeyframesRef<int2>(s, h, t, th, &L::GetKeyframeInt2Value, &L::SetInt2ValueAt);
        break;
    case kParameterTypeInt3:
        CopyStatic<int3>(s, h, t, th, &L::GetInt3Value, &L::SetInt3Value);
        CopyKeyframesRef<int3>(s, h, t, th, &L::GetKeyframeInt3Value, &L::SetInt3ValueAt);
        break;
    case kParameterTypeString:
        CopyStatic<_KuString>(s, h, t, th, &L::GetStringValue, &L::SetStringValue);
        CopyKeyframesRef<_KuString>(s, h, t, th, &L::GetKeyframeStringValue, &L::SetStringValueAt);
        break;
    case kParameterTypeInt64:
        CopyStatic<int64_t>(s, h, t, th, &L::GetInt64Value, &L::SetInt64Value);
        CopyKeyframes<int64_t>(s, h, t, th, &L::GetKeyframeInt64Value, &L::SetInt64ValueAt);
        break;
    case kParameterTypePage:
        CopyAttributeList(s, h, t, th, Entry::String, kAttrPageChild);
        break;
    default:
        break;
    }
    CopyAnimated(s, h, t, th);
}

void CopyParameterValues(const ParameterListPtr& source, const ParameterListPtr& target)
{
    if (!source || !target)
        return;
    ForEachSource(source, [&](ParameterHandle h, int32_t type, const _KuString& name) {
        ParameterHandle t = nullptr;
        if (target->AddParameter(type, name, &t) < 0 || !t)
            return; // a name the target has, or a type without a class
        CopyCommonAttributes(*source, h, *target, t);
        CopyKindAttributes(*source, h, *target, t, type);
        CopyParameterValue(*source, h, *target, t, type);
        int32_t format = -1;
        source->GetCustomInt32Property(h, u"timecodeFormat", format);
        if (format != -1)
            target->SetCustomInt32Property(t, u"timecodeFormat", format);
    });
}

void CopyParameterAttributesByName(const ParameterListPtr& source, const ParameterListPtr& target)
{
    if (!target || source == target) // onto itself: nothing would change but lost keyframes
        return;
    ForEachSource(source, [&](ParameterHandle h, int32_t type, const _KuString& name) {
        if (ParameterHandle t = target->FindParameter(name)) {
            CopyCommonAttributes(*source, h, *target, t);
            CopyKindAttributes(*source, h, *target, t, type);
        }
    });
}

void CopyParameterValuesByName(const ParameterListPtr& source, const ParameterListPtr& target)
{
    if (!target || source == target) // onto itself: nothing would change but lost keyframes
        return;
    ForEachSource(source, [&](ParameterHandle h, int32_t type, const _KuString& name) {
        if (ParameterHandle t = target->FindParameter(name))
            CopyParameterValue(*source, h, *target, t, type);
    });
}

void CopyParameterValueByName(const ParameterListPtr& source, ParameterHandle h, const ParameterListPtr& target)
{
    if (!source || !target || !h || source == target)
        return;
    int32_t type = 0;
    source->GetIntAttribute(h, kAttrType, type, 0);
    _KuString name;
    source->GetStringAttribute(h, kAttrName, name, 0);
    if (ParameterHandle t = target->FindParameter(name))
        CopyParameterValue(*source, h, *target, t, type);
}
