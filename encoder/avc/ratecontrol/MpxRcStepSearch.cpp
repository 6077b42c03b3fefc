// The step search on the bits-per-cost tables: the QP whose predicted rate
// (or, for XAVC Intra, whose intra picture size) lies nearest the target.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MpxQpConversions.h"
#include "MpxRcBitModel.h"
#include "MpxRcController.h"

namespace tvcore {

namespace {

bool StartsPeriod(const MpxRcHistoryEntry& e)
{
    return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset);
}

MpxRcPercent SizePercent(const MpxPictureInfo& cfg)
{
    MpxRcPercent p = MpxRcPicturePercent(cfg);
    p.inter <<= cfg.bitDepthOffset;
    return p;
}

int XavcIntraPercent(int frameBytes, int intraCost)
{
    switch (frameBytes) {
    case 223232:
    case 271360:
        return 90;
    case 230912:
    case 279040:
        return 120;
    case 462848:
    case 559104:
    case 943104:
    case 1134592:
    case 1250304:
    case 1999872:
        return intraCost > 60000000 ? 95 : 105;
    default:
        return 110;
    }
}

struct TypeSums {
    double sum[3] = {};
    int n[3] = {};
};

// Size of one pending entry at q, added to the sum of its type.
void AddEntrySize(const MpxPictureInfo& cfg, const MpxRcPercent& pct, const MpxRcHistoryEntry& e, int q, TypeSums& s)
{
    const int d = cfg.bitDepthOffset;
    const uint64_t intra = MpxRcCost(e.intraCost), inter = MpxRcCost(e.interCost);
    if ((e.pictureType & 3) == 0 || StartsPeriod(e)) {
        s.sum[0] += double(MpxRcIntraBitsPct(q, uint64_t(pct.intra), intra, d));
        ++s.n[0];
        return;
    }
    const int k = std::clamp(e.intraPercent, 0, 100);
    const int idx = std::clamp(e.scaleIndex, 0, 7);
    const int qq = q + cfg.qpOffset[idx];
    const int64_t pn = idx == 0 ? pct.inter : int64_t(cfg.bSizeFactor * pct.inter);
    const int64_t interPct = idx == 0 ? (int64_t(pct.inter) * 100 - int64_t(pct.inter) * k) / 100 : pn * (100 - k) / 100;
    const double bits = double(MpxRcIntraBitsPct(qq, uint64_t(pct.intra * k / 100), intra, d)) +
                        double(MpxRcInterBitsPct(qq, uint64_t(std::max<int64_t>(interPct, 0)), inter, d));
    const int t = idx == 0 ? 1 : 2;
    s.sum[t] += bits;
    ++s.n[t];
}

// Types the window did not show are derived from those it did.
void FillMissing(const bool has[3], double v[3])
{
    const bool i = has[0], p = has[1], b = has[2];
    if (p && !b) {
        v[2] = 0.8 * v[1];
        if (!i)
            v[0] = 4.0 * v[1];
    } else if (!p && b) {
        if (!i) {
            v[0] = 4.0 * v[2];
            v[1] = v[0] / 4.0;
        } else {
            v[1] = 1.25 * v[2];
        }
    } else if (!p && !b && i) {
        v[1] = v[0] / 4.0;
        v[2] = v[0] / 5.0;
    } else if (p && b && !i) {
        v[0] = 4.0 * v[1];
    }
}

// A weighted rate over no pictures at all is 0, not 0 / 0.
int64_t WeightedRate(double iCount, const double counts[2], const double v[3], double pictureRate)
{
    const double n = counts[1] + iCount + counts[0];
    if (!(std::abs(n) > 0.0))
        return 0;
    const double r = (iCount * v[0] + counts[0] * v[1] + counts[1] * v[2]) / n * pictureRate;
    return std::isfinite(r) ? int64_t(r) : 0;
}

} // namespace

