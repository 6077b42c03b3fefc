// The context of one save, one load or one undo snapshot. Saving collects a
// graph depth-first from the objects added (each object once, whatever
// shares or cycles the graph holds); loading makes objects through the
// factories, registers them by their saved ids and resolves references
// between them once all exist. The context holds every object it collected,
// removed or loaded until it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "params/KuSerializable.h"
#include "serial/KuPropertyMap.h"

// Makes an object from a map and deserialises it, or gives nothing.
using ObjectFactory = std::function<std::shared_ptr<KuSerializable>(const KuPropertyMap&, KuSerializeContext&)>;

class KuSerializeContext
{
public:
    // Read by undo lists when they collect their children.
    bool expandUndoLists = true;

    void Add(const std::shared_ptr<KuSerializable>& object);
    void Remove(const std::shared_ptr<KuSerializable>& object);
    template <typename T>
    void AddRange(const std::vector<std::shared_ptr<T>>& objects)
    {
        for (const auto& object : objects)
            if (object)
                Add(std::static_pointer_cast<KuSerializable>(object));
    }
    template <typename T>
    void RemoveRange(const std::vector<std::shared_ptr<T>>& objects)
    {
        for (const auto& object : objects)
            if (object)
                Remove(std::static_pointer_cast<KuSerializable>(object));
    }
    // The collected objects in collection order.
    const std::vector<std::shared_ptr<KuSerializable>>& Objects() const { return m_objects; }
    bool IsRemoved(const std::shared_ptr<KuSerializable>& object) const { return m_removed.count(object) != 0; }

    // One map per collected object, in collection order.
    void SerializeAll(std::vector<KuPropertyMap>& maps);

    void SetOwner(const std::weak_ptr<KuSerializeOwner>& owner) { m_owner = owner; }
    void SetFactories(const std::vector<ObjectFactory>& factories) { m_factories = factories; }
    // The first factory's object; null when none makes one.
    std::shared_ptr<KuSerializable> CreateObject(const KuPropertyMap& map);

    // The first registration of an id stays.
    void RegisterObject(uint64_t id, const std::shared_ptr<KuSerializable>& object) { m_loaded.emplace(id, object); }
    // Registers each object under its current id, replacing earlier ones.
    template <typename T>
    void RegisterObjects(const std::vector<std::shared_ptr<T>>& objects)
    {
        for (const auto& object : objects)
            if (object)
                m_loaded[object->ObjectId()] = object;
    }
    // Null when no object was registered under the id.
    std::shared_ptr<KuSerializable> FindObject(uint64_t id) const
    {
        const auto at = m_loaded.find(id);
        return at == m_loaded.end() ? nullptr : at->second;
    }
    // The object of class T whose id the map holds under key. A missing key
    // or id 0 is no reference; an id that names no object of class T is an
    // unresolved reference, which fails the load.
    template <typename T>
    std::shared_ptr<T> FindObjectAt(const KuPropertyMap& map, const _KuString& key)
    {
        const auto at = map.find(key);
        if (at == map.end() || at->second.AsUInt64() == 0)
            return nullptr;
        auto object = FindObjectAs<T>(at->second.AsUInt64());
        if (!object)
            ++m_unresolved;
        return object;
    }
    // The object recorded under id when it is of class T, else null.
    template <typename T>
    std::shared_ptr<T> FindObjectAs(uint64_t id) const
    {
        return std::dynamic_pointer_cast<T>(FindObject(id));
    }
    // target := the object of class T whose id the map holds under key;
    // emptied when there is none (see FindObjectAt).
    template <typename T>
    void ResolveReference(std::shared_ptr<T>& target, const KuPropertyMap& map, const _KuString& key)
    {
        target = FindObjectAt<T>(map, key);
    }
    // Counts a reference that named no loaded object.
    void NoteUnresolved() { ++m_unresolved; }

    // Creates one object per map, resolves references, runs the after-load
    // steps; the objects made come out in map order. KU_E_UNEXPECTED when a
    // map gave no object or a reference named no object; the rest loads.
    HRESULT LoadFromMaps(const std::vector<KuPropertyMap>& maps, std::vector<std::shared_ptr<KuSerializable>>& out);

private:
    std::set<std::shared_ptr<KuSerializable>> m_added;
    std::vector<std::shared_ptr<KuSerializable>> m_objects;
    std::set<std::shared_ptr<KuSerializable>> m_removed;
    std::vector<ObjectFactory> m_factories;
    std::weak_ptr<KuSerializeOwner> m_owner;
    std::map<uint64_t, std::shared_ptr<KuSerializable>> m_loaded;
    std::vector<std::pair<std::shared_ptr<KuSerializable>, const KuPropertyMap*>> m_pending;
    uint64_t m_unresolved = 0;
};

// Stores the referenced object's id under key; an empty reference stores
// nothing.
template <typename T>
void SerializeReference(const std::shared_ptr<T>& reference, KuPropertyMap& map, const _KuString& key)
{
    if (reference)
        map[key] = uint64_t(reference->ObjectId());
}

