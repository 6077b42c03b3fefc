// The long-GOP step decision: search at a period start, otherwise a
// feedback law on expected against target rate, then floors and limits.
#include <algorithm>
#include <cmath>

#include "MpxQpConversions.h"
#include "MpxRcBitModel.h"
#include "MpxRcController.h"
#include "MpxRcForecast.h"

namespace tvcore {

namespace {

bool StartsPeriod(const MpxRcHistoryEntry& e)
{
    return e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset);
}
bool IsIntra(const MpxRcHistoryEntry& e) { return (e.pictureType & 3) == 0; }
bool IsFrame(const MpxRcHistoryEntry& e) { return !(e.structure & 1); }
double Macroblocks(const MpxPictureInfo& cfg, const MpxRcHistoryEntry& e)
{
    return double(IsFrame(e) ? cfg.mbCount : cfg.mbCount >> 1);
}

} // namespace

double MpxRcStepGain(double step, int bitDepthOffset)
{
    const int q = MpxStepRatioToQp(step, 51, bitDepthOffset) + 6 * bitDepthOffset;
    return (6.45e-4 * q - 0.034411) * q + 1.459114;
}

int64_t MpxRcExpectedRate(double pictureRate, double iSize, const double pbSizes[2], const double counts[2],
                          double iCount)
{
    const double n = counts[0] + counts[1] + iCount;
    if (!(n > 0.0))
        return 0;
    return int64_t(pictureRate * (pbSizes[0] * counts[0] + pbSizes[1] * counts[1] + iSize * iCount) / n + 1e-5);
}

int64_t MpxRcExpectedIntraBits(int64_t fallback, double step, double intraRatio, double macroblocks, int intraCost,
                               int reset, int pictureType)
{
    if ((reset && (pictureType & 3) == 0) || intraCost < int(250 * macroblocks + 1e-5) || !(step > 0))
        return fallback;
    return int64_t(1e-5 + intraRatio * intraCost / step);
}

double MpxRcModerateIntraRise(int pictureType, double step, double running)
{
    if ((pictureType & 3) == 0 && step > 2 * running)
        return std::max(running, std::min(running + (step - running) / 5, step));
    return running;
}

double MpxRcController::SizeFloorStep(const MpxRcHistoryEntry& e, double iSize, const double complexityPB[2],
                                      double complexityI, double intraRatio, double s) const
{
    const int d = cfg.bitDepthOffset;
    const int64_t a = std::min<int64_t>(std::max(0, e.cpbLevel - cfg.cpbLowMark), cfg.maxLevelForFloor);
    double s2;
    if (!IsIntra(e)) {
        const double c = complexityPB[e.scaleIndex == 0 ? 0 : 1];
        const int64_t bm = s > 0 ? int64_t(c / s) : 0;
        const int qm = MpxStepRatioToQp(s, 51, d);
        const uint64_t pct = uint64_t(MpxRcPicturePercent(cfg).inter) << d;
        const int64_t bt = int64_t(MpxRcInterBitsPct(qm, pct, MpxRcCost(e.interCost), d));
        const bool near = a < bm * 3 / 2;
        const int64_t w = std::llabs(bm - bt);
        if (!near && a / 2 >= w)
            return s;
        const double k = bm < a && bm < bt && a / 2 < w ? 1.0 + double(w) / double(a) : 1.0;
        const int64_t avail = near ? a * 80 / 100 : a;
        s2 = c * k / double(std::max<int64_t>(avail, 1)); // no room: the highest floor, but finite
    } else {
        const bool start = StartsPeriod(e);
        const int64_t bi = MpxRcExpectedIntraBits(int64_t(iSize), s, intraRatio, Macroblocks(cfg, e), e.intraCost,
                                                  start, e.pictureType);
        if (a >= bi * 3 / 2)
            return start ? std::max(s, cfg.idrMinStep) : s;
        const int64_t a2 = cfg.floorPercent <= 0 || cfg.floorPercent > 100 ? a * 80 / 100 : cfg.floorPercent * a / 100;
        const double avail = double(std::max<int64_t>(a2, 1));
        s2 = start ? e.intraCost * 1.5 / avail - 3.5 : std::trunc(complexityI / avail + 1e-5);
    }
    return std::max(s, s2 * MpxQpToStepRatio(1));
}

