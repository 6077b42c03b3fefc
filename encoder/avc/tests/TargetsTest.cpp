// Rate headroom, level target, buffer room, deviation and the limits of the
// target rate, on hand-computed stream settings.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct Targets : ::testing::Test {
    MpxRcController c;
    MpxRcHistoryEntry e0;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        c.cfg.timeScale = 25;
        c.cfg.timeUnit = 1;
        c.cfg.pictureStructure = 0;
        c.cfg.mbCount = 100; // two bits per macroblock: 5000 bit/s
        c.cfg.periodSeconds = 10;
        c.cfg.avgBitRate = 1000000;
        c.cfg.maxBitRate = 1500000;
        c.cfg.peakBitRate = 2000000;
        c.cfg.cpbBitRate = 1000000;
        c.cfg.cpbSize = 2000000;
        c.cfg.cpbRefLevel = 1000000;
        c.cfg.cbrMode = 0;
        c.cfg.hrdKind = 0;
        e0 = At(1, 0);
    }
    static MpxRcHistoryEntry At(int seconds, int type, int idr = 0)
    {
        MpxRcHistoryEntry e;
        e.startSeconds = seconds, e.startTicks = 0, e.startTimeScale = 25;
        e.durSeconds = 1, e.durTicks = 0, e.durTimeScale = 25;
        e.pictureType = type;
        e.isIdr = idr;
        e.flags = 0;
        e.structure = 0;
        return e;
    }
};

} // namespace

TEST_F(Targets, HeadroomAndUsedRate)
{
    struct Case {
        int hrdKind, reset;
        int64_t headroom, used;
    } cases[] = {
        // (2e6 counted + 1e6 x 5 s window) over 2 s elapsed + 5 s: 1e6 used.
        {0, 0, 500000, 1000000},
        {1, 0, 1500000, 0},
        {0, 1, 500000, 1000000}, // a reset: the configured rates
        {1, 1, 1500000, 0},
    };
    for (const Case& k : cases) {
        c.cfg.hrdKind = k.hrdKind;
        e0.flags = k.reset ? MpxRcHistoryEntry::kFlagReset : 0;
        const auto h = c.RateHeadroom(e0, 2000000, MpxRcTime{0, 0, 25}, 0);
        EXPECT_EQ(h.headroom, k.headroom) << k.hrdKind << k.reset;
        EXPECT_EQ(h.used, k.used) << k.hrdKind << k.reset;
    }
    // Far over budget: the headroom stays 1, the target two bits per macroblock.
    c.cfg.hrdKind = 0;
    e0.flags = 0;
    const auto h = c.RateHeadroom(e0, 900000000, MpxRcTime{0, 0, 25}, 0);
    EXPECT_EQ(h.headroom, 1);
    EXPECT_EQ(c.LimitTargetRate(0, e0, h.headroom, h.used, 0, 1000000), 5000);
}

TEST_F(Targets, PulldownDurationsAndReset)
{
    MpxRcIntRing ring;
    ring.Init(2, 1001);
    c.cfg.timeScale = 60000;
    MpxRcHistoryEntry e = At(0, 1);
    e.durSeconds = 0, e.durTicks = 3003, e.durTimeScale = 60000;
    e.pulldown = 5;
    c.pending.PushBack(e);
    EXPECT_DOUBLE_EQ(c.AveragePictureRate(c.pending, ring), 60000.0 / ((1001 + 2502) / 2.0));
    c.pending.At(0)->flags = MpxRcHistoryEntry::kFlagReset;
    EXPECT_DOUBLE_EQ(c.AveragePictureRate(c.pending, ring), 60000.0);
}

