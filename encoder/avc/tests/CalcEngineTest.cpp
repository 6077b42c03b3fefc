// Calculator choice, the XAVC Intra step formula and the engine's step and
// buffer adjustment around it.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct CalcEngine : ::testing::Test {
    MpxRcController c;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        MpxPictureInfo& f = c.cfg;
        f.timeScale = 60000, f.timeUnit = 1001, f.pictureStructure = 0, f.periodSeconds = 1;
        f.mbCount = 8160, f.chromaFormat = 2, f.intraFrameBytes = 472576;
        f.rcEnabled = 1, f.rcKind = 1, f.xavcIntra = 1;
    }
    void AddIntra(int64_t luma, int64_t chroma)
    {
        MpxRcHistoryEntry e;
        e.pictureType = 0, e.flags = 0, e.isIdr = 1, e.structure = 0;
        e.lumaActivity = luma, e.chromaActivity = chroma;
        c.pending.PushBack(e);
    }
};

} // namespace

TEST_F(CalcEngine, ChoosesTheCalculatorOfTheStream)
{
    struct Case {
        int rateAssign, rcKind, xavc, kind; // 0 general, 1 rate assign, 2 XAVC Intra
    } cases[] = {{0, 1, 1, 2}, {1, 1, 1, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}};
    for (const Case& k : cases) {
        c.cfg.rateAssign = k.rateAssign, c.cfg.rcKind = k.rcKind, c.cfg.xavcIntra = k.xavc;
        ASSERT_EQ(c.engine.Setup(c), 0u);
        CMpxRcCalc* calc = c.engine.calc.get();
        const int kind = dynamic_cast<CMpxRcCalcXavcIntra*>(calc)    ? 2
                         : dynamic_cast<CMpxRcCalcRateAssign*>(calc) ? 1
                                                                      : 0;
        EXPECT_EQ(kind, k.kind) << k.rateAssign << k.rcKind << k.xavc;
        EXPECT_EQ(calc->func == nullptr, k.kind == 2);
        EXPECT_EQ(dynamic_cast<CMpxRcCalcFuncRateAssign*>(calc->func.get()) != nullptr, k.kind == 1);
    }
}

TEST_F(CalcEngine, StepCeilingAndRateControlOff)
{
    struct Case {
        int limit51, percent, maxStep;
    } cases[] = {{0, 50, 362}, {1, 50, 116771 - 58204}, {1, 0, 116771}, {1, 100, 362}};
    for (const Case& k : cases) {
        c.cfg.limitStepTo51 = k.limit51, c.cfg.maxStepPercent = k.percent;
        ASSERT_EQ(c.engine.Setup(c), 0u);
        EXPECT_EQ(c.engine.maxStep, k.maxStep) << k.limit51 << " " << k.percent;
        EXPECT_EQ(c.engine.gop.state, 2);
    }
    MpxRcController off;
    MpxRcController::Init(off);
    off.cfg.rcEnabled = 0;
    ASSERT_EQ(off.engine.Setup(off), 0u);
    EXPECT_NE(off.engine.calc, nullptr);
    EXPECT_EQ(off.engine.maxStep, 0);
    EXPECT_EQ(off.engine.gop.state, 1);
    // A period the rings cannot hold fails the set-up.
    c.cfg.periodSeconds = 10; // 599 pictures
    EXPECT_EQ(c.engine.Setup(c), 0x8720F1u);
}

TEST_F(CalcEngine, XavcIntraStepFromActivity)
{
    ASSERT_EQ(c.engine.Setup(c), 0u);
    AddIntra(10000000, 2000000);
    double ratio = 0;
    ASSERT_EQ(c.engine.ComputeStep(c, c.pending, ratio), 0u);
    EXPECT_DOUBLE_EQ(c.engine.gop.pictureStep, 1.8103773438849644);
    EXPECT_DOUBLE_EQ(c.engine.gop.step, 1.8103773438849644);
    EXPECT_DOUBLE_EQ(ratio, 1.8103773438849644);
    // 4:2:0 weighs chroma once over three quarters of the macroblocks.
    c.cfg.chromaFormat = 1;
    ASSERT_EQ(c.engine.ComputeStep(c, c.pending, ratio), 0u);
    EXPECT_NEAR(ratio, 1.8103773438849644 / 1.4 * 1.2 / 0.75, 1e-12);
    // Without a class size the step stands and the failure is reported.
    c.cfg.intraFrameBytes = 0;
    EXPECT_EQ(c.engine.ComputeStep(c, c.pending, ratio), 0x8720F1u);
    EXPECT_NEAR(c.engine.gop.pictureStep, 1.8103773438849644 / 1.4 * 1.2 / 0.75, 1e-12);
}

TEST_F(CalcEngine, AdjustForBufferAtTheCeilingAsksNothing)
{
    c.cfg.limitStepTo51 = 0;
    ASSERT_EQ(c.engine.Setup(c), 0u); // maxStep 362
    AddIntra(1, 1);
    c.engine.entryScale = 2.0;
    c.engine.bufferGuard.lastId = 5;
    double ratio = 800.0;
    int out = 0;
    EXPECT_EQ(c.engine.AdjustForBuffer(c, c.pending, 1000, ratio, out), 0u);
    EXPECT_EQ(ratio, 400.0); // unscaled, not capped
    EXPECT_EQ(c.engine.bufferGuard.lastId, 5);
}
