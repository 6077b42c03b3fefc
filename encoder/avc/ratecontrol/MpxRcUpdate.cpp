// What the rate model learns from each coded picture.
#include <algorithm>
#include <cmath>

#include "MpxRcController.h"

namespace tvcore {

namespace {

bool StartsPeriod(const MpxRcHistoryEntry& e)
{
    return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset);
}
bool IsIntra(const MpxRcHistoryEntry& e) { return (e.pictureType & 3) == 0; }
bool IsFrame(const MpxRcHistoryEntry& e) { return !(e.structure & 1); }
// Slot of a coded picture: I 0, P 1 (scale index 0), B 2.
int Slot(const MpxRcHistoryEntry& e) { return IsIntra(e) ? 0 : e.scaleIndex == 0 ? 1 : 2; }

double Macroblocks(const MpxPictureInfo& cfg, const MpxRcHistoryEntry& e)
{
    return double(IsFrame(e) ? cfg.mbCount : cfg.mbCount >> 1);
}

// Beyond both a and b: above both or below both.
bool Beyond(double r, double a, double b) { return (r > a && r > b) || (r < a && r < b); }

// Cost ratio; a picture without cost keeps the fallback rather than divide by 0.
double PerCost(double v, int cost, double fallback) { return cost > 0 ? v / cost : fallback; }

} // namespace

double MpxRcReferenceComplexity(int kind, const MpxRcHistoryEntry& e, double step, double bits, double fallback,
                                double macroblocks)
{
    if (kind != 0)
        return e.interCost >= int(1e-5 + 2 * macroblocks) ? bits * step : fallback;
    const double r = PerCost(bits * step, e.intraCost, fallback);
    return e.intraCost < int(1e-5 + 250 * macroblocks) ? std::min(r, fallback) : r;
}

double MpxRcController::UpdateIntraModel(const MpxRcHistoryEntry& e, int bits, int /*halvedBits*/,
                                         double oldExpected, double d, double& complexityI,
                                         double& iComplexityLast, double& intraRatio, double& intraBits,
                                         int blendHalf) const
{
    const int L = int(Macroblocks(cfg, e) * 250 + 1e-5);
    const bool start = StartsPeriod(e), intra = IsIntra(e);
    double h = intraRatio;
    if (e.flags & MpxRcHistoryEntry::kFlagReset) {
        complexityI = bits * d;
        iComplexityLast = 3.0;
        h = 3.0;
    }
    double g = bits;
    if (intra || start) {
        const double a = intra ? double(bits) : double(EstimateIntraBits(e, d));
        const double m = PerCost(a * d, e.intraCost, h);
        intraRatio = e.intraCost >= L ? m : std::min(m, h);
    }
    if (!(intra && start) && e.intraCost >= L && d > 0)
        g = std::trunc(1e-5 + e.intraCost * intraRatio / d);
    if (g > cfg.cpbSize) {
        g = std::trunc(std::min(double(EstimateIntraBits(e, d)), double(cfg.cpbSize)));
        const double m = PerCost(g * d, e.intraCost, h);
        intraRatio = e.intraCost >= L ? m : std::min(m, h);
    }
    if (!cfg.firstOfStream && e.intraCost < L) {
        intraBits = g;
        return oldExpected;
    }
    iComplexityLast = d * g;
    const double mu = (complexityI + d * g) / 2;
    double r = d > 0 ? mu / d : g;
    if (Beyond(r, g, oldExpected)) {
        r = blendHalf ? 0.5 * (g + oldExpected) : 0.8 * oldExpected + 0.2 * g;
        complexityI = d * r;
    } else {
        complexityI = mu;
    }
    intraBits = r;
    return r;
}

double MpxRcController::UpdatePredictedSize(int type, const MpxRcHistoryEntry& e, int bits, int halvedBits,
                                            double c, double d, double& complexity, double& refComplexity,
                                            int& holdCount, int blendHalf) const
{
    if (StartsPeriod(e))
        return c;
    const int E = int(Macroblocks(cfg, e) * 2 + 1e-5);
    if (!IsIntra(e) && Slot(e) == type) {
        const double x = e.interCost < E ? refComplexity : bits * d;
        refComplexity = x;
        const double mu = (x + complexity) / 2;
        const double r = d > 0 ? mu / d : c;
        if (Beyond(r, halvedBits, c) || e.interCost < E || holdCount > 0) {
            --holdCount;
            const double res = blendHalf ? 0.5 * (halvedBits + c) : 0.2 * halvedBits + 0.8 * c;
            complexity = d * res;
            return res;
        }
        complexity = mu;
        return r;
    }
    const bool marks = (e.holdFlags & 0x60) || (type == 1 && cfg.rateAssignHold);
    if (cfg.rateAssign == 1 && marks)
        return c;
    return d > 0 ? complexity / d : c;
}

