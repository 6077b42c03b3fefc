#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CubicSpline.h"

namespace {

double curvature(const CubicSpline &s, double x, double e)
{
    return (s.value(x + e) - 2 * s.value(x) + s.value(x - e)) / (e * e);
}

TEST(CubicSpline, TwoPointsAreAStraightLineExtendedBothWays)
{
    struct Case { double x0, y0, x1, y1, x, want; };
    const Case cases[] = {
        {0, 5, 59, 20, 29.5, 12.5},
        {0, 5, 59, 20, 70, 5 + 70 * 15.0 / 59},
        {0, 5, 59, 20, -10, 5 - 10 * 15.0 / 59},
        {59, 20, 0, 5, 29.5, 12.5},  // given right to left
        {0, 5, 59, 20, 59, 20},
    };
    for (const Case &c : cases) {
        CubicSpline s(c.x0, c.y0, c.x1, c.y1);
        ASSERT_TRUE(s.hasTable());
        EXPECT_NEAR(s.value(c.x), c.want, 1e-9) << c.x0 << " " << c.x1 << " at " << c.x;
    }
    EXPECT_NEAR(CubicSpline(0, 5, 59, 20).value(70), 22.8, 0.01);
}

TEST(CubicSpline, FivePreviewPointsGiveANaturalSmoothCurve)
{
    const double xs[] = {0, 14.75, 29.5, 44.25, 59};
    const double ys[] = {80, 78, 60, 35, 30};
    CubicSpline s(xs[0], ys[0], xs[4], ys[4]);
    for (int i : {2, 1, 3})  // out of order: the spline sorts them
        ASSERT_TRUE(s.addPoint(xs[i], ys[i]));

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(s.value(xs[i]), ys[i], 1e-9) << i;
    // Natural ends, and the first derivative does not jump at inner knots.
    EXPECT_NEAR(curvature(s, 0, 1e-3), 0.0, 1e-4);
    EXPECT_NEAR(curvature(s, 59, 1e-3), 0.0, 1e-4);
    for (int i = 1; i < 4; ++i) {
        const double left = (s.value(xs[i]) - s.value(xs[i] - 1e-6)) / 1e-6;
        const double right = (s.value(xs[i] + 1e-6) - s.value(xs[i])) / 1e-6;
        EXPECT_NEAR(left, right, 1e-4) << "knot " << i;
        EXPECT_NEAR(curvature(s, xs[i] - 0.01, 1e-3), curvature(s, xs[i] + 0.01, 1e-3), 0.01) << i;
    }
    // The 60 preview samples stay inside a sane band and are not a line.
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 60; ++i) {
        lo = std::min(lo, s.value(i));
        hi = std::max(hi, s.value(i));
    }
    EXPECT_GT(lo, 20.0);
    EXPECT_LT(hi, 90.0);
    EXPECT_GT(std::abs(s.value(29.5) - (80 + 30) / 2.0), 1.0);
}

TEST(CubicSpline, DuplicateXIsRefusedAndKeepsTheCurve)
{
    CubicSpline s(0, 0, 10, 10);
    ASSERT_TRUE(s.addPoint(5, 8));
    const double before = s.value(3);
    EXPECT_FALSE(s.addPoint(5, 0));
    EXPECT_FALSE(s.addPoint(0, 4));
    EXPECT_DOUBLE_EQ(s.value(3), before);
    EXPECT_NEAR(s.value(5), 8.0, 1e-12);
}

TEST(CubicSpline, EqualXInConstructorLeavesNoTable)
{
    CubicSpline s(3, 1, 3, 2);
    EXPECT_FALSE(s.hasTable());
    EXPECT_FALSE(s.computeTable());
    EXPECT_FALSE(s.addPoint(7, 0));  // the duplicate pair stays
    EXPECT_FALSE(s.computeTable());
    EXPECT_FALSE(s.hasTable());
}

}  // namespace
