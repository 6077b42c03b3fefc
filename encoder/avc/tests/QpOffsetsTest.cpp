// Slot QP offsets from complexity ratios.
#include <gtest/gtest.h>

#include <cmath>

#include "MpxRcController.h"

using namespace tvcore;

namespace {

MpxRcQpOffsetState Made(int taskMode, int initial = 4)
{
    MpxPictureInfo cfg;
    cfg.limitStepTo51 = 0;
    cfg.peakBitRate = 100000000; // h = 4
    MpxRcQpOffsetState s;
    const int init[8] = {initial, initial, initial, initial, initial, initial, initial, initial};
    s.Setup(cfg, taskMode, 7, init);
    return s;
}

} // namespace

TEST(QpOffsets, OffsetsFollowTheComplexityRatio)
{
    struct Case {
        int taskMode, slot;
        double intra, slotC;
        int loweringFlag, structureFlag, offset;
    } cases[] = {
        {1, 1, 1e8, 1e8, 0, 0, 3},     // ratio ~1: QP 0, raised to the slot's floor
        {1, 2, 1e8, 1e8, 0, 0, 6},
        {1, 0, 1e12, 1e8, 0, 0, 2},    // slot 0 stays at 2
        // 0.9706 x 1e4^0.253 = 9.86: QP 20, limited to 12.
        {1, 3, 1e12, 1e8, 0, 0, 12},
        // 0.9706 x 100^0.253 = 3.11: QP 10.
        {1, 1, 1e10, 1e8, 0, 0, 10},
        {2, 2, 1e10, 1e8, 1, 0, 9},    // busy slots 0 and 1 at h = 4: one lower
        {2, 2, 1e10, 1e8, 0, 0, 10},
        {2, 1, 1e10, 1e8, 0, 1, 3},    // structure flag in mode 2: within [2, 3]
        {1, 1, 1e10, -1.0, 0, 0, 4},   // no complexity for the slot: unchanged
    };
    for (const Case& k : cases) {
        MpxRcQpOffsetState s = Made(k.taskMode, 4);
        s.intraComplexity = k.intra;
        s.slotComplexity[0] = 3e8, s.slotComplexity[1] = 2e8; // above 65e6 x 4 and 40e6 x 4
        s.slotComplexity[k.slot] = k.slotC;
        s.SetPicture(k.taskMode, k.slot);
        s.Update(0, k.structureFlag, k.loweringFlag);
        EXPECT_EQ(s.offset[k.slot], k.offset) << k.taskMode << " slot " << k.slot << " " << k.intra;
    }
}

TEST(QpOffsets, RestartAndNotedComplexities)
{
    MpxRcQpOffsetState s = Made(1, 8);
    EXPECT_EQ(s.offset[0], 2); // the initial offset limited per slot
    EXPECT_EQ(s.offset[1], 8);
    s.NoteComplexity(0, 3, 1000, 12);
    s.NoteComplexity(1, 3, 1000, 6);
    EXPECT_DOUBLE_EQ(s.intraComplexity, 4000.0);
    EXPECT_DOUBLE_EQ(s.slotComplexity[3], 2000.0);
    s.offset[3] = 11;
    s.Update(1, 0, 0);
    EXPECT_EQ(s.offset[3], 8);
    EXPECT_EQ(s.intraComplexity, -1.0);
    EXPECT_EQ(s.slotComplexity[3], -1.0);
    // A restart with the structure flag in picture mode 2 sets every offset to 2.
    s.SetPicture(2, 0);
    s.Update(1, 1, 0);
    EXPECT_EQ(s.offset[5], 2);
}
