#include "params/SerializableFactory.h"

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "serial/Evaluators.h"
#include "serial/KuSerializer.h"

std::shared_ptr<KuSerializable> CreateSerializableByTypeName(const KuPropertyMap& map, KuSerializeContext& context)
{
    if (auto object = CreateEvaluatorByTypeName(map, context))
        return object;
    if (auto object = CreateKeyframeObject(map, context))
        return object;
    if (auto object = CreateParameterByTypeName(map, context))
        return object;
    return CreateCurveObject(map, context);
}

void SaveParameterListToStream(const std::shared_ptr<ParameterList>& list, std::ostream& out)
{
    KuSerializer serializer;
    serializer.SaveObjectToStream(list, out);
}

std::shared_ptr<ParameterList> LoadParameterListFromText(const std::string& text, HRESULT* result)
{
    KuSerializer serializer;
    serializer.SetFactories({CreateSerializableByTypeName});
    std::vector<std::shared_ptr<KuSerializable>> objects;
    const HRESULT hr = serializer.LoadObjects(text, objects, false);
    if (result)
        *result = hr;
    for (const auto& object : objects)
        if (auto list = std::dynamic_pointer_cast<ParameterList>(object))
            return list;
    return nullptr;
}

std::shared_ptr<ParameterList> LoadParameterListFromXml(const std::string& text)
{
    return LoadParameterListFromText(text);
}

void SaveParameterListToXml(const std::shared_ptr<IParameterList>& list, std::ostream& out)
{
    if (auto serialisable = std::dynamic_pointer_cast<ParameterList>(list))
        SaveParameterListToStream(serialisable, out);
}
