// The long-GOP step decision on a scripted stream state: a neutral feedback
// law, requested QPs, the halving limit and the buffer limit.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct StepDecision : ::testing::Test {
    MpxRcController c;
    MpxRcGopState gop;
    MpxRcPicturePlan plan;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        MpxPictureInfo& f = c.cfg;
        f.timeScale = 25, f.timeUnit = 1, f.pictureStructure = 0, f.periodSeconds = 1;
        f.mbCount = 100, f.anchorDistance = 1;
        f.hrdKind = 1; // headroom = maxBitRate, nothing used
        f.maxBitRate = f.cpbBitRate = f.peakBitRate = f.avgBitRate = 1000000;
        f.cpbSize = 4000000, f.cpbRefLevel = 2000000, f.cpbLowMark = 0;
        f.useLevelCorrection = 0, f.useLevelDeviation = 0;
        MpxRcGopState::Clear(gop);
        gop.durationRing.Init(4, 1);
        gop.typeRing.InitEmpty(50);
        gop.step = 20.0;
        MpxRcPicturePlan::Clear(plan);
        plan.complexityPB[0] = plan.complexityPB[1] = 0; // no buffer limit from the P size
    }
    MpxRcHistoryEntry& Add()
    {
        MpxRcHistoryEntry e;
        e.pictureType = 1;
        e.structure = 0, e.flags = 0, e.isIdr = 0;
        e.startSeconds = 3, e.startTicks = 0, e.startTimeScale = 25;
        e.durSeconds = 0, e.durTicks = 1, e.durTimeScale = 25;
        e.cpbLevel = 2000000;
        e.interCost = e.intraCost = 100000;
        c.pending.PushBack(e);
        return *c.pending.At(c.pending.count - 1);
    }
    void Sizes(double bits)
    {
        for (int i = 0; i < 3; ++i)
            plan.expectedBits[i] = plan.lastTypeBits[i] = bits;
    }
    double Decide()
    {
        c.ComputePictureStep(c.pending, gop, plan, 0, MpxRcTime{0, 0, 25}, 116771);
        return gop.pictureStep;
    }
};

} // namespace

TEST_F(StepDecision, OnTargetTheStepStays)
{
    Add();
    Sizes(40000); // 25 pictures/s x 40000 = the 1 Mbit/s target
    gop.targetRate = 0; // and the previous error was zero
    EXPECT_EQ(Decide(), 20.0);
    EXPECT_EQ(gop.expectedRate, 1000000.0);
    EXPECT_EQ(gop.targetRate, 1000000.0);
    EXPECT_EQ(gop.step, 20.0);
}

TEST_F(StepDecision, RequestedQpKeepsTheBaseStep)
{
    Add().forcedQp = 30;
    Sizes(80000); // far over the target: the law would raise the step
    EXPECT_EQ(Decide(), 20.0);
    SetUp();
    Add();
    Sizes(80000);
    EXPECT_GT(Decide(), 20.0);
}

TEST_F(StepDecision, AStepNeverMoreThanHalvesWithoutAnEndPoint)
{
    struct Case {
        int endLevel;
        double step;
    } cases[] = {{-1, 10.0}, {1000, 4.0}};
    for (const Case& k : cases) {
        SetUp();
        c.cfg.endLevel = k.endLevel;
        Add();
        Sizes(400);
        gop.expectedRate = 1e7; // the previous error was large and positive
        gop.targetRate = 0;
        EXPECT_EQ(Decide(), k.step) << k.endLevel;
    }
}

TEST_F(StepDecision, BufferLimitAndIntraRise)
{
    MpxRcHistoryEntry& e = Add();
    e.cpbLevel = 10000;
    plan.levelReserve = 500;
    plan.complexityPB[0] = 20.0 * 19000; // 19000 bits at step 20 against 9500 available
    EXPECT_EQ(c.BufferLimitedStep(e, plan, 20.0), 40.0);
    e.cpbLevel = -100;
    EXPECT_EQ(c.BufferLimitedStep(e, plan, 20.0), c.cfg.maxStepRatio);
    e.cpbLevel = 10000;
    e.pictureType = 0;
    e.intraCost = 10; // too cheap to estimate: its size is taken as what is available
    EXPECT_EQ(c.BufferLimitedStep(e, plan, 20.0), 20.0);

    EXPECT_EQ(MpxRcModerateIntraRise(0, 100, 10), 28.0);
    EXPECT_EQ(MpxRcModerateIntraRise(1, 100, 10), 10.0);
    EXPECT_EQ(MpxRcModerateIntraRise(0, 20, 10), 10.0);
}
