// The per-type picture size model: a straight line of coded complexity over
// look-ahead cost per macroblock, one per picture type and structure.
#include <algorithm>
#include <cmath>

#include "MpxRcBitModel.h"
#include "MpxRcController.h"

namespace tvcore {

namespace {

bool StartsPeriod(const MpxRcHistoryEntry& e)
{
    return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset);
}

uint64_t Macroblocks(int mbCount, const MpxRcHistoryEntry& e)
{
    const int n = (e.structure & 1) ? mbCount >> 1 : mbCount;
    return n > 0 ? uint64_t(n) : 1; // an unset frame size must not divide by zero
}

int EntryCost(const MpxRcHistoryEntry& e)
{
    return MpxRcTypeIndex(e.pictureType) == 0 ? e.intraCost : e.interCost;
}

bool LargeEnough(const MpxRcHistoryEntry& e, uint64_t mbs)
{
    const double threshold = MpxRcTypeIndex(e.pictureType) == 0 ? 350.0 : 15.0;
    return double(EntryCost(e)) > threshold * double(mbs);
}

// Smoothing weight of a block with n samples: grows from 0.3 to 0.9.
double SmoothWeight(int n)
{
    if (n >= 30)
        return 0.9;
    const double f = double(n) / 30.0;
    return 0.9 * f + 0.3 * (1.0 - f);
}

double Logistic(double a, double b, double c) { return 1.0 / (1.0 + std::exp(-c * (a - b))); }

// Square root by Newton's iteration from 1; bounded, and 0 for a value that
// rounding made negative (the fit then reports no correlation).
double NewtonRoot(double v)
{
    if (!(v > 0.0))
        return 0.0;
    double cur = 1.0;
    for (int i = 0; i < 2000; ++i) {
        const double next = 0.5 * cur + v / (2.0 * cur);
        if (std::abs(cur - next) <= 1e-5)
            return next;
        cur = next;
    }
    return cur;
}

// Adds one coded picture to its block, refits and smooths.
void AddSample(MpxRcSizeModelBlock& b, int type, uint64_t x, uint64_t y)
{
    b.sumCost += x;
    b.sumComplexity += y;
    b.sumCostSq += x * x;
    b.sumComplexitySq += y * y;
    b.sumCostComplexity += x * y;
    const int n = ++b.samples;
    double m = type == 0 ? 3.0 : 4.0, u = 0.0, r = 0.0;
    if (n >= 2) {
        const double sx = double(b.sumCost), sy = double(b.sumComplexity), sxx = double(b.sumCostSq),
                     syy = double(b.sumComplexitySq), sxy = double(b.sumCostComplexity);
        const double e = n * sxx - sx * sx;
        if (std::abs(e) <= 1e-5) {
            m = 0.0, u = 0.0;
        } else {
            m = (n * sxy - sx * sy) / e;
            u = (sxx * sy - sx * sxy) / e;
        }
        const double g = NewtonRoot((n * syy - sy * sy) * e);
        r = std::abs(g) > 1e-5 ? (n * sxy - sx * sy) / g : 0.0;
    }
    const double w = SmoothWeight(n);
    b.slope = b.slope * w + m * (1.0 - w);
    b.intercept = b.intercept * w + u * (1.0 - w);
    b.correlation = r * (1.0 - 0.9) + 0.9 * b.correlation;
}

} // namespace

double MpxRcSizeModel::PredictFromCount(const MpxRcSizeModel& m, const MpxRcHistoryEntry& e, int blockIndex,
                                        double step, double fallback, int mbCount)
{
    const MpxRcSizeModelBlock& b = m.block[std::clamp(blockIndex, 0, 8)];
    const uint64_t mbs = Macroblocks(mbCount, e);
    double p = (double(MpxRcCost(e.interCost) / mbs) * b.slope + b.intercept) / step * double(mbs);
    p = p > 0.0 ? p : 0.0; // also a step of 0 (NaN) predicts nothing
    if (b.samples >= 30)
        return p;
    const double s = double(b.samples) / 30.0;
    return (1.0 - s) * fallback + s * p;
}

int MpxRcController::UpdateSizeModel(MpxRcHistory& history, MpxRcSizeModel& model, const MpxRcGopState& gop,
                                     const MpxRcHistoryEntry* extraEntry, int bits, double iEstimate,
                                     const double pbEstimate[2]) const
{
    const MpxRcHistoryEntry* e0 = history.Held(0);
    if (!e0)
        return 0;
    if (StartsPeriod(*e0))
        MpxRcSizeModel::Reset(model, iEstimate, pbEstimate);

    const uint64_t mbs0 = Macroblocks(cfg.mbCount, *e0);
    if (LargeEnough(*e0, mbs0)) {
        const int type = MpxRcTypeIndex(e0->pictureType);
        const uint64_t x = MpxRcCost(EntryCost(*e0)) / mbs0;
        const double complexity = double(std::max(bits, 0)) * gop.pictureStep;
        const uint64_t y = (complexity > 0.0 ? uint64_t(complexity) : 0) / mbs0;
        AddSample(model.block[3 * type + MpxRcStructureIndex(e0->structure)], type, x, y);
    }

    // Look-ahead cost per block up to the next period start.
    uint64_t sum[9] = {};
    int count[9] = {};
    auto gather = [&](const MpxRcHistoryEntry& e) {
        const int i = 3 * MpxRcTypeIndex(e.pictureType) + MpxRcStructureIndex(e.structure);
        sum[i] += MpxRcCost(EntryCost(e)) / Macroblocks(cfg.mbCount, e);
        ++count[i];
    };
    if (extraEntry && LargeEnough(*extraEntry, Macroblocks(cfg.mbCount, *extraEntry)))
        gather(*extraEntry);
    for (int i = 1; i < history.count; ++i) {
        const MpxRcHistoryEntry* e = history.Held(i);
        if (!e || StartsPeriod(*e))
            break;
        gather(*e);
    }

    const double target[3] = {iEstimate, pbEstimate[0], pbEstimate[1]};
    for (int type = 0; type < 3; ++type) {
        double weighted = 0.0, weights = 0.0;
        for (int s = 0; s < 3; ++s) {
            const int i = 3 * type + s;
            const int k = count[i];
            // Without a step there is nothing to predict at: no correction.
            if (k < 1 || !(gop.step > 0.0))
                continue;
            MpxRcSizeModelBlock& b = model.block[i];
            const double mean = double(sum[i]) / k;
            const double q = (mean * b.slope + b.intercept) / gop.step * double(mbs0);
            const double v = SmoothWeight(b.samples);
            const double p = std::max(0.0, q) * (1.0 - v) + v * b.predictedBits;
            b.predictedBits = p;
            const double a = b.samples <= 30 ? Logistic(b.samples, 15, 0.3) : 1.0;
            const double bb = Logistic(std::min(std::max(b.correlation, 0.0), 1.0), 0.5, 15);
            const double c = k <= 20 ? 1.0 - Logistic(15, k, 0.3) : 1.0;
            const double weight = (s == 0 && cfg.fieldCounting == 1) ? 2.0 * k : double(k);
            weighted += weight * (p - target[type]) * a * bb * c;
            weights += weight;
        }
        const double d = std::abs(weights) > 1e-5 ? weighted / weights : 0.0;
        model.estimate[type] = target[type] + std::min(0.5 * target[type], d);
    }
    return 0;
}

} // namespace tvcore
