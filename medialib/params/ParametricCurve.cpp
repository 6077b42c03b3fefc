#include "params/ParametricCurve.h"

#include <algorithm>
#include <cmath>

#include "serial/KeyframeInterpolation.h"
#include "serial/KuSerializeContext.h"
#include "serial/ValueSerialisation.h"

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

// Rise over run; a tangent without a run is flat rather than infinite.
void updateSlopes(CurvePoint& p)
{
    p.ptLTangent.dSlope = p.ptLTangent.pt.x == 0 ? 0.0 : p.ptLTangent.pt.y / p.ptLTangent.pt.x;
    p.ptRTangent.dSlope = p.ptRTangent.pt.x == 0 ? 0.0 : p.ptRTangent.pt.y / p.ptRTangent.pt.x;
}

double2 mix(const double2& a, const double2& b, double s, double t)
{
    return double2(s * a.x + t * b.x, s * a.y + t * b.y);
}

// P with weight 1 - t, Q with weight t.
CurvePoint blend(const CurvePoint& p, const CurvePoint& q, double t)
{
    const double s = 1.0 - t;
    CurvePoint r;
    r.ptControlPoint = mix(p.ptControlPoint, q.ptControlPoint, s, t);
    r.ptLTangent.pt = mix(p.ptLTangent.pt, q.ptLTangent.pt, s, t);
    r.ptRTangent.pt = mix(p.ptRTangent.pt, q.ptRTangent.pt, s, t);
    return r;
}

constexpr double kDistanceBound = 255.0;

} // namespace

void ParametricCurve::AddPoint(const CurvePoint& point)
{
    CurvePoint p = point;
    updateSlopes(p);
    auto at = m_points.begin();
    while (at != m_points.end() && at->ptControlPoint.x <= p.ptControlPoint.x)
        ++at;
    m_points.insert(at, p);
}

void ParametricCurve::Interpolate(const ParametricCurve& a, const ParametricCurve& b, double t)
{
    m_points.clear();
    if (a.m_points.empty() || b.m_points.empty())
        return;
    AddPoint(blend(a.m_points.front(), b.m_points.front(), t));
    AddPoint(blend(a.m_points.back(), b.m_points.back(), t));
    if (a.m_points.size() > b.m_points.size()) {
        InterpolateUnequal(a, b, t);
    } else if (b.m_points.size() > a.m_points.size()) {
        InterpolateUnequal(b, a, 1.0 - t);
    } else {
        for (std::size_t i = 1; i + 1 < a.m_points.size(); ++i)
            AddPoint(blend(a.m_points[i], b.m_points[i], t));
    }
}

void ParametricCurve::InterpolateUnequal(const ParametricCurve& more, const ParametricCurve& fewer, double u)
{
    const auto& M = more.m_points;
    const auto& F = fewer.m_points;
    if (M.size() < 3)
        return;
    const std::size_t extra = M.size() - F.size();
    // Distance of each inner point of M to the nearest point of F.
    std::vector<double> distance(M.size(), kDistanceBound);
    for (std::size_t k = 1; k + 1 < M.size(); ++k) {
        for (const CurvePoint& f : F)
            distance[k] = std::min(distance[k], std::fabs(M[k].ptControlPoint.x - f.ptControlPoint.x));
    }
    // Pick the extra points, farthest first, each no farther than the last.
    std::vector<bool> chosen(M.size(), false);
    double bound = kDistanceBound;
    for (std::size_t pick = 0; pick < extra; ++pick) {
        std::size_t best = 0;
        for (std::size_t k = 1; k + 1 < M.size(); ++k) {
            if (!chosen[k] && distance[k] > 0 && distance[k] <= bound && (best == 0 || distance[k] > distance[best]))
                best = k;
        }
        if (best == 0) {
            bound = 0;
            continue;
        }
        chosen[best] = true;
        bound = distance[best];
    }
    std::size_t j = 0;
    for (std::size_t k = 1; k + 1 < M.size(); ++k) {
        if (chosen[k]) {
            if (j + 1 >= F.size())
                continue; // no segment of F to take a counterpart from
            const CurvePoint& f0 = F[j];
            const CurvePoint& f1 = F[j + 1];
            const double g = f0.ptControlPoint.x;
            const double h = f1.ptControlPoint.x;
            const double m = g + (h - g) * 0.5;
            const double m0 = f0.ptRTangent.dSlope;
            const double m1 = f1.ptLTangent.dSlope;
            const double slope = HermiteSlope(0.5, m0, m1);
            const double value = HermiteValue(0.5, m0, m1, f0.ptControlPoint.y, f1.ptControlPoint.y);
            CurvePoint counterpart;
            counterpart.ptControlPoint = double2(m, value);
            counterpart.ptLTangent.pt = double2(g - m, (g - m) * slope);
            counterpart.ptRTangent.pt = double2(h - m, (h - m) * slope);
            AddPoint(blend(M[k], counterpart, u));
        } else {
            if (++j >= F.size())
                continue;
            AddPoint(blend(M[k], F[j], u));
        }
    }
}