MpxRcController::TypeSizes MpxRcController::SearchStep(MpxRcHistory& pending, double pictureRate,
                                                       const int64_t& target, double iCount,
                                                       const double counts[2], int noForcedQp) const
{
    TypeSizes out;
    const int d = cfg.bitDepthOffset;
    const MpxRcHistoryEntry* e0 = pending.Held(0);
    int bestQ = 0;
    bool found = false;

    if (cfg.xavcIntra) {
        const int intraCost = e0 ? e0->intraCost : 0;
        const double lower = cfg.rcKind == 1 && intraCost <= 5000000 ? MpxMinStepRatio(d) : cfg.minStepRatio;
        const int qLow = MpxStepRatioToQp(lower, 51, d), qHigh = MpxStepRatioToQp(cfg.maxStepRatio, 51, d);
        const uint64_t pct = uint64_t(XavcIntraPercent(cfg.intraFrameBytes, intraCost));
        const int64_t goal = 8 * int64_t(cfg.intraFrameBytes);
        int64_t bestErr = 0, bestBits = 0;
        for (int q = std::max(qLow, 0); q <= qHigh; ++q) {
            const int64_t bits = int64_t(MpxRcIntraBitsPct8(q, pct, MpxRcCost(intraCost)));
            const int64_t err = std::llabs(bits - goal);
            if (found && err >= bestErr)
                break;
            found = true;
            bestQ = q, bestErr = err, bestBits = bits;
        }
        out.step = MpxQpToStepRatio(found ? bestQ : -1);
        out.iBits = double(bestBits);
        return out;
    }

    const double lower = cfg.rcKind != 0 ? cfg.minStepRatio : cfg.idrMinStep;
    int qLow = MpxStepRatioToQp(std::min(cfg.maxStepRatio, lower), 51, d);
    int qHigh = MpxStepRatioToQp(cfg.maxStepRatio, 51, d);
    int n = pending.count;
    const bool quick = n >= 2 && n <= 9;
    if (quick && e0 && (e0->flags & 0x8)) {
        qLow = MpxStepRatioToQp(cfg.idrMinStep, 51, d);
        n = 1;
    }
    if (!noForcedQp && e0 && e0->forcedQp >= -6 * d && e0->forcedQp <= 51)
        qLow = qHigh = e0->forcedQp;

    const MpxRcPercent pct = SizePercent(cfg);
    double v[3] = {}; // carried from one QP to the next
    double best[3] = {};
    int64_t bestErr = 0;
    for (int q = qLow; q <= qHigh; ++q) {
        TypeSums s;
        for (int i = 0; i < n; ++i) {
            const MpxRcHistoryEntry* e = pending.Held(i);
            if (!e || (i > 0 && StartsPeriod(*e)))
                break;
            AddEntrySize(cfg, pct, *e, q, s);
        }
        if (s.n[0] > 0)
            v[0] = s.sum[0] / s.n[0];
        if (s.n[1] > 0)
            v[1] = quick ? 0.125 * v[0] + s.sum[1] / (2.0 * s.n[1]) : s.sum[1] / s.n[1];
        if (s.n[2] > 0)
            v[2] = quick ? v[0] / 10.0 + s.sum[2] / (2.0 * s.n[2]) : s.sum[2] / s.n[2];
        const bool has[3] = {s.n[0] > 0, s.n[1] > 0, s.n[2] > 0};
        FillMissing(has, v);
        if (iCount <= 0)
            v[0] = 0;
        if (counts[0] <= 0)
            v[1] = 0;
        if (counts[1] <= 0)
            v[2] = 0;
        const int64_t err = std::llabs(WeightedRate(iCount, counts, v, pictureRate) - target);
        if (found && err >= bestErr)
            break;
        found = true;
        bestQ = q, bestErr = err;
        std::copy(v, v + 3, best);
    }
    out.step = MpxQpToStepRatio(found ? bestQ : -1);
    out.iBits = best[0], out.pBits = best[1], out.bBits = best[2];
    out.rate = found ? WeightedRate(iCount, counts, best, pictureRate) : 0;
    return out;
}

MpxRcController::TypeSizes MpxRcController::EstimateTypeBits(MpxRcHistory& pending, int qp, double pictureRate,
                                                             double iCount, const double counts[2]) const
{
    TypeSizes out;
    const MpxRcPercent pct = SizePercent(cfg);
    const int n = pending.count;
    TypeSums s;
    for (int i = 0; i < n; ++i)
        if (const MpxRcHistoryEntry* e = pending.Held(i))
            AddEntrySize(cfg, pct, *e, qp, s);
    const bool quick = n >= 2 && n <= 9;
    double v[3] = {};
    v[0] = s.n[0] > 0 ? s.sum[0] / s.n[0] : 0.0;
    if (s.n[1] > 0)
        v[1] = quick ? s.sum[1] / (2.0 * s.n[1]) + 0.125 * v[0] : s.sum[1] / s.n[1];
    if (s.n[2] > 0)
        v[2] = quick ? s.sum[2] / (2.0 * s.n[2]) + v[0] / 10.0 : s.sum[2] / s.n[2];
    const bool has[3] = {s.n[0] > 0, s.n[1] > 0, s.n[2] > 0};
    FillMissing(has, v);
    if (iCount <= 0)
        v[0] = 0;
    if (counts[0] <= 0)
        v[1] = 0;
    if (counts[1] <= 0)
        v[2] = 0;
    out.rate = WeightedRate(iCount, counts, v, pictureRate);
    out.iBits = v[0], out.pBits = v[1], out.bBits = v[2];
    return out;
}

} // namespace tvcore
