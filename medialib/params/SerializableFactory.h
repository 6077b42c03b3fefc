// Every serialisable class of the parameter model by its stored type name,
// and the save and load of a whole parameter list as a text document.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "params/KuSerializable.h"

class KuPropertyMap;
class KuSerializeContext;
class ParameterList;

// An evaluator, keyframe, keyframe list, parameter, parameter list, curve
// or curve set by its "type", deserialised; null for any other name.
std::shared_ptr<KuSerializable> CreateSerializableByTypeName(const KuPropertyMap& map, KuSerializeContext& context);

// The list, its parameters and all they own as one document.
void SaveParameterListToStream(const std::shared_ptr<ParameterList>& list, std::ostream& out);
// The first parameter list of the document, or null. result (optional)
// receives the load's result: KU_E_UNEXPECTED when some map made no object
// or a reference named no object, KU_E_FAIL for a text nested too deep.
std::shared_ptr<ParameterList> LoadParameterListFromText(const std::string& text, HRESULT* result = nullptr);

// The same under the names the parameter model gives them; a list that is
// not serialisable writes nothing.
class IParameterList;
std::shared_ptr<ParameterList> LoadParameterListFromXml(const std::string& text);
void SaveParameterListToXml(const std::shared_ptr<IParameterList>& list, std::ostream& out);
