// The cut-out calculator as the controller and the manager use it: the
// holder's fixed set-up, aiming at source points with zoom percentages, the
// limits that keep the window inside the picture, and the zoom range.

#include <gtest/gtest.h>

#include <cmath>

#include "CutoutCalculator.h"

using VirtualCutOutControlLibrary::PerspectiveCalculator;
using VirtualCutOutControlLibrary::ViewAngles;

namespace {

Coordinate mapPoint(const PerspectiveCalculator& c, float x, float y)
{
    const auto& m = c.m_matrix;
    const float w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

Coordinate windowCentre(const PerspectiveCalculator& c)
{
    const Coordinate br = c.m_outputCorners[3];
    return mapPoint(c, br.x / 2.f, br.y / 2.f);
}

struct AimCase {
    const char* name;
    Coordinate point;
    float percent;
    Coordinate centre;
    int corner;  // -1: none checked; else index in top left, bottom left, top right, bottom right
    Coordinate cornerAt;
};

void PrintTo(const AimCase& c, std::ostream* os) { *os << c.name; }

class CutoutCalculatorAim : public ::testing::TestWithParam<AimCase> {};

} // namespace

TEST(CutoutCalculator, HolderZoomRangeCoversTheWholeUsableWidthUpToSixTimes)
{
    CutoutCalculator holder;
    const PerspectiveCalculator& c = holder.calculator();
    EXPECT_NEAR(c.focal(), 125.f / 3.f, 1e-5);
    EXPECT_NEAR(c.minimumZoom(), 41.700f, 0.01f);
    EXPECT_NEAR(c.maximumZoom(), 250.f, 1e-3);
    EXPECT_NEAR(c.minimumZoom() * 100.f / CutoutCalculator::kPercentFocal, 100.08f, 0.03f);
}

TEST(CutoutCalculator, CentreAtFullWidthRestsAtTheMinimumZoomInsideTheMargins)
{
    CutoutCalculator holder;
    std::lock_guard<std::mutex> lock(holder.mutex());
    holder.aimAt({1919.5f, 1079.5f}, 100.f);
    const PerspectiveCalculator& c = holder.calculator();
    EXPECT_NEAR(c.m_current.zoom, c.minimumZoom(), 1e-4);
    const Coordinate expected[4] = {{1.5f, 1.2f}, {1.5f, 2158.1f}, {3837.5f, 1.2f}, {3837.5f, 2158.1f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.m_sourceCorners[i].x, expected[i].x, 0.3f) << "corner " << i;
        EXPECT_NEAR(c.m_sourceCorners[i].y, expected[i].y, 0.3f) << "corner " << i;
    }
    const Coordinate centre = windowCentre(c);
    EXPECT_NEAR(centre.x, 1919.5f, 0.2f);
    EXPECT_NEAR(centre.y, 1079.6f, 0.2f);
    EXPECT_FALSE(c.m_bOutside);
}

TEST_P(CutoutCalculatorAim, WindowLandsWhereTheOperatorExpects)
{
    const AimCase& tc = GetParam();
    CutoutCalculator holder;
    std::lock_guard<std::mutex> lock(holder.mutex());
    holder.aimAt(tc.point, tc.percent);
    const PerspectiveCalculator& c = holder.calculator();
    const Coordinate centre = windowCentre(c);
    EXPECT_NEAR(centre.x, tc.centre.x, 1.0f);
    EXPECT_NEAR(centre.y, tc.centre.y, 1.0f);
    if (tc.corner >= 0) {
        EXPECT_NEAR(c.m_sourceCorners[tc.corner].x, tc.cornerAt.x, 0.5f);
        EXPECT_NEAR(c.m_sourceCorners[tc.corner].y, tc.cornerAt.y, 0.5f);
    }
    EXPECT_FALSE(c.m_bOutside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutoutCalculatorAim,
    ::testing::Values(AimCase{"TopLeftPulledInside", {100.f, 100.f}, 200.f, {961.f, 541.f}, 0, {1.f, 1.f}},
                      AimCase{"BottomRightAtMaximumZoom", {3800.f, 2100.f}, 600.f, {3518.f, 1979.f}, 3,
                              {3838.f, 2159.1f}},
                      AimCase{"InsideStaysCentred", {3000.f, 300.f}, 400.f, {2999.9f, 299.8f}, -1, {}}),
    [](const ::testing::TestParamInfo<AimCase>& info) { return std::string(info.param.name); });

TEST(CutoutCalculator, ZoomPercentagesOutsideTheRangeGiveTheViewsAtItsEnds)
{
    struct Pair {
        float asked;
        float same;
    };
    for (const Pair p : {Pair{50.f, 100.f}, Pair{1000.f, 600.f}}) {
        CutoutCalculator a, b;
        a.aimAt({2500.f, 1300.f}, p.asked);
        b.aimAt({2500.f, 1300.f}, p.same);
        EXPECT_EQ(a.calculator().m_current.zoom, b.calculator().m_current.zoom) << p.asked;
        EXPECT_EQ(a.calculator().m_matrix, b.calculator().m_matrix) << p.asked;
    }
    CutoutCalculator top;
    top.aimAt({2500.f, 1300.f}, 1000.f);
    EXPECT_NEAR(top.calculator().m_current.zoom, 250.f, 1e-3);
}

TEST(CutoutCalculator, SettledAtMinimumZoomKeepsTheWindowForAnExactMinimumRequest)
{
    CutoutCalculator holder;
    PerspectiveCalculator& c = holder.calculator();
    holder.aimAt({1919.5f, 1079.5f}, 100.f);
    holder.aimAt({1919.5f, 1079.5f}, 100.f);
    ASSERT_TRUE(c.settled());
    const auto matrix = c.m_matrix;
    const auto corners = c.m_sourceCorners;

    c.setPosition(ViewAngles{0.01f, -0.005f, c.minimumZoom()});
    c.update(0.f, false);
    EXPECT_EQ(c.m_matrix, matrix);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.m_sourceCorners[i].x, corners[i].x);
        EXPECT_EQ(c.m_sourceCorners[i].y, corners[i].y);
    }

