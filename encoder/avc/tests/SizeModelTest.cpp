// The per-type picture size model: samples, fit, smoothing and the
// correction of the expected sizes by the look-ahead.
#include <gtest/gtest.h>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct SizeModel : ::testing::Test {
    MpxRcController c;
    MpxRcSizeModel model;
    MpxRcGopState gop;
    const double pb[2] = {500, 400};
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.cfg.mbCount = 100;
        c.pending.capacity = MpxRcHistory::kPlaces;
        MpxRcGopState::Clear(gop);
        gop.step = 2.0;
        gop.pictureStep = 2.0;
        MpxRcSizeModel::Reset(model, 1000, pb);
    }
    MpxRcHistoryEntry& Add(int type, int cost, uint8_t structure = 0, int idr = 0)
    {
        MpxRcHistoryEntry e;
        e.pictureType = type;
        (type == 0 ? e.intraCost : e.interCost) = cost;
        e.structure = structure;
        e.flags = 0;
        e.isIdr = idr;
        c.pending.PushBack(e);
        return *c.pending.At(c.pending.count - 1);
    }
    // Codes the picture at the head of the window, then drops it.
    void Code(int bits)
    {
        c.UpdateSizeModel(c.pending, model, gop, nullptr, bits, 1000, pb);
        c.pending.PopFront();
    }
};

} // namespace

TEST_F(SizeModel, TwoSamplesFitALine)
{
    // Costs 400 and 800 per macroblock, complexities 20 and 50 (bits x step 2).
    Add(0, 40000);
    Add(0, 80000);
    Code(1000);
    const MpxRcSizeModelBlock& b = model.block[0];
    EXPECT_EQ(b.samples, 1);
    EXPECT_EQ(b.slope, 3.0); // first sample: the default fit, weight 0.32
    EXPECT_EQ(b.correlation, 0.0);
    Code(2500);
    // Fit: slope 0.075, intercept -10, correlation 1; weight 0.34.
    EXPECT_EQ(b.samples, 2);
    EXPECT_NEAR(b.slope, 3.0 * 0.34 + 0.075 * 0.66, 1e-12);
    EXPECT_NEAR(b.intercept, -10.0 * 0.66, 1e-9);
    EXPECT_NEAR(b.correlation, 0.1, 1e-9);
    EXPECT_EQ(b.sumCostComplexity, 400u * 20 + 800u * 50);
}

TEST_F(SizeModel, SmallPicturesAddNoSample)
{
    struct Case {
        int type, cost;
        uint8_t structure;
        int block, samples;
    } cases[] = {
        {0, 35000, 0, 0, 0}, {0, 35001, 0, 0, 1}, {1, 1500, 0, 3, 0},
        {2, 1501, 0, 6, 1},  {1, 751, 1, 4, 1},   {2, 750, 3, 8, 0}, // a field has half the macroblocks
    };
    for (const Case& k : cases) {
        SetUp();
        Add(k.type, k.cost, k.structure);
        Code(1000);
        EXPECT_EQ(model.block[k.block].samples, k.samples) << k.type << " " << k.cost;
    }
}

TEST_F(SizeModel, LookAheadCorrectsTheEstimates)
{
    // A period start resets the model to the targets; two P frames of 20 per
    // macroblock follow: predicted 2950 bits, deviation damped by a young
    // block, no correlation and few pictures.
    Add(0, 100, 0, 1);
    Add(1, 2000);
    Add(1, 2000);
    Add(0, 900000, 0, 1); // next period: not looked at
    Add(1, 900000);
    c.UpdateSizeModel(c.pending, model, gop, nullptr, 1000, 1000, pb);
    EXPECT_EQ(model.block[3].predictedBits, 2950.0);
    EXPECT_NEAR(model.estimate[1], 500.0002952178085, 1e-9);
    EXPECT_EQ(model.estimate[0], 1000.0); // no I picture ahead: the target
    EXPECT_EQ(model.estimate[2], 400.0);

    // Counting fields: a frame weighs twice against a top field.
    c.cfg.fieldCounting = 1;
    MpxRcSizeModel::Reset(model, 1000, pb);
    c.pending.PopBack();
    c.pending.PopBack();
    Add(1, 3000, 1);
    c.UpdateSizeModel(c.pending, model, gop, nullptr, 1000, 1000, pb);
    EXPECT_NEAR(model.estimate[1], 500.0003806360428, 1e-9);

    // A huge predicted size raises the estimate by half the target, no more.
    gop.step = 1e-6;
    c.UpdateSizeModel(c.pending, model, gop, nullptr, 1000, 1000, pb);
    EXPECT_EQ(model.estimate[1], 750.0);
    // No step: no correction rather than a size of infinity.
    gop.step = 0.0;
    c.UpdateSizeModel(c.pending, model, gop, nullptr, 1000, 1000, pb);
    EXPECT_EQ(model.estimate[1], 500.0);
}
