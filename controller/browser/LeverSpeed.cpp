#include "LeverSpeed.h"

#include <algorithm>

namespace {

constexpr int kMaxPos = 1599;

struct LeverRow {
    int ratio;
    bool fineStart;  // the row for mode 1
    double x[6];
    double level[3];
    int steps[5];  // all 0: no steps
};

// Fine-start rows reach 100 at X2, hold to X3, then rise to ratio x 100.
const LeverRow kRows[] = {
    {0, false, {0, 7, 800, 999, 1592, 1599}, {0, 100, 0}, {0, 0, 0, 0, 0}},
    {0, true, {0, 7, 800, 999, 1592, 1599}, {0, 100, 0}, {2, 4, 6, 8, 10}},
    {2, false, {8, 132, 800, 999, 1592, 1599}, {10, 100, 200}, {2, 4, 6, 8, 10}},
    {2, true, {8, 132, 800, 999, 1592, 1599}, {10, 100, 200}, {2, 4, 6, 8, 10}},
    {3, false, {0, 7, 800, 999, 1592, 1599}, {0, 100, 300}, {0, 0, 0, 0, 0}},
    {3, true, {8, 132, 553, 752, 1592, 1599}, {15, 100, 300}, {3, 6, 9, 12, 15}},
    {4, false, {0, 7, 800, 999, 1592, 1599}, {0, 100, 400}, {0, 0, 0, 0, 0}},
    {4, true, {8, 132, 421, 620, 1592, 1599}, {20, 100, 400}, {4, 8, 12, 16, 20}},
    {6, false, {0, 7, 800, 999, 1592, 1599}, {0, 100, 600}, {0, 0, 0, 0, 0}},
    {6, true, {8, 132, 286, 485, 1592, 1599}, {30, 100, 600}, {6, 12, 18, 24, 30}},
    {8, false, {0, 7, 800, 999, 1592, 1599}, {0, 100, 800}, {0, 0, 0, 0, 0}},
    {8, true, {8, 132, 226, 425, 1592, 1599}, {40, 100, 800}, {8, 16, 24, 32, 40}},
    {16, false, {0, 7, 800, 999, 1592, 1599}, {0, 100, 1600}, {0, 0, 0, 0, 0}},
    {16, true, {8, 132, 133, 332, 1592, 1599}, {80, 100, 1600}, {16, 32, 48, 64, 80}},
};

const LeverRow &rowFor(int ratio, bool fineStart)
{
    const LeverRow *fallback = fineStart ? &kRows[1] : &kRows[0];
    for (const LeverRow &r : kRows)
        if (r.ratio == ratio && r.fineStart == fineStart)
            return r;
    return *fallback;
}

// Speed on a curve of anchors x[0..anchors-1] and levels: segment i spans
// (x[i], x[i+1]]; even segments hold level i/2, odd ones run from level
// (i-1)/2 to level (i+1)/2. Slope and offset are computed first, flat
// segments having slope 0. False above the last anchor.
bool curveSpeed(const double *x, int anchors, const double *levels, double pos, double *speed)
{
    for (int i = 0; i + 1 < anchors; ++i) {
        if (!(x[i] < pos && pos <= x[i + 1]))
            continue;
        const double la = levels[i % 2 == 0 ? i / 2 : (i - 1) / 2];
        const double lb = levels[i % 2 == 0 ? i / 2 : (i + 1) / 2];
        const double c = (lb - la) / (x[i + 1] - x[i]);
        const double f = (la * x[i + 1] - lb * x[i]) / (x[i + 1] - x[i]);
        *speed = pos * c + f;
        return true;
    }
    return false;
}

}  // namespace

int calcLeverSpeed(int iRatio, int iPos, int iMode)
{
    if (iPos <= 7)
        return 0;
    if (iRatio == 1) {
        if (iPos <= 1591)
            return int(iPos * 0.06309148264984227 - 0.4416403785488959);
        return iPos <= kMaxPos ? 100 : 0;
    }
    const LeverRow &row = rowFor(iRatio, iMode == 1 || iRatio == 2);
    if (row.steps[0] != 0 && iPos >= 8 && iPos <= 132) {
        static const int kThresholds[6] = {8, 33, 58, 83, 108, 133};
        for (int j = 0; j < 5; ++j)
            if (kThresholds[j] <= iPos && iPos < kThresholds[j + 1])
                return row.steps[j];
    }
    double speed = 0;
    if (!curveSpeed(row.x, 6, row.level, double(iPos), &speed))
        return 0;
    return int(speed);
}

int calcLeverRangeSpeed(int iFactor, int iPos, int iRangeMin, int iRangeMax)
{
    static const double kX[10] = {0, 7, 380, 419, 780, 819, 1180, 1219, 1592, 1599};
    static const double kX3[6] = {0, 7, 780, 819, 1592, 1599};
    double five[5] = {0, 0, 0, 0, 0};
    double three[3] = {0, 0, 0};
    bool fiveLevels = false;
    if (iRangeMin == -200 && iRangeMax == 200) {
        const double l[5] = {-200, -100, 0, 100, 200};
        std::copy(l, l + 5, five);
        fiveLevels = true;
    } else if (iRangeMin == -400 && iRangeMax == 400) {
        const double l[5] = {-400, -200, 0, 200, 400};
        std::copy(l, l + 5, five);
        fiveLevels = true;
    } else if (iRangeMin == -100 && iRangeMax == 100) {
        three[0] = -100, three[1] = 0, three[2] = 100;
    } else if (iRangeMin == 0 && iRangeMax == 200) {
        three[0] = 0, three[1] = 100, three[2] = 200;
    } else if (iRangeMin == 0 && iRangeMax == 400) {
        three[0] = 0, three[1] = 100, three[2] = 400;
    }  // any other range keeps every level at 0
    const double *levels = fiveLevels ? five : three;
    if (iPos == 0)
        return iFactor * int(levels[0]);
    const double *x = fiveLevels ? kX : kX3;
    double speed = 0;
    if (!curveSpeed(x, fiveLevels ? 10 : 6, levels, double(iPos), &speed))
        return 0;
    return int(iFactor * speed);
}
