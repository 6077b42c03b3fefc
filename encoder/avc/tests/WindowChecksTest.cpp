// Buffer checks over the look-ahead window.
#include <gtest/gtest.h>

#include <cmath>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

struct WindowChecks : ::testing::Test {
    MpxRcController c;
    MpxRcPicturePlan plan;
    void SetUp() override
    {
        MpxRcController::Init(c);
        c.pending.capacity = MpxRcHistory::kPlaces;
        c.cfg.mbCount = 100;
        c.cfg.cpbSize = 1000000;
        MpxRcPicturePlan::Clear(plan);
    }
    MpxRcHistoryEntry& Add(int type, int intraCost = 0, int idr = 0)
    {
        MpxRcHistoryEntry e;
        e.pictureType = type;
        e.intraCost = intraCost;
        e.interCost = 0;
        e.flags = 0;
        e.isIdr = idr;
        e.structure = 0;
        c.pending.PushBack(e);
        return *c.pending.At(c.pending.count - 1);
    }
};

} // namespace

TEST_F(WindowChecks, SafeStepKeepsTheReserve)
{
    // Complexity 1000 x 8; level 500: steps from 16 fit the picture; the
    // window (one picture without cost) refills 100 per picture.
    struct Case {
        int reserve;
        double step;
    } cases[] = {{150, 16}, {250, 20}, {199, 16}, {200, 17}};
    for (const Case& k : cases) {
        SetUp();
        Add(0);
        Add(1);
        plan.levelReserve = k.reserve;
        EXPECT_EQ(c.FindSafeStep(c.pending, 1000, 8.0, 500, 100, 4.0, 4.0, plan), k.step) << k.reserve;
    }
    // A step beyond the ceiling gives the ceiling.
    EXPECT_EQ(c.FindSafeStep(c.pending, 1000, 1000.0, 500, 100, 4.0, 4.0, plan), 362.0);
}

TEST_F(WindowChecks, ProposedStepPulledToOneQpAbove)
{
    Add(0);
    struct Case {
        double p, out;
        int result;
    } cases[] = {
        {std::pow(2.0, 26 / 6.0), 17.0, 1}, // two QPs above 16: one above, truncated
        {std::pow(2.0, 25 / 6.0), std::pow(2.0, 25 / 6.0), 0},
        {16.0, 16.0, 0},
    };
    for (const Case& k : cases) {
        double p = k.p;
        EXPECT_EQ(c.CheckWindowLevel(c.pending, 100, 16.0, 500, 100, 4.0, 4.0, plan, p), k.result) << k.p;
        EXPECT_EQ(p, k.out) << k.p;
    }
    // Buffer full after this picture: nothing to check, p stays.
    double p = 100.0;
    EXPECT_EQ(c.CheckWindowLevel(c.pending, 100, 16.0, 1000500, 100, 4.0, 4.0, plan, p), 0);
    EXPECT_EQ(p, 100.0);
}

TEST_F(WindowChecks, OnlyANearKeyPictureIsChecked)
{
    for (int ahead : {5, 6}) {
        SetUp();
        Add(1);
        for (int i = 1; i < ahead; ++i)
            Add(1);
        Add(0, 100000000, 1); // a key picture far larger than the level
        double p = 16.0;
        const int r = c.CheckWindowLevel(c.pending, 100, 16.0, 500, 100, 4.0, 4.0, plan, p);
        EXPECT_EQ(r, ahead == 5 ? 1 : 0) << ahead;
        EXPECT_EQ(p, ahead == 5 ? 17.0 : 16.0) << ahead;
    }
}
