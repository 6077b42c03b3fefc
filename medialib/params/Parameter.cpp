#include "params/Parameter.h"


Parameter::Parameter(IParameterList* list, _KuString name) : m_list(list), m_id(std::move(name)), m_lock("Parameter") {}
