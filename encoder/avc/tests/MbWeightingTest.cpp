// Macroblock quantiser weighting against the picture mean, within limits.
#include <gtest/gtest.h>

#include "MpxMbQuantState.h"

using namespace tvcore;

TEST(MbWeighting, PrepareRangesAndOffsets)
{
    struct Case {
        int useSecond, step, mean;
        double range;
        int offset;
    } cases[] = {
        {0, 362, 4, 0.3, 10}, {0, 0, 13, 0.3, 7}, {1, 0, 7, 0.6358, 6},
        {1, 100, 1, 0.6358 - 0.25 - 0.02 + 0.09, 14}, {1, 362, 2, 0.0, 12},
        {1, 5000, 3, 0.0, 11}, // beyond 32-bit cubes: still no weighting
        {0, 10, 5, 0.3, 8},    {0, 10, 100, 0.3, 50},
    };
    for (const Case& k : cases) {
        CMpxMqwTICtrl c;
        MpxMbValues v;
        v.useSecond = k.useSecond;
        v.meanValue = k.mean;
        c.Prepare(&k.step, &k.step, &v);
        EXPECT_NEAR(c.m_rangeFirst, k.range, 1e-12) << k.step;
        EXPECT_EQ(c.m_rangeSecond, c.m_rangeFirst);
        EXPECT_EQ(c.m_ratioOffset, k.offset) << k.mean;
    }
}

TEST(MbWeighting, WeightWithinLimits)
{
    CMpxMqwTICtrl c;
    c.m_minStep = 1, c.m_maxStep = 362;
    const MpxStepRange r{100, 1, 362};
    struct Case {
        int mean, mb, useSecond, mean2, mb2, step;
    } cases[] = {
        {100, 100, 0, -1, -1, 100}, // at the mean: unchanged
        {100, 0, 0, -1, -1, 70},    // 50/150: the lower limit 0.7
        {100, 400, 0, -1, -1, 130}, // the upper limit 1.3
        {100, 120, 0, -1, -1, 113}, // 170/150 = 1.133
        // The second pair pulls further from 1 on the same side: 130/150 / (170/150).
        {100, 80, 1, 100, 120, 76},
        // ...but never back across 1: the first ratio stays.
        {100, 80, 1, 100, 60, 87},
    };
    for (const Case& k : cases) {
        MpxMbValues v;
        v.meanValue = k.mean, v.mbValue = k.mb, v.useSecond = k.useSecond;
        v.meanValue2 = k.mean2, v.mbValue2 = k.mb2;
        const int32_t step = 100;
        c.Prepare(&step, &step, &v);
        c.m_rangeFirst = c.m_rangeSecond = 0.3; // the same limits for every row
        int32_t out[2] = {0, 0};
        EXPECT_EQ(c.Weight(&r, &r, &v, out), 0);
        EXPECT_EQ(out[0], k.step) << k.mb << " " << k.mb2;
        EXPECT_EQ(out[1], out[0]); // the same range as second: the same result
    }
    // Clamp order: the weighting controller's range first, the value's own last.
    c.m_minStep = 20, c.m_maxStep = 30;
    MpxMbValues v;
    v.meanValue = 100, v.mbValue = 100;
    const MpxStepRange narrow{50, 10, 25};
    int32_t out[2];
    c.Weight(&narrow, &narrow, &v, out);
    EXPECT_EQ(out[0], 25);
    // The plain controller clamps the other way round: [10, 40] then [20, 30].
    CMpxMqwCtrl plain;
    plain.m_minStep = 20, plain.m_maxStep = 30;
    const MpxStepRange wide{50, 10, 40};
    plain.Weight(&wide, &narrow, nullptr, out);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 25);
}

TEST(MbWeighting, QuantStatePreparesAndWeights)
{
    MpxMbQuantState s;
    s.SetBitDepth(0);
    s.Set(24, 100, 0, -1, 7); // step 16
    EXPECT_EQ(s.range.value, 16);
    EXPECT_EQ(s.control.m_ratioOffset, 50);
    EXPECT_EQ(s.WeightedStep(0, -1), 11);   // 16 x 0.7 + 0.5
    EXPECT_EQ(s.WeightedStep(100, -1), 16);
    EXPECT_EQ(s.extra, 7);
}
