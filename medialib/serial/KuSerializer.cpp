#include "serial/KuSerializer.h"

#include "core/Utf8Text.h"
#include "serial/PropertyMapDocument.h"

void KuSerializer::SaveObjectsToStream(const std::vector<std::shared_ptr<KuSerializable>>& objects, std::ostream& out)
{
    KuSerializeContext context;
    for (const auto& object : objects)
        context.Add(object);
    std::vector<KuPropertyMap> maps;
    context.SerializeAll(maps);
    WritePropertyMapDocument(out, maps);
}

void KuSerializer::SaveObjectToStream(const std::shared_ptr<KuSerializable>& object, std::ostream& out)
{
    SaveObjectsToStream({object}, out);
}

HRESULT KuSerializer::LoadObjects(const std::string& text, std::vector<std::shared_ptr<KuSerializable>>& out,
                                  bool renewIds)
{
    KuSerializeContext context;
    context.SetFactories(m_factories);
    std::vector<KuPropertyMap> maps;
    HRESULT hr = ReadPropertyMapDocument(text, maps);
    if (hr != KU_S_OK)
        return hr;
    const size_t first = out.size();
    hr = context.LoadFromMaps(maps, out);
    if (renewIds)
        for (size_t i = first; i < out.size(); ++i) {
            out[i]->AdoptFreshObjectId();
            out[i]->AfterRenumber();
        }
    return hr;
}

HRESULT KuSerializer::LoadObjectsFromFile(const _KuString& path, std::vector<std::shared_ptr<KuSerializable>>& out)
{
    std::string text;
    const HRESULT hr = ReadTextFile(ToUtf8(path), text);
    if (hr != KU_S_OK)
        return hr;
    return LoadObjects(text, out, false);
}
