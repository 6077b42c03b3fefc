// The step search on the size tables: the XAVC Intra class-size search and
// the long-GOP rate search, over scripted look-ahead windows.
#include <gtest/gtest.h>

#include <cmath>

#include "MpxQpConversions.h"
#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct StepSearch : ::testing::Test {
    MpxRcController c;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.cfg.mbCount = 1000; // intra 100 %, inter 70 %
        c.cfg.chromaFormat = 1;
        c.cfg.minStepRatio = 256.0; // QP 48 .. 51: the rows known by heart
        c.cfg.maxStepRatio = 362.0;
        c.pending.capacity = MpxRcHistory::kPlaces;
    }
    MpxRcHistoryEntry& Add(int type, int intraCost, int interCost = 0)
    {
        MpxRcHistoryEntry e;
        e.pictureType = type;
        e.intraCost = intraCost;
        e.interCost = interCost;
        e.flags = 0;
        e.isIdr = 0;
        c.pending.PushBack(e);
        return *c.pending.At(c.pending.count - 1);
    }
};

} // namespace

TEST_F(StepSearch, XavcIntraTakesTheQpNearestTheClassSize)
{
    c.cfg.xavcIntra = 1;
    const double none[2] = {0, 0};
    struct Case {
        int frameBytes, intraCost, qp;
        double iBits;
    } cases[] = {
        // 110 % of 1e8 cost: 807855, 726941, 614854, 554767 bits at QP 48..51.
        {80000, 100000000, 50, 614854},
        {110000, 100000000, 48, 807855}, // the error grows at once: the first QP stays
        {10000, 100000000, 51, 554767},
        // The class of 462848 bytes takes 105 % up to a cost of 60000000, then 95 %.
        {462848, 60000000, 48, 462680},
        {462848, 60000001, 48, 418615},
        // A cheap picture may go down to QP 0 (the search starts at QP 0, not below).
        {1000000, 5000000, 0, 2334479},
        {1000000, 5000001, 48, 40392},
    };
    for (const Case& k : cases) {
        c.pending.Clear();
        c.cfg.intraFrameBytes = k.frameBytes;
        Add(0, k.intraCost);
        const auto r = c.SearchStep(c.pending, 59.94, 0, 1, none, 0);
        EXPECT_EQ(r.step, MpxQpToStepRatio(k.qp)) << k.frameBytes << " " << k.intraCost;
        EXPECT_EQ(r.iBits, k.iBits) << k.frameBytes << " " << k.intraCost;
        EXPECT_EQ(r.pBits, 0.0);
    }
    // Without any QP to try (the ceiling below QP 0), the step of QP -1 and no bits.
    c.cfg.bitDepthOffset = 2;
    c.cfg.minStepRatio = c.cfg.maxStepRatio = 0.5;
    c.pending.Clear();
    Add(0, 100000000);
    const auto r = c.SearchStep(c.pending, 59.94, 0, 1, none, 0);
    EXPECT_EQ(r.step, MpxQpToStepRatio(-1));
    EXPECT_EQ(r.iBits, 0.0);
}

TEST_F(StepSearch, LongGopRateSearch)
{
    const double pOnly[2] = {3, 0};
    Add(0, 100000000);
    // One entry: plain means; I 660856 at QP 49, P = I / 4, no B pictures.
    struct Case {
        int forcedQp, noForced;
        int64_t target;
        int qp;
    } cases[] = {
        {-999, 0, 289124, 49}, {-999, 0, 321711, 48}, {-999, 0, 0, 51},
        {51, 0, 321711, 51},   {52, 0, 289124, 49},   {47, 0, 289124, 47},
        {51, 1, 289124, 49},
    };
    for (const Case& k : cases) {
        c.pending.At(0)->forcedQp = k.forcedQp;
        const auto r = c.SearchStep(c.pending, 1.0, k.target, 1, pOnly, k.noForced);
        EXPECT_EQ(r.step, MpxQpToStepRatio(k.qp)) << k.forcedQp << " " << k.target;
    }
    c.pending.At(0)->forcedQp = -999;
    const auto r = c.SearchStep(c.pending, 1.0, 289124, 1, pOnly, 0);
    EXPECT_EQ(r.iBits, 660856.0);
    EXPECT_EQ(r.pBits, 165214.0);
    EXPECT_EQ(r.bBits, 0.0); // no B pictures forecast: no B size
    EXPECT_EQ(r.rate, 289124);

    // A picture after the next period start is not part of this period's search,
    // but the per-type estimate counts it (and, with two entries, runs quick).
    Add(0, 200000000).isIdr = 1;
    EXPECT_EQ(c.SearchStep(c.pending, 1.0, 289124, 1, pOnly, 0).iBits, 660856.0);
    const auto t = c.EstimateTypeBits(c.pending, 49, 1.0, 1, pOnly);
    EXPECT_EQ(t.iBits, (660856.0 + 1321712.0) / 2);

    // No picture counted at all: rate 0, never a division by zero.
    const double none[2] = {0, 0};
    EXPECT_EQ(c.EstimateTypeBits(c.pending, 49, 1.0, 0, none).rate, 0);
}

TEST_F(StepSearch, QuickModeBlendsTheIntraSize)
{
    const double counts[2] = {1, 1};
    Add(0, 100000000);
    Add(1, 0, 100000000);
    // P = I / 8 + half the P mean; B = 0.8 P: (734414 + 561915.75 + 449532.6) / 3.
    const auto t = c.EstimateTypeBits(c.pending, 48, 1.0, 1, counts);
    EXPECT_EQ(t.pBits, 0.125 * 734414 + 940228 / 2.0);
    EXPECT_EQ(t.rate, 581954);
    EXPECT_EQ(c.SearchStep(c.pending, 1.0, 581954, 1, counts, 0).step, MpxQpToStepRatio(48));
}