TEST_F(Targets, TimeToNextKeyAndLevelTarget)
{
    c.pending.PushBack(At(0, 0));
    c.pending.PushBack(At(1, 1));
    c.pending.PushBack(At(2, 0));
    EXPECT_DOUBLE_EQ(c.TimeToNextKey(c.pending, 25, MpxRcTime{0, 0, 25}), 2.0);
    c.pending.PopBack();
    EXPECT_DOUBLE_EQ(c.TimeToNextKey(c.pending, 25, MpxRcTime{0, 0, 25}), 10.0); // one period after the key
    c.pending.PushBack(At(14, 1));
    EXPECT_DOUBLE_EQ(c.TimeToNextKey(c.pending, 25, MpxRcTime{0, 0, 25}), 14.0);

    // An I picture some time after the last key aims at the reference level.
    c.pending.At(0)->cpbLevel = 300000;
    const double sizes[2] = {0, 0}, counts[2] = {0, 0};
    auto t = c.LevelTarget(c.pending, 0, 1, 25, MpxRcTime{-5, 0, 25}, sizes, counts);
    EXPECT_EQ(t.target, 700000);
    EXPECT_EQ(t.cap, 300000);
    // The first picture after the key blends towards the drift:
    // w = 700000 - 1e6 x 14 s; v = 1/25 s.
    t = c.LevelTarget(c.pending, 0, 1, 25, MpxRcTime{0, -1, 25}, sizes, counts);
    EXPECT_EQ(t.target, int64_t((700000.0 - 14e6) * 0.04 / 14.04));
}

TEST_F(Targets, RoomAndDeviation)
{
    int64_t room = 0;
    // Level 900000 less an I picture of 400000; one picture's input is 40000.
    EXPECT_EQ(MpxRcRoom(300000, 25, 1000000, 900000, &room, 400000, 2000000), 260000);
    EXPECT_EQ(room, 500000);
    EXPECT_EQ(MpxRcRoom(300000, 0.25, 1000000, 900000, &room, 400000, 2000000), 500000); // input beyond the buffer

    EXPECT_EQ(MpxRcDeviationCurve(5, 1000, 300, 400), -100.0);
    EXPECT_EQ(MpxRcDeviationCurve(5, 1000, 400, 400), -100.0);
    EXPECT_NEAR(MpxRcDeviationCurve(5, 1000, 1400, 400), -0.8 * 100 / 4.8, 1e-9);
    EXPECT_EQ(MpxRcDeviationCurve(5, 0, 400, 400), -100.0); // 0 / 0 is the curve's start

    c.cfg.cpbLowMark = 400;
    c.cfg.deviationCurve = 2;
    const MpxRcDeviation d = MpxRcDeviations(c.cfg, 999000, 1400);
    EXPECT_NEAR(d.first, -0.8 * 100 / 4.8, 1e-9);
    EXPECT_NEAR(d.second, -((1000.0 * 1000 + 1000) / (1000 + 1000.0 * 1000) - 0.001) * 100 / (1000 - 0.001), 1e-9);
    const MpxRcDeviation above = MpxRcDeviations(c.cfg, 1000000, 1400);
    EXPECT_EQ(above.first, 2.0);
    c.cfg.useLevelDeviation = 0;
    EXPECT_EQ(MpxRcDeviations(c.cfg, 999000, 1400).first, 0.0);
}

TEST_F(Targets, TargetRateLimits)
{
    // End point 15 s ahead: half the cap (550050) less the level is missing.
    c.cfg.endLevel = 1000000;
    c.cfg.endSeconds = 20, c.cfg.endTicks = 0, c.cfg.endTimeScale = 25;
    e0 = At(5, 1);
    EXPECT_EQ(c.LimitTargetRate(0, e0, 3000000, 0, 0, 200000), 1000000 - int64_t(350050 * 5 / 15.5));
    // 25 s ahead: no cut; the buffer rate limits.
    e0 = At(0, 1);
    c.cfg.endSeconds = 25;
    EXPECT_EQ(c.LimitTargetRate(0, e0, 3000000, 0, 0, 200000), 1000000);
    // CBR: neither the buffer rate nor the peak rate limits.
    c.cfg.cbrMode = 1;
    EXPECT_EQ(c.LimitTargetRate(0, e0, 5000000, 0, 0, 200000), 5000000);
    // hrdKind 2: the peak less the used rate.
    c.cfg.cbrMode = 0;
    c.cfg.hrdKind = 2;
    c.cfg.cpbBitRate = 3000000;
    EXPECT_EQ(c.LimitTargetRate(0, e0, 3000000, 1500000, 0, 200000), 500000);
}
