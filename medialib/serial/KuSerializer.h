// Saves object graphs as property-map text documents and loads them back
// through a list of object factories.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "serial/KuSerializeContext.h"

class KuSerializer
{
public:
    KuSerializer() = default;
    KuSerializer(const KuSerializer&) = delete;
    KuSerializer& operator=(const KuSerializer&) = delete;
    virtual ~KuSerializer() = default;

    void SetFactories(const std::vector<ObjectFactory>& factories) { m_factories = factories; }
    const std::vector<ObjectFactory>& Factories() const { return m_factories; }

    // The objects and everything they own, each once, as one document.
    void SaveObjectsToStream(const std::vector<std::shared_ptr<KuSerializable>>& objects, std::ostream& out);
    void SaveObjectToStream(const std::shared_ptr<KuSerializable>& object, std::ostream& out);

    // Appends the loaded objects to out in document order. With renewIds
    // they take fresh ids once their references are resolved. KU_E_FAIL
    // (nothing loaded) for a text nested too deep; KU_E_UNEXPECTED when a
    // map made no object or a reference named no loaded object (the rest
    // is loaded).
    HRESULT LoadObjects(const std::string& text, std::vector<std::shared_ptr<KuSerializable>>& out, bool renewIds);
    // KU_E_FAIL, out unchanged, for a file that cannot be read; else as
    // LoadObjects.
    HRESULT LoadObjectsFromFile(const _KuString& path, std::vector<std::shared_ptr<KuSerializable>>& out);

private:
    std::vector<ObjectFactory> m_factories;
};
