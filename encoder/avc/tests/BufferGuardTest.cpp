// The buffer guard: first phase, next-I guard, end-point raise and the
// static-scene lowering, on scripted stream states.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct BufferGuard : ::testing::Test {
    MpxRcController c;
    MpxRcGopState gop;
    MpxRcPicturePlan plan;
    MpxRcBufferGuard guard;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        MpxPictureInfo& f = c.cfg;
        f.timeScale = 25, f.timeUnit = 1, f.pictureStructure = 0, f.periodSeconds = 1, f.mbCount = 100;
        f.cpbBitRate = 1000000, f.cpbSize = 4000000, f.cpbRefLevel = 2000000;
        f.preloadLast = 0;
        MpxRcGopState::Clear(gop);
        gop.pictureRate = 25;
        gop.pictureStep = 10;
        gop.expectedICount = 1, gop.expectedPCount = 24, gop.expectedBCount = 0;
        MpxRcPicturePlan::Clear(plan);
        MpxRcBufferGuard::Init(guard);
        for (int i = 0; i < 3; ++i) {
            plan.lastTypeBits[i] = 1000;
            plan.lastTypeComplexity[i] = 1e6;
        }
    }
    MpxRcHistoryEntry& Add(int type, int idr = 0)
    {
        MpxRcHistoryEntry e;
        e.pictureType = type;
        e.structure = 0, e.flags = 0, e.isIdr = idr;
        e.pictureId = 7;
        e.intraCost = e.interCost = 1000;
        e.cpbLevel = 1000000;
        e.startSeconds = 1, e.startTicks = 0, e.startTimeScale = 25;
        e.durSeconds = 0, e.durTicks = 1, e.durTimeScale = 25;
        c.pending.PushBack(e);
        return *c.pending.At(c.pending.count - 1);
    }
    int Adjust(int bits, double& step, int& raised)
    {
        return c.AdjustStepForBuffer(c.pending, gop, plan, guard, bits, step, raised, 362);
    }
};

} // namespace

TEST_F(BufferGuard, FirstPhaseRaisesOnlyWhatDoesNotFit)
{
    // The period's pictures at 100000 bits drain the buffer faster than it fills.
    for (int i = 0; i < 3; ++i)
        plan.lastTypeBits[i] = 100000;
    struct Case {
        int type, bits, result;
        double step;
    } cases[] = {
        {0, 500000, 0, 10.0},  // an I picture below the level: never raised here
        {1, 500000, 1, 0},     // a P picture below the level: the window check decides
        {1, 1200000, 1, 1.2e7 / (12 * 80000 * 25 / 289.0)},
    };
    for (const Case& k : cases) {
        c.pending.Clear();
        Add(k.type);
        double step = 10.0;
        int raised = -1;
        EXPECT_EQ(Adjust(k.bits, step, raised) & 1, k.result) << k.type << " " << k.bits;
        if (k.step > 0)
            EXPECT_NEAR(step, k.step, 1e-9) << k.type << " " << k.bits;
        else
            EXPECT_GT(step, 10.0);
        EXPECT_EQ(raised, 0);
    }
}

TEST_F(BufferGuard, NextIntraGuardStandsDownAfterThreeRaises)
{
    c.cfg.preloadLast = 1;
    gop.levelTarget = 2000000; // nothing left for the next I picture
    struct Case {
        int count, result, countAfter;
        double step;
    } cases[] = {{0, 1, 1, 362.0}, {2, 1, 3, 362.0}, {3, 0, 0, 10.0}};
    for (const Case& k : cases) {
        c.pending.Clear();
        Add(1);
        MpxRcBufferGuard::Init(guard);
        guard.raiseCount = k.count;
        double step = 10.0;
        int raised = 0;
        EXPECT_EQ(Adjust(1000, step, raised) & 1, k.result) << k.count;
        EXPECT_EQ(guard.raiseCount, k.countAfter) << k.count;
        EXPECT_EQ(step, k.step) << k.count;
    }
}

