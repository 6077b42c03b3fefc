#include "params/Parameter.h"

#include "params/ParameterKeyframeList.h"

Parameter::Parameter(IParameterList* list, _KuString name) : m_list(list), m_id(std::move(name)), m_lock("Parameter") {}

ParameterKeyframeList::~ParameterKeyframeList() = default;
