#include "params/ParametricCurve.h"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "serial/KuSerializer.h"

namespace {

CurvePoint Point(double x, double y, double leftSlope = 0, double rightSlope = 0)
{
    CurvePoint p;
    p.ptControlPoint = double2(x, y);
    p.ptLTangent.pt = double2(-1, -leftSlope);
    p.ptRTangent.pt = double2(1, rightSlope);
    return p;
}

std::shared_ptr<ParametricCurve> Curve(const std::vector<CurvePoint>& points)
{
    auto curve = std::make_shared<ParametricCurve>();
    for (const auto& p : points)
        curve->AddPoint(p);
    return curve;
}

// The same cubic as Bezier control points, evaluated by de Casteljau.
double DeCasteljau(double t, double m0, double m1, double p0, double p1)
{
    double c[4] = {p0, p0 + m0 / 3, p1 - m1 / 3, p1};
    for (int level = 3; level > 0; --level)
        for (int i = 0; i < level; ++i)
            c[i] = (1 - t) * c[i] + t * c[i + 1];
    return c[0];
}

std::vector<double> Xs(const ParametricCurve& curve)
{
    std::vector<double> xs;
    for (const auto& p : curve.m_points)
        xs.push_back(p.ptControlPoint.x);
    return xs;
}

} // namespace

TEST(Curve, EvaluatesAsDocumented)
{
    const auto none = Curve({});
    const auto one = Curve({Point(2, 5)});
    const auto line = Curve({Point(0, 0, 1, 1), Point(1, 1, 1, 1)});
    const auto flat = Curve({Point(0, 0), Point(1, 1)});
    const auto three = Curve({Point(0, 2), Point(4, 7), Point(10, -1)});
    const struct {
        const ParametricCurve* curve;
        double x, y;
    } cases[] = {
        {none.get(), 3, 0},    {one.get(), -100, 5},  {one.get(), 100, 5},     {line.get(), 0.5, 0.5},
        {flat.get(), 0.5, 0.5}, {flat.get(), 0.25, 0.15625}, {three.get(), -3, 2}, {three.get(), 10, -1},
        {three.get(), 12, -1}, {three.get(), 4, 7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.curve->Evaluate(c.x), c.y) << c.x;
    EXPECT_EQ(three->FindSegment(4), 2u);
    EXPECT_EQ(three->FindSegment(11), 3u);
    EXPECT_TRUE(std::isfinite(three->Evaluate(std::nan(""))));

    // Against an independent evaluation of the segment's cubic.
    const auto steep = Curve({Point(1, -2, 0, 3.5), Point(3, 4, -1.25, 0)});
    for (int i = 0; i <= 100; ++i) {
        const double x = 1 + 2.0 * i / 100;
        EXPECT_NEAR(steep->Evaluate(x), DeCasteljau((x - 1) / 2, 3.5, -1.25, -2, 4), 1e-12) << x;
    }
}

TEST(Curve, PointsKeepInsertionOrderAndBlend)
{
    CurvePoint a = Point(1, 1);
    a.ptControlPoint.y = 10;
    auto curve = Curve({Point(1, 1), Point(0, 0), a});
    EXPECT_EQ(Xs(*curve), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(curve->GetPoint(2).ptControlPoint.y, 10);

    const auto p = Curve({Point(0, 0, 1, 1), Point(5, 3, 2, 2), Point(10, 1, 0, 0)});
    const auto q = Curve({Point(0, 4), Point(6, 6), Point(10, 2)});
    ParametricCurve r;
    r.Interpolate(*p, *q, 0);
    EXPECT_EQ(Xs(r), Xs(*p));
    EXPECT_DOUBLE_EQ(r.GetPoint(1).ptRTangent.dSlope, 2);
    r.Interpolate(*p, *q, 1);
    EXPECT_EQ(Xs(r), Xs(*q));
    r.Interpolate(*Curve({Point(1, 1)}), *Curve({Point(3, 3)}), 0.5);
    EXPECT_EQ(Xs(r), (std::vector<double>{2, 2}));

    // Extra points farthest from the shorter curve first: 3 then 2, both
    // paired with the midpoint 5 of its only segment.
    const auto more = Curve({Point(0, 0), Point(2, 1), Point(3, 1), Point(10, 0)});
    const auto fewer = Curve({Point(0, 0), Point(10, 0)});
    r.Interpolate(*more, *fewer, 0.5);
    EXPECT_EQ(Xs(r), (std::vector<double>{0, 3.5, 4, 10}));
}

TEST(Curve, SetsAndCurvesRoundTripThroughDocuments)
{
    auto set = std::make_shared<ParametricCurveSet>();
    set->SetCurveCount(2);
    set->GetCurve(0)->AddPoint(Point(0, 1, 0.5, -0.5));
    set->GetCurve(0)->AddPoint(Point(1, 2, 1, 1));
    set->GetCurve(0)->GetPoint(1).ptRTangent.dSlope = 9; // kept as stored
    auto empty = std::make_shared<ParametricCurveSet>();
    empty->SetCurveCount(0);

    KuSerializer serializer;
    std::ostringstream text;
    serializer.SaveObjectsToStream({set, empty}, text);
    EXPECT_EQ(text.str().find("m_curves", text.str().rfind("ParametricCurveSet")), std::string::npos);

    serializer.SetFactories({CreateCurveObject});
    std::vector<std::shared_ptr<KuSerializable>> out;
    ASSERT_EQ(serializer.LoadObjects(text.str(), out, false), KU_S_OK);
    ASSERT_EQ(out.size(), 4u); // set, its two curves, the empty set
    auto loaded = std::dynamic_pointer_cast<ParametricCurveSet>(out[0]);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetCurveCount(), 2u);
    EXPECT_EQ(loaded->GetCurve(1)->GetPointCount(), 0u);
    const auto& points = loaded->GetCurve(0)->m_points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].ptControlPoint, double2(0, 1));
    EXPECT_EQ(points[0].ptLTangent.pt, double2(-1, -0.5));
    EXPECT_EQ(points[0].ptRTangent.dSlope, -0.5);
    EXPECT_EQ(points[1].ptRTangent.dSlope, 9);
    EXPECT_EQ(std::dynamic_pointer_cast<ParametricCurveSet>(out[3])->GetCurveCount(), 0u);

    // A curve id that the document lacks: the other curves load; a point
    // map without a tangent leaves it at zero.
    KuPropertyMap setMap;
    setMap.SetUInt64(u"id", 500);
    setMap.SetString(u"type", u"ParametricCurveSet");
    setMap.AddUInt64List(u"m_curves", {501, 999});
    KuPropertyMap curveMap;
    curveMap.SetUInt64(u"id", 501);
    curveMap.SetString(u"type", u"ParametricCurve");
    KuPropertyMap pointMap;
    pointMap[u"ptControlPoint"] = double2(4, 5);
    curveMap.AddPropertyMapList(u"m_points", {pointMap});
    KuSerializeContext context;
    context.SetFactories({CreateCurveObject});
    out.clear();
    EXPECT_EQ(context.LoadFromMaps({setMap, curveMap}, out), KU_E_UNEXPECTED);
    loaded = std::dynamic_pointer_cast<ParametricCurveSet>(out[0]);
    ASSERT_EQ(loaded->GetCurveCount(), 1u);
    const CurvePoint& p = loaded->GetCurve(0)->GetPoint(0);
    EXPECT_EQ(p.ptControlPoint, double2(4, 5));
    EXPECT_EQ(p.ptLTangent.pt, double2(0, 0));
    EXPECT_EQ(p.ptLTangent.dSlope, 0);
}