double MpxRcController::BufferLimitedStep(const MpxRcHistoryEntry& e, const MpxRcPicturePlan& plan, double h) const
{
    double b;
    if (StartsPeriod(e))
        b = EstimatePictureBits(e, h);
    else if (!IsIntra(e))
        b = h > 0 ? plan.complexityPB[e.scaleIndex == 0 ? 0 : 1] / h : 0;
    else
        b = double(MpxRcExpectedIntraBits(1, h, plan.intraRatio, Macroblocks(cfg, e), e.intraCost, 0, e.pictureType));
    int64_t a = int64_t(e.cpbLevel) - std::min<int64_t>(e.cpbLevel / 10, plan.levelReserve);
    if (a < 0)
        a = e.cpbLevel;
    if (b == 1.0)
        b = double(a);
    if (a <= 0)
        return a < 0 || b > 0 ? cfg.maxStepRatio : h; // an empty buffer: the highest step
    if (b > double(a))
        h = h * b / double(a);
    return h;
}

void MpxRcController::ComputePictureStep(MpxRcHistory& pending, MpxRcGopState& gop, const MpxRcPicturePlan& plan,
                                         int64_t extraBits, MpxRcTime periodStart, int maxStep) const
{
    const MpxRcHistoryEntry* e0p = pending.Held(0);
    if (!e0p)
        return;
    const MpxRcHistoryEntry& e0 = *e0p;
    const int bd = cfg.bitDepthOffset;
    const bool start = StartsPeriod(e0), reset = (e0.flags & MpxRcHistoryEntry::kFlagReset) != 0;

    const double d = AveragePictureRate(pending, gop.durationRing);
    const Headroom hu = RateHeadroom(e0, plan.streamBits, periodStart, extraBits);
    const int64_t h = hu.headroom;

    double counts[2] = {gop.expectedPCount, gop.expectedBCount};
    double m = gop.expectedICount;
    ForecastComposition(pending, counts, m, gop.forecastX, gop.expectedICountPrev, gop.forecastXPrev,
                        gop.forecastLastId, gop.forecastEndSeen, gop.typeRing);

    const double pbSizes[2] = {plan.expectedBits[1], plan.expectedBits[2]};
    const MpxRcTime key{plan.keyStartSeconds, plan.keyStartTicks, plan.keyStartTimeScale};
    const LevelPlan lp = LevelTarget(pending, gop.levelTarget, gop.durationTicks, d, key, pbSizes, counts);
    const int64_t v = lp.cap;

    double eI = plan.expectedIBits;
    if (start) {
        const int64_t t = reset ? h : int64_t(gop.targetRate);
        eI = std::min(eI, SearchStep(pending, d, t, m, counts, 0).iBits);
    }
    int64_t room = 0;
    const int64_t room2 = MpxRcRoom(e0.cpbLevel, d, cfg.cpbBitRate, v, &room, eI, cfg.cpbSize);
    const MpxRcDeviation dev = MpxRcDeviations(cfg, v, room);
    const int64_t D = LevelCorrection(e0, h, hu.used, dev.second, v, plan.totalBits, periodStart, extraBits);

    double s0, S[3], E[3] = {plan.expectedBits[0], plan.expectedBits[1], plan.expectedBits[2]};
    if (start) {
        const TypeSizes t = SearchStep(pending, d, D, m, counts, 0);
        s0 = t.step;
        S[0] = t.iBits, S[1] = t.pBits, S[2] = t.bBits;
        if (reset)
            std::copy(S, S + 3, E);
    } else {
        s0 = gop.step;
        std::copy(plan.lastTypeBits, plan.lastTypeBits + 3, S);
    }
    const double ePB[2] = {E[1], E[2]};
    const int64_t A = MpxRcExpectedRate(d, E[0], ePB, counts, m);

    double H;
    const bool forced = e0.forcedQp >= -6 * bd && e0.forcedQp <= 51;
    if (cfg.xavcIntra || forced) {
        H = s0;
    } else {
        const double pr = cfg.fieldCounting == 1 && IsFrame(e0) ? d / 2 : d;
        const double n = counts[0] + m + counts[1];
        const double o = n > 0 ? (S[0] * m + S[1] * counts[0] + S[2] * counts[1]) / n * pr - cfg.cpbBitRate
                               : -double(cfg.cpbBitRate);
        gop.overflow = 0.5 * (gop.overflow + std::max(0.0, o));
        const double q = gop.overflow / double(std::max<int64_t>(room2, 1));
        const double fo = q > 1 ? std::min(q - 1, 21.0) : 0.0;

        double T = double(D);
        if (cfg.largeSceneBoost) {
            const bool complex = IsIntra(e0) ? plan.complexityI > 6e7 && plan.complexityPB[0] > 2e7 &&
                                                   plan.complexityPB[1] > 2e7
                                             : plan.complexityPB[e0.scaleIndex == 0 ? 0 : 1] > 2e7;
            if (complex)
                T = dev.first > -20 ? 1.025 * D : dev.first > -80 ? 1.01 * D : T;
        }
        const double err = double(A) - T;
        double deriv = 15.0 * (err - (gop.expectedRate - gop.targetRate));
        double prop = T > 0 ? (cfg.errorCubeGain * (err / T) * (err / T) + 1.0) * err : err;
        double wD = 0.5;
        if (cfg.rateAssign == 1 && cfg.timeUnit > 0) {
            const int F = cfg.timeScale / cfg.timeUnit;
            const double x = std::exp(double((e0.scenePosition - F) / 4));
            deriv /= std::max(1.0, std::min(5.0, 4.0 / (x + 1) + 1));
            prop /= std::max(1.0, std::min(10.0, 9.0 / (x + 1) + 1));
            if (e0.holdFlags & 0x60)
                deriv /= 2, prop /= 2;
        }
        const double hh = double(std::max<int64_t>(h, 1));
        const double prSafe = pr > 0 ? pr : 1.0;
        const double fr = err / prSafe / hh;
        const double ov = fr > 0 ? fo * fr : 0.0;
        const double g = MpxRcStepGain(s0, bd);
        double U = 1.0;
        if (prop + deriv > 0 && cfg.endLevel > 0 && cfg.endTicks >= 0 && cfg.endSeconds >= 0) {
            const MpxRcTime end = MpxRcNormalize({cfg.endSeconds, cfg.endTicks, cfg.endTimeScale});
            double t = end.InSeconds() - MpxRcEntryStart(e0).InSeconds();
            if (t <= 0)
                t = MpxRcEntryDuration(e0);
            U = t > 20 ? 1.0 : t > 10 ? 1.0 + (20 - t) / 5 : 3.0;
        }
        if ((dev.first < 0 && prop + deriv > 0) || (dev.first > 0 && prop + deriv < 0))
            wD += 1.5 * std::abs(dev.first) / 100;
        const double delta = g * (ov + 0.6 / prSafe / hh * (prop * U + deriv * wD));
        H = (1 + delta) * s0;
        const int si = std::clamp(e0.scaleIndex, 0, 7);
        const double M = IsIntra(e0) ? 1.0 : cfg.useEntryScale ? e0.scale : cfg.stepScale[si];
        if (cfg.limitStepTo51 && M * H > 362)
            H = (1 + 2 * delta) * s0;
        const double floor = e0.raiseMinStep ? std::max(cfg.minStepRatio, cfg.raisedMinStep) : cfg.minStepRatio;
        H = std::max(floor, std::min(H, double(maxStep)));
    }
    double R = H;
    if (!cfg.xavcIntra && cfg.endLevel <= 0 && e0.isIdr <= 0 && H > 0 && s0 / H > 2)
        H = R = 0.5 * s0;
    if (cfg.rcKind == 0)
        H = SizeFloorStep(e0, eI, plan.complexityPB, plan.complexityI, plan.intraRatio, H);
    if (!cfg.xavcIntra)
        H = BufferLimitedStep(e0, plan, H);
    R = MpxRcModerateIntraRise(e0.pictureType, H, R);

    const double lo = cfg.xavcIntra ? MpxMinStepRatio(bd) : cfg.minStepRatio;
    gop.step = std::max(lo, std::min(R, double(maxStep)));
    gop.pictureStep = std::max(lo, std::min(H, double(maxStep)));
    gop.expectedRate = double(A);
    gop.targetRate = double(D);
    gop.pictureRate = d;
    gop.durationTicks = e0.durSeconds * e0.durTimeScale + e0.durTicks;
    gop.expectedPCount = counts[0];
    gop.expectedBCount = counts[1];
    gop.expectedICount = m;
    gop.levelTarget = int(lp.target);
    gop.levelCap = int(v);
}

} // namespace tvcore
