#include "params/ParameterKinds.h"

std::shared_ptr<Parameter> MakeParameterOfType(int32_t typeId, IParameterList* list, _KuString name)
{
    switch (typeId) {
    case kParameterTypeAction: return std::make_shared<ParameterAction>(list, std::move(name));
    case kParameterTypeBoolean: return std::make_shared<ParameterBoolean>(list, std::move(name));
    case kParameterTypeChoice: return std::make_shared<ParameterChoice>(list, std::move(name));
    case kParameterTypeColor: return std::make_shared<ParameterColor>(list, std::move(name));
    case kParameterTypeColorA: return std::make_shared<ParameterColorA>(list, std::move(name));
    case kParameterTypeDouble: return std::make_shared<ParameterDouble>(list, std::move(name));
    case kParameterTypeDouble2: return std::make_shared<ParameterDouble2>(list, std::move(name));
    case kParameterTypeDouble3: return std::make_shared<ParameterDouble3>(list, std::move(name));
    case kParameterTypeGroup: return std::make_shared<ParameterGroup>(list, std::move(name));
    case kParameterTypeInt: return std::make_shared<ParameterInt>(list, std::move(name));
    case kParameterTypeInt2: return std::make_shared<ParameterInt2>(list, std::move(name));
    case kParameterTypeInt3: return std::make_shared<ParameterInt3>(list, std::move(name));
    case kParameterTypePage: return std::make_shared<ParameterPage>(list, std::move(name));
    case kParameterTypeParametric: return std::make_shared<ParameterParametric>(list, std::move(name));
    case kParameterTypeString: return std::make_shared<ParameterString>(list, std::move(name));
    case kParameterTypeInt64: return std::make_shared<ParameterInt64>(list, std::move(name));
    default: return nullptr;
    }
}