    // Any other zoom clears the rest and moves the window again.
    c.setPosition(ViewAngles{0.01f, -0.005f, c.minimumZoom() * 1.5f});
    c.update(0.f, false);
    EXPECT_FALSE(c.settled());
    EXPECT_NE(c.m_matrix, matrix);
}

TEST(CutoutCalculator, FullSourceViewWithoutTurnScalesByTheExtentRatio)
{
    const std::array<Coordinate, 4> corners = {Coordinate{0.f, 0.f}, Coordinate{0.f, 1079.f},
                                               Coordinate{1919.f, 0.f}, Coordinate{1919.f, 1079.f}};
    PerspectiveCalculator c(125.f / 3.f, 0.01f, 1.f, 1.f, 1.f, corners, 1920.f, 1080.f, 3840.f,
                            2160.f, 0.f, 0.f, 0.f, 0.f);
    c.setPosition(ViewAngles{0.f, 0.f, c.focal()});
    c.update(0.f, true);
    const float scale = 3839.f / 1919.f;
    const Coordinate tr = c.m_sourceCorners[2];
    EXPECT_NEAR(tr.x, 1919.f * scale, 0.05f);
    EXPECT_NEAR(c.m_sourceCorners[0].x, 0.f, 0.05f);
    EXPECT_NEAR(mapPoint(c, 1000.f, 539.5f).x, 1000.f * scale, 0.05f);
}

TEST(CutoutCalculator, NewSourceExtentMovesTheCentreAndTheZoomRange)
{
    CutoutCalculator holder;
    PerspectiveCalculator& c = holder.calculator();
    const float before = c.minimumZoom();
    c.setSourceExtent(4095.f, 2159.f);
    EXPECT_NEAR(c.sourceCentreX(), 2047.f, 1e-3);
    EXPECT_NEAR(c.maximumZoom(), 250.f, 1e-3);
    EXPECT_GT(c.minimumZoom(), 0.f);
    EXPECT_NE(c.minimumZoom(), before);
    holder.aimAt({2047.f, 1079.f}, 200.f);
    EXPECT_FALSE(c.m_bOutside);
}
