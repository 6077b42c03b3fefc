// Root of every object of the parameter model: a process-wide unique
// object id and a weak reference to the owner that collects the object for
// documents and undo.
#pragma once

#include <cstdint>
#include <memory>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

class KuPropertyMap;
class KuSerializeContext;

// The collector of changes (documents and undo) that objects report to.
class KuSerializeOwner
{
public:
    virtual ~KuSerializeOwner() = default;
    // Opens (or nests) a change step with that name.
    virtual void BeginChange(const _KuString& name) = 0;
    virtual HRESULT EndChange() = 0;
};

class KuSerializable
{
public:
    KuSerializable();
    KuSerializable(const KuSerializable&) = delete;
    KuSerializable& operator=(const KuSerializable&) = delete;
    virtual ~KuSerializable();

    // Forwarded to a live owner; without one EndChange answers E_FAIL.
    virtual void BeginChange(const _KuString& name = _KuString());
    virtual HRESULT EndChange();
    virtual void SetOwner(const std::weak_ptr<KuSerializeOwner>& owner) { m_owner = owner; }
    virtual std::shared_ptr<KuSerializeOwner> GetOwner() const { return m_owner.lock(); }
    virtual _KuString TypeName() const { return u"unknown"; }
    virtual void CollectChildren(KuSerializeContext&) {}
    // Stores "id" (replacing a value there) and "type" (when absent).
    virtual void Serialize(KuPropertyMap& map, KuSerializeContext& context);
    // Takes the stored "id" (only an unsigned 64-bit value counts) and keeps
    // the process-wide counter above it.
    virtual void Deserialize(const KuPropertyMap& map, KuSerializeContext& context);
    virtual void ResolveReferences(const KuPropertyMap&, KuSerializeContext&) {}
    virtual void AfterLoad(const KuPropertyMap&, KuSerializeContext&) {}
    virtual void AfterRenumber() {}

    uint64_t ObjectId() const { return m_objectid; }
    // Takes a stored id, raising the counter past it.
    void AdoptObjectId(uint64_t id);
    void SetId(uint64_t id) { AdoptObjectId(id); }
    // Takes the counter's next id.
    void AdoptFreshObjectId();
    // The id the next object will receive.
    static uint64_t PeekNextObjectId();
    // Hands out the counter's next id.
    static uint64_t NewId();

private:
    uint64_t m_objectid;
    std::weak_ptr<KuSerializeOwner> m_owner;
};
