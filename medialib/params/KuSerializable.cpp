#include "params/KuSerializable.h"

#include "core/KuCriticalSection.h"
#include "params/ParamTypes.h"
#include "serial/KuPropertyMap.h"

namespace {

struct ObjectIdCounter
{
    KuCriticalSection lock;
    uint64_t next = 1;
};

ObjectIdCounter& counter()
{
    static ObjectIdCounter* c = new ObjectIdCounter; // objects may outlive static destruction
    return *c;
}

uint64_t takeObjectId()
{
    ObjectIdCounter& c = counter();
    KuCriticalSectionLock hold(c.lock);
    return c.next++;
}

} // namespace

KuSerializable::KuSerializable() : m_objectid(takeObjectId()) {}

KuSerializable::~KuSerializable() = default;

void KuSerializable::BeginChange(const _KuString& name)
{
    if (auto owner = m_owner.lock())
        owner->BeginChange(name);
}

HRESULT KuSerializable::EndChange()
{
    if (auto owner = m_owner.lock())
        return owner->EndChange();
    return KU_E_FAIL;
}

void KuSerializable::Serialize(KuPropertyMap& map, KuSerializeContext&)
{
    map[u"id"] = m_objectid;
    map.SetString(u"type", TypeName());
}

void KuSerializable::Deserialize(const KuPropertyMap& map, KuSerializeContext&)
{
    const auto at = map.find(u"id");
    AdoptObjectId(at == map.end() ? 0 : at->second.AsUInt64());
}

void KuSerializable::AdoptObjectId(uint64_t id)
{
    ObjectIdCounter& c = counter();
    KuCriticalSectionLock hold(c.lock);
    m_objectid = id;
    if (id >= c.next)
        c.next = id + 1;
}

uint64_t KuSerializable::PeekNextObjectId()
{
    ObjectIdCounter& c = counter();
    KuCriticalSectionLock hold(c.lock);
    return c.next;
}

void KuSerializable::AdoptFreshObjectId()
{
    m_objectid = takeObjectId();
}

uint64_t KuSerializable::NewId()
{
    return takeObjectId();
}
