#include "params/ParametricCurve.h"

ParametricCurveSet::ParametricCurveSet()
{
    m_curves.push_back(std::make_shared<ParametricCurve>());
}

void ParametricCurveSet::SetCurveCount(std::size_t count)
{
    m_curves.clear();
    for (std::size_t i = 0; i < count; ++i)
        m_curves.push_back(std::make_shared<ParametricCurve>());
}
