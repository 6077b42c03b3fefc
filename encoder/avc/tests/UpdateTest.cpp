// The update after a coded picture: expected sizes, intra ratio, counters,
// reserve and key time.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct Update : ::testing::Test {
    MpxRcController c;
    MpxRcGopState gop;
    MpxRcPicturePlan plan;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        c.cfg.mbCount = 100;
        c.cfg.chromaFormat = 1;
        c.cfg.cpbSize = 100000;
        c.cfg.cpbRefLevel = 50000;
        MpxRcGopState::Clear(gop);
        gop.step = gop.pictureStep = 256.0;
        MpxRcPicturePlan::Clear(plan);
    }
    MpxRcHistoryEntry& Add(int type, int intraCost, int interCost)
    {
        MpxRcHistoryEntry e;
        e.pictureType = type;
        e.intraCost = intraCost;
        e.interCost = interCost;
        e.flags = 0;
        e.isIdr = 0;
        e.structure = 0;
        e.cpbLevel = 80000;
        e.startSeconds = 3, e.startTicks = 7, e.startTimeScale = 25;
        e.durSeconds = 0, e.durTicks = 1, e.durTimeScale = 25;
        c.pending.PushBack(e);
        return *c.pending.At(c.pending.count - 1);
    }
    void Run(int bits) { c.UpdateAfterPicture(c.pending, gop, plan, bits, bits, 0, 0, 0); }
};

} // namespace

TEST_F(Update, PSlowPathAfterResetCountersAndOnCheapPictures)
{
    struct Case {
        int interCost, resetCounters, hold;
        double expected, ref;
    } cases[] = {
        // Hold count 1 from resetCounters: a fifth of the way to 4000 bits; hold 0.
        {100000, 1, 0, 0.2 * 4000 + 0.8 * 1000, 4000 * 256.0},
        // Below two cost units per macroblock: the old reference complexity stays.
        {199, 0, -1, 0.2 * 4000 + 0.8 * 1000, 5000.0},
        // Otherwise the mean of old and new complexity: (1024000 + 256000) / 2 / 256.
        {100000, 0, 0, (4000 * 256.0 + 1000 * 256.0) / 2 / 256, 4000 * 256.0},
    };
    for (const Case& k : cases) {
        SetUp();
        plan.expectedBits[1] = 1000;
        plan.complexityPB[0] = 1000 * 256.0;
        plan.refComplexityPB[0] = 5000.0;
        Add(1, 0, k.interCost).resetCounters = k.resetCounters;
        Run(4000);
        EXPECT_DOUBLE_EQ(plan.expectedBits[1], k.expected) << k.interCost;
        EXPECT_EQ(plan.holdCountPB[0], k.hold) << k.interCost;
        EXPECT_DOUBLE_EQ(plan.refComplexityPB[0], k.ref) << k.interCost;
    }
}

TEST_F(Update, IntraSizeCappedAtTheBuffer)
{
    // 1e8 cost at step 256 (QP 48) estimates 734414 bits, beyond the 100000-bit buffer.
    Add(0, 100000000, 0);
    Run(150000);
    EXPECT_DOUBLE_EQ(plan.intraRatio, 100000 * 256.0 / 100000000);
    EXPECT_DOUBLE_EQ(plan.iComplexityLast, 100000 * 256.0);
    EXPECT_EQ(plan.lastTypeBits[0], 150000.0);
    EXPECT_EQ(plan.keyStartSeconds, 3);
    EXPECT_EQ(plan.keyStartTicks, 7);
}

TEST_F(Update, ReserveCountersAndRatios)
{
    struct Case {
        int cpbLevel, bits, reserve;
    } cases[] = {{500, 600, 0}, {80000, 100, 5000}, {5100, 100, 5000}, {5099, 100, 4999}};
    for (const Case& k : cases) {
        SetUp();
        Add(1, 0, 100000).cpbLevel = k.cpbLevel;
        Run(k.bits);
        EXPECT_EQ(plan.levelReserve, k.reserve) << k.cpbLevel << " " << k.bits;
    }

    SetUp();
    plan.totalBits = 1000, plan.streamBits = 500;
    Add(2, 0, 100000).scaleIndex = 1;
    c.UpdateAfterPicture(c.pending, gop, plan, 4000, 3000, 200, 50, 20);
    EXPECT_EQ(plan.totalBits, 1000u + 4000 - 50);
    EXPECT_EQ(plan.streamBits, 500u + 200 - 20);
    EXPECT_EQ(plan.halfInterCost[1], 50000);
    EXPECT_EQ(plan.threeHalfInterCost[1], 150000);
    EXPECT_EQ(plan.lastTypeBits[2], 4000.0);
    EXPECT_EQ(plan.keyStartSeconds, 0); // not a key picture
    // B at QP 48: 70 % x 1e5 cost = 940 bits predicted; 3000 coded: ratio capped at 2.
    EXPECT_EQ(plan.sizeRatio[1], 2.0);

    // refLevel 2: no size ratio and no sample for the size model.
    SetUp();
    c.cfg.useSizeModel = 1;
    MpxRcHistoryEntry& e = Add(2, 0, 100000);
    e.scaleIndex = 1;
    e.refLevel = 2;
    Run(3000);
    EXPECT_EQ(plan.sizeRatio[1], 1.0);
    EXPECT_EQ(plan.sizeModel.block[6].samples, 0);
    e.refLevel = 1;
    Run(3000);
    EXPECT_EQ(plan.sizeModel.block[6].samples, 1);
}
