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

namespace {

CurvePoint blend(const CurvePoint& p, const CurvePoint& q, double t)
{
    const double s = 1.0 - t;
    CurvePoint r;
    r.ptControlPoint = double2(s * p.ptControlPoint.x + t * q.ptControlPoint.x, s * p.ptControlPoint.y + t * q.ptControlPoint.y);
    r.ptLTangent.pt = double2(s * p.ptLTangent.pt.x + t * q.ptLTangent.pt.x, s * p.ptLTangent.pt.y + t * q.ptLTangent.pt.y);
    r.ptRTangent.pt = double2(s * p.ptRTangent.pt.x + t * q.ptRTangent.pt.x, s * p.ptRTangent.pt.y + t * q.ptRTangent.pt.y);
    // Slopes are recomputed from the blended tangents, not mixed.
    r.ptLTangent.dSlope = r.ptLTangent.pt.y / r.ptLTangent.pt.x;
    r.ptRTangent.dSlope = r.ptRTangent.pt.y / r.ptRTangent.pt.x;
    return r;
}

} // namespace

void ParametricCurve::AddPoint(const CurvePoint& point)
{
    auto at = m_points.begin();
    while (at != m_points.end() && at->ptControlPoint.x <= point.ptControlPoint.x)
        ++at;
    m_points.insert(at, point);
}

void ParametricCurve::Interpolate(const ParametricCurve& a, const ParametricCurve& b, double t)
{
    m_points.clear();
    if (a.m_points.empty() || b.m_points.empty())
        return;
    AddPoint(blend(a.m_points.front(), b.m_points.front(), t));
    AddPoint(blend(a.m_points.back(), b.m_points.back(), t));
    if (a.m_points.size() == b.m_points.size()) {
        for (std::size_t i = 1; i + 1 < a.m_points.size(); ++i)
            AddPoint(blend(a.m_points[i], b.m_points[i], t));
    }
}
