#include "serial/KuSerializeContext.h"

#include <algorithm>

#include "params/ParamTypes.h"

void KuSerializeContext::Add(const std::shared_ptr<KuSerializable>& object)
{
    if (!object || m_added.count(object) || m_removed.count(object))
        return;
    m_added.insert(object);
    m_objects.push_back(object);
    if (!m_owner.expired())
        object->SetOwner(m_owner);
    // Depth-first: the object's children before the caller's next object.
    object->CollectChildren(*this);
}

void KuSerializeContext::Remove(const std::shared_ptr<KuSerializable>& object)
{
    if (!object)
        return;
    if (m_removed.insert(object).second && m_added.erase(object))
        m_objects.erase(std::find(m_objects.begin(), m_objects.end(), object));
    if (!m_owner.expired())
        object->SetOwner(m_owner);
}

void KuSerializeContext::SerializeAll(std::vector<KuPropertyMap>& maps)
{
    for (const auto& object : m_objects) {
        maps.emplace_back();
        object->Serialize(maps.back(), *this);
    }
}

std::shared_ptr<KuSerializable> KuSerializeContext::CreateObject(const KuPropertyMap& map)
{
    for (const ObjectFactory& factory : m_factories)
        if (auto object = factory(map, *this))
            return object;
    return nullptr;
}

HRESULT KuSerializeContext::LoadFromMaps(const std::vector<KuPropertyMap>& maps,
                                         std::vector<std::shared_ptr<KuSerializable>>& out)
{
    m_pending.clear();
    m_pending.reserve(maps.size());
    out.reserve(out.size() + maps.size());
    const uint64_t unresolvedBefore = m_unresolved;
    HRESULT result = KU_S_OK;
    for (const KuPropertyMap& map : maps) {
        if (auto object = CreateObject(map)) {
            m_pending.emplace_back(object, &map);
            out.push_back(object);
        } else {
            result = KU_E_UNEXPECTED;
        }
    }
    for (const auto& [object, map] : m_pending)
        object->ResolveReferences(*map, *this);
    for (const auto& [object, map] : m_pending)
        object->AfterLoad(*map, *this);
    m_pending.clear();
    if (m_unresolved != unresolvedBefore)
        result = KU_E_UNEXPECTED;
    return result;
}
