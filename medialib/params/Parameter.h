// A named, typed setting of a parameter list: descriptive texts, a flag
// word, custom properties and, through the kinds, a value, a default and
// optional keyframes. The list takes m_lock around every access.
#pragma once

#include <memory>

#include "core/KuCriticalSection.h"
#include "params/KuSerializable.h"
#include "params/ParamTypes.h"
#include "serial/KuPropertyMap.h"

class IEvaluator;
class IParameterList;
class ParameterKeyframeList;

class Parameter : public KuSerializable, public std::enable_shared_from_this<Parameter>
{
public:
    // Bits 0 to 3 set; bit 4 (animated) clear.
    static constexpr uint32_t kDefaultFlags = 15;
    static constexpr uint32_t kAnimatedFlag = 1u << 4;

    Parameter(IParameterList* list, _KuString name);
    // The form used by loading: no list, empty name.
    Parameter() : Parameter(nullptr, _KuString()) {}

    _KuString TypeName() const override { return u"Parameter"; }
    // The names, texts and flag word; the owning list, custom properties
    // and lock are not saved.
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    // Tells the owning list (set by the list's own after-load step) that
    // the parameter was restored.
    void AfterLoad(const KuPropertyMap& map, KuSerializeContext& context) override;

    virtual int32_t GetType() const { return kParameterTypeNone; }
    virtual bool IsAnimatable() const { return false; }
    virtual bool IsInterpolated() const { return false; }
    virtual bool HasKeyframeTangents() const { return false; }

    // Keyframes. Kinds without keyframes, and kinds that have no keyframe
    // list yet, answer 0 or an empty pointer and change nothing. The caller
    // holds m_lock.
    virtual int32_t GetKeyframeCount() const { return 0; }
    virtual int64_t GetKeyframeTime(int32_t) const { return 0; }
    virtual void RemoveKeyframeAt(int64_t) {}
    // Lets go of the whole keyframe list; the animated flag stays.
    virtual void RemoveAllKeyframes() {}
    // A keyframe holding the value at that time.
    virtual void AddKeyframe(int64_t) {}
    virtual int32_t GetKeyframeId(int32_t) const { return 0; }
    // Moves the keyframe with that id (not index).
    virtual void SetKeyframeTime(int32_t, int64_t) {}
    virtual int32_t GetKeyframeInterpolation(int32_t) const { return 0; }
    virtual void SetKeyframeInterpolation(int32_t, int32_t) {}
    virtual void GetKeyframeTangents(int32_t, int32_t, int32_t, int64_t*, double*) const {}
    virtual void SetKeyframeTangents(int32_t, int32_t, int32_t, int64_t, double) {}
    virtual std::shared_ptr<IEvaluator> GetKeyframeEvaluator(int32_t) const { return nullptr; }
    virtual void SetKeyframeEvaluator(int32_t, std::shared_ptr<IEvaluator>) {}

    // Descriptive attributes by id (ParameterAttributeId); index selects the
    // component, choice or child of a multi-entry attribute. An id the kind
    // does not have answers KU_E_NOT_PRESENT (KU_E_NOTIMPL from the 64-bit
    // operations) and changes nothing.
    virtual HRESULT GetDoubleAttribute(int32_t id, double& value, int32_t index) const;
    virtual HRESULT GetInt64Attribute(int32_t id, int64_t& value) const;
    virtual HRESULT GetIntAttribute(int32_t id, int32_t& value, int32_t index) const;
    virtual HRESULT GetStringAttribute(int32_t id, _KuString& value, int32_t index) const;
    virtual HRESULT SetDoubleAttribute(int32_t id, double value, int32_t index);
    virtual HRESULT SetInt64Attribute(int32_t id, int64_t value);
    virtual HRESULT SetIntAttribute(int32_t id, int32_t value, int32_t index);
    virtual HRESULT SetStringAttribute(int32_t id, const _KuString& value, int32_t index);
    virtual int32_t GetAttributeSize(int32_t id) const;
    virtual void ClearAttribute(int32_t id);
    // Makes the value at that time the current value (when keyframes are in
    // effect); notifies nobody.
    virtual void UpdateValueAtTime(int64_t) {}

    bool IsAnimated() const { return (m_uflags & kAnimatedFlag) != 0; }

    const _KuString& Name() const { return m_id; }
    IParameterList* List() const { return m_list; }
    KuCriticalSection& Lock() { return m_lock; }

    IParameterList* m_list;
    _KuString m_id;
    _KuString m_label;
    _KuString m_description;
    _KuString m_hint;
    _KuString m_parent;
    _KuString m_localizationid;
    _KuString m_units;
    _KuString m_linkedparameterlabel;
    _KuString m_linkedparametertype;
    KuPropertyMap m_customproperties;
    KuCriticalSection m_lock;
    uint32_t m_uflags = kDefaultFlags;

protected:
    // The texts of ids 0 to 5 and 20 to 22 (the double kinds keep their own
    // 20 to 22); null for another id.
    virtual const _KuString* stringField(int32_t id) const;
    _KuString* stringField(int32_t id) { return const_cast<_KuString*>(static_cast<const Parameter*>(this)->stringField(id)); }
};
