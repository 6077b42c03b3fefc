#include <cmath>

#include <gtest/gtest.h>

#include "fileio/RateRationals.h"

TEST(FrameRateToRational, SnapsToBroadcastRatesOrRounds)
{
    struct Case
    {
        double rate;
        uint32_t numerator, denominator;
    };
    const Case cases[] = {
        {29.97002997, 30000, 1001}, {25.0004, 25, 1},  {25.002, 25, 1},   {59.95, 60000, 1001},
        {23.98, 24000, 1001},       {13.0, 13, 1},     {12.5, 25, 2},     {119.9, 120000, 1001},
        {47.96, 48000, 1001},       {30.0, 30, 1},     {14.98, 15000, 1001}, {11.989, 12000, 1001}, {11.99, 12, 1},
    };
    for (const Case& c : cases) {
        uint32_t n = 0, d = 0;
        FrameRateToRational(&n, &d, c.rate);
        EXPECT_EQ(n, c.numerator) << c.rate;
        EXPECT_EQ(d, c.denominator) << c.rate;
    }
    uint32_t d = 7;
    FrameRateToRational(nullptr, &d, 29.97);
    EXPECT_EQ(d, 1001u);
}

TEST(AspectRatioToRational, SnapsPixelShapesThenFindsTheFraction)
{
    struct Case
    {
        double ratio;
        int32_t numerator, denominator;
    };
    const Case cases[] = {
        {1.09259, 59, 54}, {1.0, 1, 1},      {2.21, 221, 100},   {1.4568, 118, 81}, {1.0921, 10000, 9157},
        {0.75, 3, 4},      {1.3333, 4, 3},   {0.9132, 200, 219}, {1.2121, 40, 33},  {-0.5, -1, 2},
    };
    for (const Case& c : cases) {
        int32_t n = 0, d = 0;
        AspectRatioToRational(&n, &d, c.ratio);
        EXPECT_EQ(n, c.numerator) << c.ratio;
        EXPECT_EQ(d, c.denominator) << c.ratio;
    }
}

TEST(BestRationalApproximation, ConvergentsSemiconvergentsAndLimits)
{
    const RationalApproximation zero = BestRationalApproximation(0.0, 100);
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.numerator, 0);
    EXPECT_EQ(zero.denominator, 1);

    const RationalApproximation pi = BestRationalApproximation(3.14159265, 10000);
    EXPECT_TRUE(pi.ok);
    EXPECT_EQ(pi.numerator, 355);
    EXPECT_EQ(pi.denominator, 113);
    EXPECT_NEAR(pi.error, 3.14159265 - 355.0 / 113.0, 1e-15);

    // The bound holds for the larger term: 311/99 is nearer but 311 > 100.
    const RationalApproximation pi100 = BestRationalApproximation(3.14159265, 100);
    EXPECT_EQ(pi100.numerator, 22);
    EXPECT_EQ(pi100.denominator, 7);
    // Below 1 the semiconvergent 29/92 of 0.3152 (convergents 6/19, 41/130)
    // is nearer than 6/19 within a bound of 100.
    const RationalApproximation semi = BestRationalApproximation(41.0 / 130.0, 100);
    EXPECT_EQ(semi.numerator, 29);
    EXPECT_EQ(semi.denominator, 92);

    const RationalApproximation third = BestRationalApproximation(1.0 / 3.0, 0);
    EXPECT_EQ(third.numerator, 1);
    EXPECT_EQ(third.denominator, 3);

    // Exact binary fractions end the expansion.
    const RationalApproximation exact = BestRationalApproximation(-0.375, 1000);
    EXPECT_EQ(exact.numerator, -3);
    EXPECT_EQ(exact.denominator, 8);
    EXPECT_EQ(exact.error, 0.0);

    EXPECT_FALSE(BestRationalApproximation(std::nan(""), 100).ok);
}
