// The context of one save or load: for now the table of loaded objects by
// their stored id, which references between objects are resolved through.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class KuSerializable;

class KuSerializeContext
{
public:
    // The first registration of an id stays.
    void RegisterObject(uint64_t id, const std::shared_ptr<KuSerializable>& object) { m_loaded.emplace(id, object); }
    // Null when no object was registered under the id.
    std::shared_ptr<KuSerializable> FindObject(uint64_t id) const
    {
        const auto at = m_loaded.find(id);
        return at == m_loaded.end() ? nullptr : at->second;
    }

private:
    std::map<uint64_t, std::shared_ptr<KuSerializable>> m_loaded;
};
