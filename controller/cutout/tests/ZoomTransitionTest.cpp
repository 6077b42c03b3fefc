#include <gtest/gtest.h>

#include "ZoomTransition.h"

namespace {

CutoutPoint window(float x, float y, float zoom)
{
    CutoutPoint p;
    p.frame = 12;
    p.x = x;
    p.y = y;
    p.zoom = zoom;
    p.bStillTarget = true;
    return p;
}

double width(const CutoutPoint &p) { return 3840.0 * 100.0 / p.zoom; }

TEST(ZoomTransition, CurveZeroMovesInEqualSteps)
{
    CutoutPointTable t;
    appendZoomTransition(t, window(1000, 500, 100), window(1400, 900, 200), 5, 3840, 0);
    ASSERT_EQ(t.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(t[i].x, 1000 + 100 * i, 1e-2) << i;
        EXPECT_NEAR(t[i].y, 500 + 100 * i, 1e-2) << i;
        EXPECT_NEAR(width(t[i]), 3840 - 480 * i, 1e-1) << i;  // linear in width, not zoom
        EXPECT_EQ(t[i].frame, -1);
        EXPECT_FALSE(t[i].bStillTarget);
    }
}

TEST(ZoomTransition, CurveBendsStartAndEndKeepingTheMidpoint)
{
    for (int curve : {50, 100}) {
        CutoutPointTable t;
        appendZoomTransition(t, window(0, 0, 100), window(800, 0, 100), 9, 3840, curve);
        ASSERT_EQ(t.size(), 9);
        const double linearStep = 100;
        EXPECT_NEAR(t[0].x, 0, 1e-3) << curve;
        EXPECT_NEAR(t[4].x, 400, 1e-2) << curve;  // the linear midpoint stays
        EXPECT_NEAR(t[8].x, 800, 1e-2) << curve;
        EXPECT_LT(t[1].x - t[0].x, linearStep * 0.9) << curve;  // slow start
        EXPECT_LT(t[8].x - t[7].x, linearStep * 0.9) << curve;  // slow end
        for (int i = 1; i < 9; ++i)
            EXPECT_GT(t[i].x, t[i - 1].x) << curve << " " << i;
    }
}

TEST(ZoomTransition, ShortCounts)
{
    CutoutPointTable t;
    appendZoomTransition(t, window(10, 20, 150), window(900, 900, 300), 0, 3840, 40);
    appendZoomTransition(t, window(10, 20, 150), window(900, 900, 300), -3, 3840, 40);
    EXPECT_TRUE(t.isEmpty());
    appendZoomTransition(t, window(10, 20, 150), window(900, 900, 300), 1, 3840, 40);
    ASSERT_EQ(t.size(), 1);
    EXPECT_FLOAT_EQ(t[0].x, 10);
    EXPECT_FLOAT_EQ(t[0].zoom, 150);
    EXPECT_EQ(t[0].frame, -1);
    EXPECT_FALSE(t[0].bStillTarget);
    // A long transition holds every entry and ends on the target.
    CutoutPointTable longOne;
    appendZoomTransition(longOne, window(10, 20, 150), window(900, 900, 300), 2400, 3840, 40);
    ASSERT_EQ(longOne.size(), 2400);
    EXPECT_NEAR(longOne.last().x, 900, 1e-2);
    EXPECT_NEAR(longOne.last().zoom, 300, 1e-2);
}

TEST(ZoomTransition, PreviewRunsFromNarrowestToFullWidth)
{
    for (int curve : {0, 100}) {
        const QVector<double> w = zoomPreviewCurve(3840, curve);
        ASSERT_EQ(w.size(), 60);
        EXPECT_NEAR(w[0], 640, 1e-6);
        EXPECT_NEAR(w[59], 3840, 1e-6);
    }
    const QVector<double> straight = zoomPreviewCurve(3840, 0);
    for (int i = 1; i < 60; ++i)
        EXPECT_NEAR(straight[i] - straight[i - 1], 3200.0 / 59, 1e-6) << i;
    EXPECT_LT(zoomPreviewCurve(3840, 100)[1] - 640, 3200.0 / 59 * 0.9);
}

}  // namespace
