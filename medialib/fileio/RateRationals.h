// Frame rates and pixel aspect ratios as exact fractions: settings and
// readers carry them as doubles, writers and muxers need the fractions.
#pragma once

#include <cstdint>

// Snaps to the broadcast rates (29.97 -> 30000/1001); any other rate is
// rounded to a whole number over 1. A null output is skipped.
void FrameRateToRational(uint32_t* numerator, uint32_t* denominator, double frameRate);

// Snaps to the usual video pixel shapes, then the nearest fraction whose
// terms stay within 10000.
void AspectRatioToRational(int32_t* numerator, int32_t* denominator, double ratio);

struct RationalApproximation
{
    int32_t numerator = 0;
    int32_t denominator = 1;
    double error = 0.0; // x - numerator / denominator
    bool ok = false;    // false for x = 0 and for a value that is not finite
};

// The fraction nearest to x whose larger term is at most the bound (no
// bound beyond 2^31 - 1 when it is 0; never below |x|).
RationalApproximation BestRationalApproximation(double x, int64_t bound);