int MpxRcController::UpdateAfterPicture(MpxRcHistory& pending, const MpxRcGopState& gop, MpxRcPicturePlan& plan,
                                        int bits, int textureBits, int headerBits, int64_t deduct,
                                        int64_t streamDeduct) const
{
    const MpxRcHistoryEntry* e0p = pending.Held(0);
    if (!e0p)
        return 0;
    const MpxRcHistoryEntry& e0 = *e0p;
    const double mbs = Macroblocks(cfg, e0);
    const double s = std::max(gop.step, gop.pictureStep);
    const bool halve = cfg.fieldCounting == 1 && IsFrame(e0);
    const int hb = halve ? textureBits >> 1 : textureBits;
    const bool start = StartsPeriod(e0), reset = (e0.flags & MpxRcHistoryEntry::kFlagReset) != 0;

    int hold[2] = {plan.holdCountPB[0], plan.holdCountPB[1]};
    if (e0.resetCounters)
        hold[0] = hold[1] = 1;

    double sigma[3] = {0, 0, 0};
    if (start) {
        const double counts[2] = {gop.expectedPCount, gop.expectedBCount};
        const int64_t target = int64_t(gop.targetRate);
        const TypeSizes t = SearchStep(pending, gop.pictureRate, target, gop.expectedICount, counts, 1);
        sigma[0] = t.iBits, sigma[1] = t.pBits, sigma[2] = t.bBits;
    }

    double complexityI = plan.complexityI, iComplexityLast = plan.iComplexityLast, intraRatio = plan.intraRatio;
    double gI = 0;
    double eI = UpdateIntraModel(e0, textureBits, hb, plan.expectedBits[0], s, complexityI, iComplexityLast,
                                 intraRatio, gI, 0);
    const double o = IsIntra(e0) ? gI : std::min(plan.expectedIBits, gI);
    const double expectedIBits = (1.0 - 0.8) * gI + 0.8 * o;

    double cpx[2], ref[2];
    for (int i = 0; i < 2; ++i) {
        cpx[i] = reset ? sigma[1 + i] * s : plan.complexityPB[i];
        ref[i] = reset ? sigma[1 + i] * s : plan.refComplexityPB[i];
    }
    double ePB[2];
    for (int i = 0; i < 2; ++i) {
        double e = UpdatePredictedSize(1 + i, e0, textureBits, hb, plan.expectedBits[1 + i], s, cpx[i], ref[i],
                                       hold[i], 0);
        if (start) {
            const double n = gop.expectedPCount;
            if (i == 0 && Slot(e0) == 1) {
                e = (sigma[1] * n + textureBits) / (n + 1);
                --hold[0];
            } else {
                e = 0.8 * e + 0.2 * sigma[1 + i];
            }
            ref[i] = MpxRcReferenceComplexity(1 + i, e0, s, textureBits, ref[i], mbs);
            cpx[i] = e * s;
        }
        ePB[i] = e;
    }

    if (cfg.useSizeModel == 1 && e0.refLevel != 2)
        UpdateSizeModel(pending, plan.sizeModel, gop, nullptr, bits, eI, ePB);

    if (reset) {
        ePB[0] = sigma[1], ePB[1] = sigma[2];
        eI = hb;
    }
    if (start)
        for (int i = 0; i < 3; ++i) {
            plan.lastTypeBits[i] = sigma[i];
            plan.lastTypeComplexity[i] = sigma[i] * gop.step;
        }
    const double J = halve ? bits / 2.0 : double(bits);
    const int slot = Slot(e0);
    plan.lastTypeBits[slot] = J;
    plan.lastTypeComplexity[slot] = J * gop.step;

    const int64_t reserveCap = cfg.cpbRefLevel / 10;
    int64_t reserve = int64_t(e0.cpbLevel) - bits;
    reserve = reserve >= reserveCap ? reserveCap : std::max<int64_t>(reserve, 0);

    if (start)
        plan.sizeRatio[0] = plan.sizeRatio[1] = 1.0;
    double ratio = 1.0;
    if (e0.refLevel != 2) {
        const int estimate = EstimatePictureBits(e0, s);
        // Without a prediction there is nothing to compare with.
        if (estimate > 0)
            ratio = std::clamp(double(textureBits) / estimate, 0.5, 2.0);
    }
    if (slot != 0) {
        plan.sizeRatio[slot - 1] = ratio;
        plan.halfInterCost[slot - 1] = e0.interCost / 2;
        plan.threeHalfInterCost[slot - 1] = 3 * (e0.interCost / 2);
    }

    plan.totalBits = plan.totalBits + uint64_t(int64_t(bits) - deduct);
    plan.streamBits = plan.streamBits + uint64_t(int64_t(headerBits) - streamDeduct);
    plan.pictureBits = bits;
    plan.headerBits = headerBits;
    plan.expectedBits[0] = eI, plan.expectedBits[1] = ePB[0], plan.expectedBits[2] = ePB[1];
    plan.pictureDurationTicks = e0.durSeconds * e0.durTimeScale + e0.durTicks;
    plan.complexityI = complexityI, plan.iComplexityLast = iComplexityLast, plan.intraRatio = intraRatio;
    for (int i = 0; i < 2; ++i) {
        plan.complexityPB[i] = cpx[i];
        plan.refComplexityPB[i] = ref[i];
        plan.holdCountPB[i] = hold[i];
    }
    plan.expectedIBits = expectedIBits;
    plan.levelReserve = int(reserve);
    if (IsIntra(e0) || start) {
        plan.keyStartSeconds = e0.startSeconds;
        plan.keyStartTicks = e0.startTicks;
        plan.keyStartTimeScale = e0.startTimeScale;
    }
    plan.updated = 1;
    return 0;
}

} // namespace tvcore
