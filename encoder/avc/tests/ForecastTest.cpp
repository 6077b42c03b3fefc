// Period length, picture rate and the I/P/B forecast of the next rate period.
#include <gtest/gtest.h>

#include "MpxRcController.h"
#include "MpxRcForecast.h"

using namespace tvcore;

TEST(Forecast, PicturesPerPeriod)
{
    struct Case {
        int timeScale, timeUnit, structure, halfRate, periodSeconds, periodTicks, periodScale, pictures;
        double rate;
    } cases[] = {
        {60000, 1001, 0, 0, 1, 0, 1, 60, 60000.0 / 1001},
        {30000, 1001, 1, 0, 1, 0, 1, 60, 30000.0 / 500}, // fields: half the unit
        {30000, 1001, 3, 0, 2, 0, 1, 120, 30000.0 / 500},
        {30000, 1001, 2, 0, 1, 0, 1, 30, 30000.0 / 1001},
        {60000, 1001, 0, 1, 1, 0, 1, 30, 60000.0 / 1001 / 2},
        {25, 1, 0, 0, 0, 1, 2, 13, 25.0},                  // half a second
        {25, 1, 0, 0, 0, 0, 1, 1, 25.0},                   // shorter than a picture: one picture
        {1, 2, 0, 0, 1, 0, 1, 1, 0.5},                     // a picture of two seconds
    };
    for (const Case& k : cases) {
        MpxPictureInfo cfg;
        cfg.timeScale = k.timeScale;
        cfg.timeUnit = k.timeUnit;
        cfg.pictureStructure = k.structure;
        cfg.halfRate = k.halfRate;
        cfg.periodSeconds = k.periodSeconds;
        cfg.periodTicks = k.periodTicks;
        cfg.periodTimeScale = k.periodScale;
        EXPECT_EQ(MpxRcPicturesPerPeriod(cfg), k.pictures) << k.timeScale << "/" << k.timeUnit;
        EXPECT_DOUBLE_EQ(MpxRcPictureRate(cfg), k.rate) << k.timeScale << "/" << k.timeUnit;
    }
}

TEST(Forecast, FilterStepAndSeed)
{
    MpxRcHistoryEntry i;
    i.pictureType = 0;
    i.structure = 0;
    MpxRcForecastState s{1.0, 0.5, 0.4, 0.3};
    MpxRcForecastStep(10, 0, i, s);
    EXPECT_NEAR(s.x, 1.92, 1e-12);
    EXPECT_NEAR(s.y, 0.4886, 1e-12);
    EXPECT_EQ(s.xPrev, 1.0);
    EXPECT_EQ(s.yPrev, 0.4);
    // Counting fields, a frame steps twice.
    s = MpxRcForecastState{1.0, 0.5, 0.4, 0.3};
    MpxRcForecastStep(10, 1, i, s);
    EXPECT_NEAR(s.x, 3.104, 1e-12);
    EXPECT_NEAR(s.y, 0.60516, 1e-12);

    double counts[2];
    EXPECT_EQ(MpxRcSplitNonIntra(60, 3, 2.0, counts), 3.0);
    EXPECT_DOUBLE_EQ(counts[0], 58.0 / 3);
    EXPECT_DOUBLE_EQ(counts[1], 2 * 58.0 / 3);
    MpxRcSplitNonIntra(60, 3, 70.0, counts);
    EXPECT_EQ(counts[0], 0.0);
}

namespace {

struct Composition : ::testing::Test {
    MpxRcController c;
    MpxRcIntRing ring;
    double counts[2] = {2, 3};
    double iCount = 1, x = 1, yPrev = 1, xPrev = 1;
    int lastId = -1, endSeen = 0;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        c.cfg.timeScale = 4; // period of 4 pictures
        c.cfg.timeUnit = 1;
        c.cfg.pictureStructure = 0;
        c.cfg.periodSeconds = 1;
        c.cfg.anchorDistance = 1;
        ring.InitEmpty(8);
    }
    void Add(int type, int id, int scaleIndex = 0)
    {
        MpxRcHistoryEntry e;
        e.pictureType = type;
        e.pictureId = id;
        e.structure = 0;
        e.flags = 0;
        e.scaleIndex = scaleIndex;
        c.pending.PushBack(e);
    }
    void Update() { c.ForecastComposition(c.pending, counts, iCount, x, yPrev, xPrev, lastId, endSeen, ring); }
};

} // namespace

TEST_F(Composition, TypesOfAnUnsetRingAreNotKept)
{
    ring.Reset(); // capacity -1: a push must neither write nor divide
    Add(1, 1);
    Update();
    EXPECT_EQ(ring.count, 0);
}

TEST_F(Composition, ShortPeriods)
{
    Add(0, 1);
    for (int period : {1, 2}) {
        c.cfg.timeScale = period;
        iCount = 0.3;
        Update();
        EXPECT_EQ(iCount, 1.0);
        EXPECT_EQ(counts[0], period == 2 ? 1.0 : 0.0);
        EXPECT_EQ(counts[1], 0.0);
    }
}

TEST_F(Composition, SmoothsCountsOnceTypesAreKnown)
{
    for (int id = 1; id <= 4; ++id)
        Add(1, id);
    lastId = 4; // the filter has seen every entry
    Update();
    // Three P ahead plus the one just coded; anchor distance 1: P half way, B to 0.
    EXPECT_EQ(counts[0], 0.5 * 2 + 0.5 * 4);
    EXPECT_EQ(counts[1], 0.0);
    EXPECT_EQ(iCount, 1.0); // no entry to filter: unchanged
}

TEST_F(Composition, StreamStartAssumesOneAnchorSpan)
{
    c.cfg.timeScale = 10;
    c.cfg.anchorDistance = 3;
    Add(0, 1);
    Add(0, 2);
    Add(0, 3);
    lastId = 3;
    Update();
    // No P seen yet: one P and two B share the 10 - 1 non-intra pictures.
    EXPECT_EQ(counts[0], 3.0);
    EXPECT_EQ(counts[1], 6.0);
}

TEST_F(Composition, EndMarkKeepsOneIPicture)
{
    c.cfg.timeScale = 10;
    Add(0, 1);
    Add(1, 2);
    MpxRcHistoryEntry e;
    e.pictureType = 1;
    e.pictureId = 3;
    e.structure = 0;
    e.flags = MpxRcHistoryEntry::kFlagEnd;
    c.pending.PushBack(e);
    lastId = 1;
    x = xPrev = yPrev = iCount = 0.0;
    Update();
    EXPECT_EQ(lastId, 3);
    EXPECT_EQ(endSeen, 1);
    EXPECT_LT(iCount, 1.0); // P pictures alone drive the filter to ~0
    iCount = 0.0;
    Update();
    EXPECT_EQ(iCount, 1.0);
}
