// Buffer simulations over the look-ahead window, picture by picture, with
// the bit model corrected by how far the last pictures missed it.
#include <algorithm>
#include <cmath>

#include "MpxMbQuantState.h"
#include "MpxQpConversions.h"
#include "MpxRcController.h"

namespace tvcore {

namespace {

bool IsKey(const MpxRcHistoryEntry& e) { return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset); }
bool IsIntra(const MpxRcHistoryEntry& e) { return (e.pictureType & 3) == 0; }
bool IsLeading(const MpxRcHistoryEntry& e) { return e.refLevel == 2; }

struct Correction {
    double rP = 1.0, rB = 1.0;
    int lowP = 0, highP = 0, lowB = 0, highB = 0;
    bool c0Intra = false;
};

} // namespace

// Correction ratios from the picture about to be coded (c0) at step x.
static Correction MakeCorrection(const MpxRcController& c, const MpxRcHistoryEntry& c0, int bits, double x,
                                 const MpxRcPicturePlan& plan)
{
    Correction r;
    r.c0Intra = IsIntra(c0);
    if (!IsKey(c0) && !r.c0Intra) {
        r.rP = plan.sizeRatio[0];
        r.rB = plan.sizeRatio[1];
    }
    r.lowP = plan.halfInterCost[0], r.highP = plan.threeHalfInterCost[0];
    r.lowB = plan.halfInterCost[1], r.highB = plan.threeHalfInterCost[1];
    if (r.c0Intra || IsLeading(c0))
        return r;
    const int est = c.EstimatePictureBits(c0, x);
    const double k = est > 0 ? std::min(std::max(double(bits) / est, 0.5), 2.0) : 1.0;
    const int low = c0.interCost >> 1;
    const bool outside = k < 0.75 || k > 1.5;
    if (c0.scaleIndex == 0) {
        r.rP = k, r.lowP = low, r.highP = 3 * low;
        if (outside)
            r.rB = std::clamp(k, 0.75, 1.5);
    } else {
        r.rB = k, r.lowB = low, r.highB = 3 * low;
        if (outside)
            r.rP = std::clamp(k, 0.75, 1.5);
    }
    return r;
}

static int64_t Corrected(const MpxRcController& c, const Correction& r, const MpxRcHistoryEntry& w, double step,
                         const MpxRcPicturePlan& plan)
{
    double est = c.EstimatePictureBits(w, step);
    if (IsLeading(w)) {
        if (!r.c0Intra)
            est *= plan.sizeRatio[1];
    } else if (!IsIntra(w) && w.scaleIndex == 0) {
        if (w.interCost > r.lowP && w.interCost < r.highP)
            est *= r.rP;
    } else if (!IsIntra(w) && !r.c0Intra && w.interCost > r.lowB && w.interCost < r.highB) {
        est *= r.rB;
    }
    return int64_t(est);
}

double MpxRcController::FindSafeStep(MpxRcHistory& pending, int bits, double x, int64_t level, int64_t refill,
                                     double d, double e, const MpxRcPicturePlan& plan) const
{
    const MpxRcHistoryEntry* c0 = pending.Held(0);
    const int maxStep = int(cfg.maxStepRatio);
    if (!c0)
        return maxStep;
    const int bd = cfg.bitDepthOffset;
    const int64_t a = x < cfg.minStepRatio ? int64_t(bits * x) : int64_t(bits) * int64_t(x);
    const int end = std::min(MpxBitsToQp(maxStep, bd), 87);
    const int q0 = std::min(MpxBitsToQp(std::min(maxStep, int(std::min(x, 1e9))), bd), 87);
    int i = q0 + (kQpStepTable[q0] < x && q0 < end ? 1 : 0);
    const Correction corr = MakeCorrection(*this, *c0, bits, x, plan);
    const bool c0Leading = IsLeading(*c0);
    int B = kQpStepTable[std::min(i, 87)];
    for (; i <= end; ++i) {
        B = kQpStepTable[i];
        if (a / B > level)
            continue;
        int64_t L = std::min<int64_t>(level + refill - a / B, cfg.cpbSize);
        for (int j = 1; j < pending.count; ++j) {
            const MpxRcHistoryEntry& w = *pending.Held(j);
            if (IsKey(w))
                break;
            double step = c0Leading ? std::max(double(B), e) : double(B);
            if (IsLeading(w)) {
                if (L - EstimatePictureBits(w, d) * plan.sizeRatio[1] < 0)
                    d = std::max(d, double(B));
                if (c0Leading)
                    d = std::max(d, cfg.minStepRatio);
                step = d;
            }
            L -= Corrected(*this, corr, w, step, plan);
            if (L < 0) {
                e = std::max(e, double(B));
                break;
            }
            L += refill;
            if (L > cfg.cpbSize)
                break;
            L = std::min<int64_t>(L, cfg.cpbSize);
        }
        if (L - plan.levelReserve > 0)
            break;
    }
    return std::min(maxStep, B);
}

int MpxRcController::CheckWindowLevel(MpxRcHistory& pending, int bits, double x, int64_t level, int64_t refill,
                                      double d, double e, const MpxRcPicturePlan& plan, double& p) const
{
    const MpxRcHistoryEntry* c0 = pending.Held(0);
    if (!c0)
        return 0;
    int64_t L = level + refill - bits;
    if (L > cfg.cpbSize)
        return 0;
    const Correction corr = MakeCorrection(*this, *c0, bits, x, plan);
    const bool c0Leading = IsLeading(*c0);
    int result = 0;
    double u = x;
    for (int j = 1; j < pending.count; ++j) {
        const MpxRcHistoryEntry& w = *pending.Held(j);
        if (IsKey(w)) {
            if (j > 5)
                break;
            // The level the key picture needs is its own size at x.
            result = L < EstimatePictureBits(w, x) ? 1 : 0;
            break;
        }
        const bool leading = IsLeading(w);
        const double v = c0Leading ? (leading ? u : std::max(u, e)) : (leading ? d : u);
        const int64_t cost = Corrected(*this, corr, w, v, plan);
        if (L - cost < 0)
            break;
        L = L - cost + refill;
        if (L > cfg.cpbSize)
            return 0;
        if (leading == c0Leading)
            u = v;
    }
    const int bd = cfg.bitDepthOffset;
    const double s = IsIntra(*c0) ? 1.0 : cfg.stepScale[std::clamp(c0->scaleIndex, 0, 7)];
    auto Q = [bd](double y) { return MpxStepRatioToQp(std::trunc(y), 101, bd); };
    if (result == 1 || (Q(p) - Q(x) > 1 && Q(s * p) - Q(s * x) > 1)) {
        p = std::trunc(std::pow(2.0, (Q(x) + 1) / 6.0));
        return 1;
    }
    return result;
}

} // namespace tvcore