TEST_F(BufferGuard, EndPointRaiseIsBounded)
{
    // No end time: what the level plus one picture's input exceeds the end
    // level by (40000); the level is high enough for the first phase to rest.
    struct Case {
        int endLevel, bits;
        double step;
    } cases[] = {
        {3000000, 100000, 15.0}, // 25 wanted, at most 1.5 x the step
        {3000000, 41000, 10.25},
        {3000000, 30000, 10.0},  // fits: no raise
        {0, 100000, 10.0},       // no end point: never
    };
    for (const Case& k : cases) {
        c.cfg.endLevel = k.endLevel;
        c.pending.Clear();
        Add(1).cpbLevel = 3000000;
        double step = 10.0;
        int raised = 0;
        Adjust(k.bits, step, raised);
        EXPECT_DOUBLE_EQ(step, k.step) << k.endLevel << " " << k.bits;
        EXPECT_EQ(raised, k.step > 10.0 ? 1 : 0) << k.endLevel << " " << k.bits;
    }
}

TEST_F(BufferGuard, StaticPeriodStartAtHalfItsEstimateHalvesTheStep)
{
    gop.expectedPCount = 0;
    struct Case {
        double step, out;
        int interCost, result;
    } cases[] = {{10.0, 5.0, 1000, 2}, {6.0, 4.0, 1000, 2}, {10.0, 10.0, 5100, 0}};
    for (const Case& k : cases) {
        c.pending.Clear();
        Add(0, 1);
        Add(1).interCost = k.interCost; // 10 or 51 units per macroblock
        MpxRcBufferGuard::Init(guard);
        guard.estimatedBits = 20000;
        double step = k.step;
        int raised = 0;
        EXPECT_EQ(Adjust(10000, step, raised), k.result) << k.step << " " << k.interCost;
        EXPECT_EQ(step, k.out) << k.step << " " << k.interCost;
    }
}

TEST_F(BufferGuard, TaskStateQpDecision)
{
    c.cfg.endLevel = 3000000;
    Add(1).cpbLevel = 3000000;
    MpxRcTaskState st;
    MpxRcTaskState::Init(st);
    st.gop = gop;
    st.plan = plan;
    st.maxStep = 362;
    st.entryScale = 1.0;
    MpxRcTaskStepContext ctx;
    ctx.Init(0);
    struct Case {
        int bits, qp, modelQp, result;
    } cases[] = {
        // 100000 bits at QP 20 (step 10.08) break the end point: 1.5 x the step, QP 24.
        {100000, 24, 24, 1},
        {30000, 20, 20, 0}, // fits: the QPs stay
    };
    for (const Case& k : cases) {
        int qp = 20, modelQp = 20;
        double scale = 1.0;
        EXPECT_EQ(ctx.DecideQp(qp, modelQp, k.bits, 20, 20, scale, c, c.pending, st), k.result) << k.bits;
        EXPECT_EQ(qp, k.qp) << k.bits;
        EXPECT_EQ(modelQp, k.modelQp) << k.bits;
    }

    // The report of a task without rate control: the fixed QP of the type.
    c.cfg.rcEnabled = 0, c.cfg.qpP = 30;
    c.pending.Held(0)->isIdr = 1;
    MpxRcStepInfo info;
    MpxRcTaskStepContext::GetStepInfo(c.cfg, c.pending, st, info);
    EXPECT_EQ(info.qp, 30);
    EXPECT_DOUBLE_EQ(info.step, 32.0);
    EXPECT_EQ(info.ceiling, -1);
    EXPECT_EQ(info.flag, 1);
    c.cfg.rcEnabled = 1;
    st.gop.pictureStep = 256.0, st.entryScale = 2.0, st.gop.expectedRate = 1234.5;
    MpxRcTaskStepContext::GetStepInfo(c.cfg, c.pending, st, info);
    EXPECT_EQ(info.qp, 48);
    EXPECT_EQ(info.headroom, 362.0 - 256.0);
    EXPECT_EQ(info.expectedRate, 1234);
}
