// Parametric curves: control points with left and right tangents, and sets
// of curves that a parametric parameter holds as its value.
#pragma once

#include <memory>
#include <vector>

#include "params/KuSerializable.h"
#include "params/ParamTypes.h"

struct CurveTangent
{
    double2 pt;
    double dSlope = 0.0;
};

struct CurvePoint
{
    double2 ptControlPoint;
    CurveTangent ptLTangent;
    CurveTangent ptRTangent;
};

class ParametricCurve : public KuSerializable, public std::enable_shared_from_this<ParametricCurve>
{
public:
    _KuString TypeName() const override { return u"ParametricCurve"; }
    // Inserts before the first point of greater x, with the tangents'
    // slopes recomputed (a tangent without a run is flat).
    void AddPoint(const CurvePoint& point);
    // This curve becomes the blend of a (weight 1 - t) and b (weight t):
    // first with first, last with last, then the inner points.
    void Interpolate(const ParametricCurve& a, const ParametricCurve& b, double t);
    // The inner points of a curve with more points: the extra points that
    // lie farthest from the other curve blend with a midpoint of it.
    void InterpolateUnequal(const ParametricCurve& more, const ParametricCurve& fewer, double u);
    std::vector<CurvePoint> m_points;
};

class ParametricCurveSet : public KuSerializable, public std::enable_shared_from_this<ParametricCurveSet>
{
public:
    // A new set holds one new, empty curve.
    ParametricCurveSet();
    _KuString TypeName() const override { return u"ParametricCurveSet"; }

    // No bounds check: index must be below the curve count.
    std::shared_ptr<ParametricCurve> GetCurve(std::size_t index) const { return m_curves[index]; }
    std::size_t GetCurveCount() const { return m_curves.size(); }
    // Empties the set, then appends that many new empty curves.
    void SetCurveCount(std::size_t count);

    std::vector<std::shared_ptr<ParametricCurve>> m_curves;
};
