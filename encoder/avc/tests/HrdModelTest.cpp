// Coded-picture buffer models: levels on scripted picture sizes computed by
// hand, underflow and constant-rate overflow at the exact edges.
#include <gtest/gtest.h>

#include "AvcHrdPair.h"

using namespace tvcore;

namespace {

// 900 kbit/s, 1.8 Mbit buffers (2 s), 25 pictures/s: 36000 bits per picture
// arrive; one 90 kHz tick brings 10 bits, the underflow floor.
AvcHrdPair Made(int32_t delay90k, int mode = 1)
{
    AvcHrdPair p;
    p.Clear();
    p.Configure(25, 1, mode, 900000, 900000, 1800000, 1800000, delay90k, 450000, 450000, 900000, 900000, 90000);
    return p;
}

AvcHrdTime At(int picture) { return AvcHrdTime{picture / 25, picture % 25, 25}; }

} // namespace

TEST(HrdModel, LevelsOnScriptedPictures)
{
    AvcHrdPair p = Made(90000); // lead starts at 1 s: 900000 bits
    EXPECT_EQ(p.models[AvcHrdPair::kLeadA].level.whole, 900000);
    EXPECT_EQ(p.FirstLevel(), 900000); // full companion held at the lead's level
    struct Step {
        int32_t bits, keep, arrive, check, level;
    } steps[] = {
        {400000, 0, 0, 0, 500000},   // the first arrival only sets the clock
        {535990, 0, 0, 0, 10},       // 500000 + 36000 - 535990: exactly the floor
        {36001, 0, 0, 5, 10},        // one bit more: underflow, held at the floor
        {36001, 1, 0, 5, 9},         // kept below the floor when asked
        {0, 0, 0, 0, 36009},
    };
    for (int i = 0; i < int(sizeof steps / sizeof steps[0]); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(p.Arrive(At(i)), s.arrive) << i;
        EXPECT_EQ(p.CheckPicture(s.bits, 0, s.keep), s.check) << i;
        EXPECT_EQ(p.FirstLevel(), s.level) << i;
        EXPECT_EQ(p.models[AvcHrdPair::kLeadA].level.whole, s.level) << i;
    }
    EXPECT_EQ(p.FirstLevelAt(At(7), 0), 36009 + 3 * 36000); // last arrival at picture 4
}

TEST(HrdModel, ConstantRateOverflowAtTheExactEdge)
{
    AvcHrdPair p = Made(176400); // 1764000 bits: one picture below capacity
    EXPECT_EQ(p.Arrive(At(0)), 0);
    EXPECT_EQ(p.Arrive(At(1)), 0); // exactly full
    EXPECT_EQ(p.FirstLevel(), 1800000);
    EXPECT_EQ(p.Arrive(At(2)), 0x50); // companion A and lead A overflow
    EXPECT_EQ(p.FirstLevel(), 1800000);
    EXPECT_EQ(p.FirstLevelAt(At(5), 1), 1800000);
    EXPECT_EQ(p.FirstLevelAt(At(5), 0), 1800000 + 3 * 36000);

    // Without constant rate the level is held but nothing is reported.
    AvcHrdModel m;
    m.Clear();
    m.Configure(1800000, 900000, 25, 0);
    m.StoreTime(At(0));
    EXPECT_EQ(m.Arrive(At(1)), 0);
    EXPECT_EQ(m.level.whole, 1800000);
}

TEST(HrdModel, FractionsOfABit)
{
    // 90000 bit/s: the floor is exactly one bit; 1/7 s brings 12857 1/7 bits.
    AvcHrdModel m;
    m.Clear();
    m.Configure(900000, 90000, 7, 1);
    m.SetInitialDelay(0);
    m.StoreTime(AvcHrdTime{0, 0, 7});
    m.Arrive(AvcHrdTime{0, 1, 7});
    EXPECT_EQ(m.level.whole, 12857);
    EXPECT_EQ(m.level.numerator, 1);
    EXPECT_FALSE(m.WouldUnderflow(12856)); // 1 1/7 left
    EXPECT_TRUE(m.WouldUnderflow(12857));  // 1/7 left: below one tick's bit
    // Six more sevenths carry into a whole bit.
    m.Arrive(AvcHrdTime{1, 0, 7});
    EXPECT_EQ(m.level.whole, 90000);
    EXPECT_EQ(m.level.numerator, 0);
}

TEST(HrdModel, DelaysHeadroomAndResize)
{
    AvcHrdPair p = Made(90000, 2);
    p.Arrive(At(0));
    int32_t dA, dB, hA, hB;
    p.Delays(dA, dB, hA, hB);
    EXPECT_EQ(dA, 90000);
    EXPECT_EQ(hA, 90000);
    EXPECT_EQ(dB, 90000); // pair B: 450 kbit/s, 1 s in a 2 s buffer
    EXPECT_EQ(hB, 90000);
    // Pair B (450000 bits) is charged with the extra bits as well.
    EXPECT_EQ(p.CheckPicture(400000, 60000, 0), 0x2 | 0x8);
    int32_t outA, outB;
    EXPECT_EQ(p.Headroom(outA, outB, 0, 0), 0); // B at its floor of 5 bits: one more bit underflows
    EXPECT_EQ(p.Headroom(outA, outB, 0, 1), 1);
    EXPECT_EQ(outA, 500000 - 10);
    EXPECT_EQ(outB, 0);
    AvcHrdPair one = Made(90000);
    one.Arrive(At(0));
    one.CheckPicture(400000, 0, 0);
    EXPECT_EQ(one.Headroom(outA, outB, 499990, 0), 0);
    EXPECT_EQ(outB, -1);
    EXPECT_EQ(one.Headroom(outA, outB, 499991, 0), 1);

    // A smaller companion loses the capacity difference, not below the floor.
    p.Reconfigure(900000, -1, -1, 0);
    EXPECT_EQ(p.FirstLevel(), 10);
    AvcHrdPair q = Made(90000);
    q.Reconfigure(1500000, -1, -1, 1);
    EXPECT_EQ(q.FirstLevel(), 900000 - 300000);
}