// ---- evaluation

std::size_t ParametricCurve::FindSegment(double x) const
{
    std::size_t i = 0;
    while (i < m_points.size() && !(m_points[i].ptControlPoint.x > x))
        ++i;
    return i;
}

double ParametricCurve::Evaluate(double x) const
{
    if (m_points.empty())
        return 0.0;
    const CurvePoint& first = m_points.front();
    const CurvePoint& last = m_points.back();
    if (m_points.size() == 1 || x <= first.ptControlPoint.x)
        return first.ptControlPoint.y;
    // A NaN x fails every comparison and ends here too.
    if (!(x < last.ptControlPoint.x))
        return last.ptControlPoint.y;
    const std::size_t i = FindSegment(x);
    const CurvePoint& a = m_points[i - 1];
    const CurvePoint& b = m_points[i];
    const double t = (x - a.ptControlPoint.x) / (b.ptControlPoint.x - a.ptControlPoint.x);
    return HermiteValue(t, a.ptRTangent.dSlope, b.ptLTangent.dSlope, a.ptControlPoint.y, b.ptControlPoint.y);
}

// ---- serialisation

namespace {

// A double2 as held, or as the {x, y} map that documents carry it in.
void ReadDouble2(double2& value, const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    if (at == map.end())
        return;
    if (at->second.type() == typeid(double2))
        value = at->second.AsDouble2();
    else
        DeserializeDouble2(value, at->second.AsPropertyMap());
}

KuPropertyMap TangentMap(const CurveTangent& tangent)
{
    KuPropertyMap map;
    map[u"pt"] = tangent.pt;
    map[u"dSlope"] = tangent.dSlope;
    return map;
}

void ReadTangent(CurveTangent& tangent, const KuPropertyMap& map)
{
    ReadDouble2(tangent.pt, map, u"pt");
    const auto slope = map.find(u"dSlope");
    if (slope != map.end())
        tangent.dSlope = slope->second.AsDouble();
}

KuPropertyMap PointMap(const CurvePoint& point)
{
    KuPropertyMap map;
    map[u"ptControlPoint"] = point.ptControlPoint;
    map.SetMap(u"ptLTangent", TangentMap(point.ptLTangent));
    map.SetMap(u"ptRTangent", TangentMap(point.ptRTangent));
    return map;
}

void ReadPoint(CurvePoint& point, const KuPropertyMap& map)
{
    ReadDouble2(point.ptControlPoint, map, u"ptControlPoint");
    const auto left = map.find(u"ptLTangent");
    if (left != map.end())
        ReadTangent(point.ptLTangent, left->second.AsPropertyMap());
    const auto right = map.find(u"ptRTangent");
    if (right != map.end())
        ReadTangent(point.ptRTangent, right->second.AsPropertyMap());
}

} // namespace

void ParametricCurve::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    if (m_points.empty())
        return;
    std::vector<KuPropertyMap> points;
    points.reserve(m_points.size());
    for (const CurvePoint& point : m_points)
        points.push_back(PointMap(point));
    map.AddPropertyMapList(u"m_points", std::move(points));
}

void ParametricCurve::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
    m_points.clear();
    const auto at = map.find(u"m_points");
    if (at == map.end())
        return;
    for (const KuPropertyMap& pointMap : at->second.AsPropertyMapList()) {
        CurvePoint point;
        ReadPoint(point, pointMap);
        m_points.push_back(point);
    }
}

void ParametricCurveSet::CollectChildren(KuSerializeContext& context)
{
    context.AddRange(m_curves);
}

void ParametricCurveSet::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    if (m_curves.empty())
        return;
    std::vector<uint64_t> ids;
    ids.reserve(m_curves.size());
    for (const auto& curve : m_curves)
        ids.push_back(curve ? curve->ObjectId() : 0);
    map.AddUInt64List(u"m_curves", std::move(ids));
}

void ParametricCurveSet::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
}

void ParametricCurveSet::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    m_curves.clear();
    const auto at = map.find(u"m_curves");
    if (at == map.end())
        return;
    const std::vector<uint64_t>& ids = at->second.AsUInt64List();
    m_curves.reserve(ids.size());
    for (uint64_t id : ids) {
        if (auto curve = std::dynamic_pointer_cast<ParametricCurve>(context.FindObject(id)))
            m_curves.push_back(curve);
        else
            context.NoteUnresolved();
    }
}

std::shared_ptr<KuSerializable> CreateCurveObject(const KuPropertyMap& map, KuSerializeContext& context)
{
    const auto type = map.find(u"type");
    if (type == map.end())
        return nullptr;
    const _KuString& name = type->second.AsString();
    std::shared_ptr<KuSerializable> object;
    if (name == u"ParametricCurve") {
        auto curve = std::make_shared<ParametricCurve>();
        curve->Deserialize(map, context);
        object = curve;
    } else if (name == u"ParametricCurveSet") {
        auto set = std::make_shared<ParametricCurveSet>();
        set->Deserialize(map, context);
        object = set;
    }
    return object;
}
