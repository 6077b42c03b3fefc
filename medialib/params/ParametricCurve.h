// Parametric curves: control points with left and right tangents, and sets
// of curves that a parametric parameter holds as its value.
#pragma once

#include <memory>
#include <vector>

#include "params/KuSerializable.h"
#include "params/ParamTypes.h"

class KuPropertyMap;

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
    // "m_points": one map per point (absent without points).
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    // Points as stored: neither sorted nor given new slopes.
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;

    // Flat before the first and after the last point; between points the
    // Hermite segment with the stored slopes per unit of the fraction.
    double Evaluate(double x) const;
    // The first point of greater x, or the count.
    std::size_t FindSegment(double x) const;
    CurvePoint& GetPoint(std::size_t index) { return m_points[index]; }
    std::size_t GetPointCount() const { return m_points.size(); }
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
    void CollectChildren(KuSerializeContext& context) override;
    // "m_curves": the curves' ids (absent without curves).
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    // Rebuilds the curves from the loaded ones; unknown ids are skipped.
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;

    // No bounds check: index must be below the curve count.
    std::shared_ptr<ParametricCurve> GetCurve(std::size_t index) const { return m_curves[index]; }
    std::size_t GetCurveCount() const { return m_curves.size(); }
    // Empties the set, then appends that many new empty curves.
    void SetCurveCount(std::size_t count);

    std::vector<std::shared_ptr<ParametricCurve>> m_curves;
};

// A curve or a curve set by its stored type name, deserialised; null for
// any other type.
std::shared_ptr<KuSerializable> CreateCurveObject(const KuPropertyMap& map, KuSerializeContext& context);
