#include <gtest/gtest.h>

#include <vector>

#include "CutoutFrameTable.h"

namespace {

CutoutTimedPoint key(int frame, float x, float y, float zoom)
{
    CutoutTimedPoint t;
    t.frame = frame;
    t.point.frame = frame;
    t.point.x = x;
    t.point.y = y;
    t.point.zoom = zoom;
    return t;
}

bool samePlace(const CutoutPoint &a, const CutoutPoint &b)
{
    return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.zoom - b.zoom) < 1e-3f;
}

struct Transition { CutoutPoint from, to; int count; };

struct FrameTable : ::testing::Test {
    CutoutRampParams params;
    std::vector<Transition> transitions;
    void SetUp() override
    {
        params.zoomTransition = [this](CutoutPointTable &, const CutoutPoint &a, const CutoutPoint &b, int n) {
            transitions.push_back({a, b, n});
        };
    }
};

TEST_F(FrameTable, ClipOfFiftyFramesHoldsRampsAndHolds)
{
    const CutoutTimedPoint a = key(10, 1000, 500, 100), b = key(20, 2000, 1500, 200);
    CutoutPointTable table;
    buildFrameTable(table, {a, b}, 50, params);
    ASSERT_EQ(table.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(table[i].frame, -1) << i;
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(samePlace(table[i], a.point)) << i;  // held, then the ramp starts on it
    EXPECT_NEAR(table[19].x, 1900, 1e-2);                 // one step short of the end
    EXPECT_NEAR(table[15].y, 1000, 1e-2);
    for (int i = 20; i < 50; ++i)
        EXPECT_TRUE(samePlace(table[i], b.point)) << i;
}

TEST_F(FrameTable, EntryCountsByLayout)
{
    struct Case { const char *name; QVector<CutoutTimedPoint> keys; int end, h; double stretch; int want; };
    const Case cases[] = {
        {"two fields a frame", {key(10, 0, 0, 100), key(20, 10, 0, 100)}, 50, 2, 1.0, 100},
        {"half speed", {key(10, 0, 0, 100), key(20, 10, 0, 100)}, 50, 1, 2.0, 100},
        {"first key at 0", {key(0, 0, 0, 100), key(20, 10, 0, 100)}, 50, 1, 1.0, 50},
        {"last key at the last frame", {key(10, 0, 0, 100), key(49, 10, 0, 100)}, 50, 1, 1.0, 50},
        {"last key beyond the end", {key(10, 0, 0, 100), key(80, 10, 0, 100)}, 50, 1, 1.0, 81},
        {"one key", {key(5, 0, 0, 100)}, 50, 1, 1.0, 50},
        {"two keys on one frame", {key(5, 0, 0, 100), key(5, 10, 0, 100)}, 50, 1, 1.0, 50},
        {"no keys", {}, 50, 1, 1.0, 0},
    };
    for (const Case &c : cases) {
        params.iEntriesPerFrame = c.h;
        params.dStretch = c.stretch;
        CutoutPointTable table(7);  // left over from an earlier build
        buildFrameTable(table, c.keys, c.end, params);
        EXPECT_EQ(table.size(), c.want) << c.name;
    }
    EXPECT_TRUE(transitions.empty());
}

TEST_F(FrameTable, RampIsLinearInWindowWidth)
{
    const CutoutTimedPoint a = key(0, 0, 0, 100), b = key(4, 400, 40, 200);
    struct Case { bool live; float zooms[4]; float lastX; };
    const Case cases[] = {
        {false, {100.0f, 114.2857f, 133.3333f, 160.0f}, 300},
        {true, {100.0f, 120.0f, 150.0f, 200.0f}, 400},
    };
    for (const Case &c : cases) {
        params.bLive = c.live;
        CutoutPointTable table;
        appendLinearRamp(table, a.point, b.point, 4, params);
        ASSERT_EQ(table.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(table[i].zoom, c.zooms[i], 1e-3) << c.live << " " << i;
        EXPECT_NEAR(table[3].x, c.lastX, 1e-3);
    }
    // A one-entry live ramp has no step: it is the start point.
    params.bLive = true;
    CutoutPointTable one;
    appendLinearRamp(one, b.point, a.point, 1, params);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(samePlace(one[0], b.point));
}

TEST_F(FrameTable, StillPairsAskForZoomTransitions)
{
    CutoutTimedPoint still = key(10, 100, 100, 100), target = key(10, 500, 500, 300), back = key(30, 100, 100, 100);
    still.point.bStill = true;
    target.point.bStillTarget = true;
    back.point.bReturn = true;
    CutoutPointTable table;
    appendRampsBetweenKeyPoints(table, {still, target, back}, params);
    ASSERT_EQ(transitions.size(), 2);
    EXPECT_EQ(transitions[0].count, 0);  // same frame: asked all the same
    EXPECT_TRUE(samePlace(transitions[0].to, target.point));
    EXPECT_EQ(transitions[1].count, 20);
    EXPECT_TRUE(samePlace(transitions[1].from, target.point));
    // Only the final frame of the return point; the transitions were the callback's.
    ASSERT_EQ(table.size(), 1);
    EXPECT_TRUE(table[0].bReturn);
}

}  // namespace
