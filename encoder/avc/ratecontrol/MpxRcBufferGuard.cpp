// The buffer guard of the rate model and the end-point limit.
#include <algorithm>
#include <cmath>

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
int Mbs(const MpxPictureInfo& cfg, const MpxRcHistoryEntry& e) { return IsFrame(e) ? cfg.mbCount : cfg.mbCount >> 1; }
int Slot(const MpxRcHistoryEntry& e) { return IsIntra(e) ? 0 : e.scaleIndex == 0 ? 1 : 2; }
bool SameSide(double a, double b, double mu) { return (a > mu && b > mu) || (a < mu && b < mu); }
bool Beyond(double r, double a, double b) { return (r > a && r > b) || (r < a && r < b); }

} // namespace

double MpxRcController::LevelAtNextPicture(MpxRcHistory& pending, int a, double K, int c, double d, MpxRcTime key,
                                           const double sizes[2], const double counts[2]) const
{
    const MpxRcHistoryEntry* e0 = pending.Held(0);
    const MpxRcHistoryEntry* e1 = pending.Held(1);
    if (!e0 || !e1 || !(d > 0))
        return K; // nothing ahead: the target stands
    const int ts = cfg.timeScale > 0 ? cfg.timeScale : 1;
    MpxRcTime since = MpxRcEntryStart(*e1);
    since.seconds -= key.seconds + c / ts;
    since.ticks -= key.ticks + c % ts;
    since = MpxRcNormalize(since);
    const double inflow = std::trunc(cfg.cpbBitRate / d);
    const double D0 = double(cfg.cpbRefLevel) + a - e0->cpbLevel - inflow;
    if ((IsIntra(*e1) || StartsPeriod(*e1)) && !(since.seconds == 0 && since.ticks == 0))
        return D0;
    const double lambda = std::max(TimeToNextKey(pending, d, key), 1.0 / d) - MpxRcEntryDuration(*e0);
    const double nu = double(c) / std::max(e1->startTimeScale, 1);
    const double n = counts[0] + counts[1];
    const double rate = n > 1e-5 ? std::trunc(d * (sizes[0] * counts[0] + sizes[1] * counts[1]) / n) : 0.0;
    const double w = D0 + (rate - cfg.cpbBitRate) * lambda;
    return lambda + nu != 0 ? K + (w - K) * nu / (lambda + nu) : K;
}

int64_t MpxRcController::EndPointBitLimit(MpxRcHistory& pending, const MpxRcGopState& gop,
                                          const MpxRcPicturePlan& plan, int a, double x) const
{
    const MpxRcHistoryEntry* e0p = pending.Held(0);
    if (!e0p)
        return 0;
    const MpxRcHistoryEntry& e0 = *e0p;
    const int64_t lvl = e0.cpbLevel;
    const double in = cfg.cpbBitRate * MpxRcEntryDuration(e0);
    const bool e0End = (e0.flags & MpxRcHistoryEntry::kFlagEnd) != 0;
    if (!e0End && lvl >= cfg.endLevel && int64_t(in) >= a)
        return lvl;
    if (cfg.endTicks < 0 || cfg.endSeconds < 0)
        return std::min<int64_t>(lvl, std::max<int64_t>(0, lvl + int64_t(in) - cfg.endLevel));
    const MpxRcTime end = MpxRcNormalize({cfg.endSeconds, cfg.endTicks, cfg.endTimeScale});
    const double T = end.InSeconds() - MpxRcEntryStart(e0).InSeconds();
    if (T > 20 || T <= 0)
        return lvl;
    const MpxRcHistoryEntry& last = *pending.Held(pending.count - 1);
    const bool lastEnd = (last.flags & MpxRcHistoryEntry::kFlagEnd) != 0;
    double tail = e0End ? 0.0
                        : lastEnd ? end.InSeconds() - MpxRcEntryStart(last).InSeconds()
                                  : double(cfg.timeUnit) / std::max(cfg.timeScale, 1);
    double tau = T - tail;
    if (tau < 0)
        tau = 0, tail = T;
    const MpxRcTime span = MpxRcDiff(MpxRcEntryStart(last), MpxRcEntryStart(e0));
    const double pr = gop.pictureRate > 0 ? gop.pictureRate : MpxRcPictureRate(cfg);

    if (std::abs(tau - span.InSeconds()) < 1e-9) {
        // The window reaches the end point: sum the window's sizes.
        double Tk = T;
        double total = a;
        const int estimate0 = EstimatePictureBits(e0, x);
        const double kappa = !IsIntra(e0) && estimate0 > 0 && estimate0 < a
                                 ? std::min(double(a) / estimate0, cfg.maxGuardRatio)
                                 : 1.0;
        const double stepA = gop.saveA[0], stepB = gop.saveB[0];
        for (int i = 1; i < pending.count; ++i) {
            const MpxRcHistoryEntry& e = *pending.Held(i);
            double step = x;
            if ((e0.refLevel == 2) != (e.refLevel == 2)) {
                if (e0.refLevel == 2)
                    step = stepA > 0 && x > stepA ? stepB * x / stepA : stepB;
                else
                    step = stepB > 0 && x > stepB ? stepA * x / stepB : stepA;
            }
            const int mbs = Mbs(cfg, e);
            double bits;
            if (IsIntra(e) && plan.raiseMark)
                bits = e.intraCost >= int(250.0 * mbs + 1e-5) && step > 0
                           ? std::trunc(plan.intraRatio * e.intraCost / step + 1e-5)
                           : double(mbs);
            else {
                bits = EstimatePictureBits(e, step > 0 ? step : x);
                if (std::abs(e.interCost - e0.interCost) < (e0.interCost >> 2))
                    bits *= kappa;
            }
            total += bits;
            if (StartsPeriod(e)) {
                Tk = MpxRcDiff(MpxRcEntryStart(e), MpxRcEntryStart(e0)).InSeconds() + MpxRcEntryDuration(e);
                break;
            }
        }
        const double excess = total - std::trunc(cfg.cpbBitRate * Tk * (e0End ? 1.0 : 0.8) -
                                                 double(cfg.endLevel - lvl) * Tk / T);
        if (excess < 1)
            return lvl;
        return int64_t(a - a / total * excess);
    }
    if (lvl < cfg.endLevel) {
        const int64_t J = int64_t((cfg.endLevel - lvl) / (pr * T));
        const double phi = cfg.endInputShare[Slot(e0)];
        return std::min<int64_t>(lvl, std::max<int64_t>(0, int64_t(std::trunc(cfg.cpbBitRate * tail) * phi) - J));
    }
    // A minimum rate for the rest of the way.
    double sigma = 0;
    for (int i = 1; i < pending.count; ++i) {
        const MpxRcHistoryEntry& e = *pending.Held(i);
        sigma += (IsIntra(e) || StartsPeriod(e) ? 75.0 : 20.0) * Mbs(cfg, e);
    }
    double need = 0;
    if (span.InSeconds() < tau) {
        const double P1 = MpxRcEntryStart(e0).InSeconds() + tau;
        double lastI = MpxRcEntryStart(e0).InSeconds();
        for (int i = 0; i < pending.count; ++i)
            if (IsIntra(*pending.Held(i)))
                lastI = MpxRcEntryStart(*pending.Held(i)).InSeconds();
        const double period = std::max(MpxRcPeriodSeconds(cfg), double(cfg.timeUnit) / std::max(cfg.timeScale, 1));
        const double P2 = lastI + period;
        const double k = P1 >= P2 ? std::trunc((P1 - P2) / period) + 1 : 0;
        const double r = std::trunc((tau - span.InSeconds()) * pr + 0.5);
        const double W = Mbs(cfg, e0);
        need = std::trunc(sigma / tau) + std::trunc(k / tau * 75 * W) + std::trunc((r - k) / tau * 20 * W);
    } else if (tau != 0) {
        need = std::trunc(sigma / tau);
    }
    const double spare = cfg.cpbBitRate - need;
    int64_t hb = 0;
    if (spare < 1)
        hb = cfg.endLevel - int64_t(cfg.cpbBitRate * tail);
    else if (tau < cfg.endLevel / spare)
        hb = cfg.endLevel - int64_t(cfg.cpbBitRate * tail) - int64_t(tau * spare);
    return std::min<int64_t>(lvl, std::max<int64_t>(0, lvl - hb));
}

int MpxRcController::AdjustStepForBuffer(MpxRcHistory& pending, const MpxRcGopState& gop, MpxRcPicturePlan& plan,
                                         MpxRcBufferGuard& guard, int bits, double& step, int& raised,
                                         int maxStep) const
{
    raised = 0;
    const MpxRcHistoryEntry* e0p = pending.Held(0);
    if (!e0p)
        return 0;
    const MpxRcHistoryEntry& e0 = *e0p;
    const double c = step, b = bits;
    const bool start = StartsPeriod(e0), reset = (e0.flags & MpxRcHistoryEntry::kFlagReset) != 0;
    const bool intra = IsIntra(e0);
    const int64_t L0 = std::max<int64_t>(e0.cpbLevel, gop.levelCap);
    const int64_t reserve = std::min<int64_t>(L0 / 10, plan.levelReserve);
    const double s = std::max(c, gop.pictureStep);
    const double m = s * b;
    const double pr = gop.pictureRate > 0 ? gop.pictureRate : 1.0;
    const double nI = gop.expectedICount, nP = gop.expectedPCount, nB = gop.expectedBCount;
    const double nAll = nI + nP + nB;
    const int mbs = Mbs(cfg, e0);
    const int L250 = int(250.0 * mbs + 1e-5);
    const bool fc = cfg.fieldCounting == 1 && IsFrame(e0);

    // 2. Expected mean picture size.
    double f = 0;
    if (start && intra) {
        double g = 0, o = 0;
        int n = 0;
        for (int i = 1; i < pending.count; ++i) {
            const MpxRcHistoryEntry& e = *pending.Held(i);
            if (StartsPeriod(e))
                break;
            const int w = cfg.fieldCounting == 1 && IsFrame(e) ? 2 : 1;
            g += double(e.intraCost) * w, o += double(e.interCost) * w, n += w;
        }
        if (n > 0) {
            g /= n, o /= n;
        } else {
            g = fc ? e0.intraCost / 2.0 : e0.intraCost;
            o = e0.intraCost >> 2;
        }
        const double N = MpxRcPicturesPerPeriod(cfg);
        const double target = std::trunc(gop.targetRate);
        const double oo = std::trunc(o + 1e-5);
        double rho = oo > 0 && target > 0
                         ? std::trunc(g + 1e-5) / oo * ((N * 2.0019 + 486.8) * mbs / target + 0.04 + 200.0 / (1000 + mbs)) + 1
                         : 30.0;
        rho = std::min(rho, 30.0);
        f = nAll > 0 ? ((nP + nB) * b / std::max(1.0, rho) + nI * b) / nAll : b;
    } else {
        double S[3] = {plan.lastTypeBits[0], plan.lastTypeBits[1], plan.lastTypeBits[2]};
        S[start ? 0 : Slot(e0)] = b;
        f = nAll > 0 ? (S[0] * nI + S[1] * nP + S[2] * nB) / nAll : b;
    }

    // 3. First phase.
    double l = c;
    bool raise1 = false;
    if ((start && cfg.useSizeModel == 1) || L0 < int64_t(1e-5 + std::max(0.0, f * pr - cfg.cpbBitRate))) {
        double o;
        if (cfg.useSizeModel == 1) {
            o = FindSafeStep(pending, bits, s, e0.cpbLevel, int64_t(cfg.cpbBitRate / pr), gop.pictureStep, s, plan);
        } else {
            const double u = L0 / pr + cfg.cpbBitRate / pr;
            if (intra && start) {
                o = m / std::max(1.0, std::min(u, b));
            } else {
                const int w = e0.hasAnalysis;
                const double KI = plan.lastTypeComplexity[0], KP = plan.lastTypeComplexity[1],
                             KB = plan.lastTypeComplexity[2];
                double F, G;
                const bool pb = !intra && !start;
                if (pb && KI > 0) {
                    F = KP / KI, G = KB / KI;
                    if (w == 1)
                        (Slot(e0) == 1 ? F : G) = m / KI;
                } else {
                    F = m > 0 ? KP / m : 0, G = m > 0 ? KB / m : 0;
                }
                const double den = nI + nP * F + nB * G;
                const double t = den > 0 ? u * nAll / den : u;
                double u2 = pb ? (Slot(e0) == 1 ? F * t : G * t) : t;
                if (w == 0 && KI > 0)
                    u2 = t * m / KI;
                o = m / std::max(1.0, std::min(u2, b));
            }
        }
        double t1 = std::max(cfg.minStepRatio, std::min(o, double(maxStep)));
        bool noRaise = false;
        if (bits < L0) {
            if (intra || start) {
                noRaise = true;
            } else {
                const double w2 = std::min(cfg.cpbBitRate / pr + double(L0 - bits), double(cfg.cpbSize));
                double I2 = e0.intraCost < L250 ? (fc ? b / 2 : b) : std::trunc(1e-5 + plan.intraRatio * e0.intraCost / s);
                if (I2 > cfg.cpbSize)
                    I2 = std::min(double(EstimateIntraBits(e0, s)), double(cfg.cpbSize));
                if (cfg.firstOfStream || e0.intraCost >= L250) {
                    const double mu = (plan.complexityI + s * I2) / 2 / s;
                    I2 = SameSide(I2, plan.expectedBits[0], mu) ? 0.2 * I2 + 0.8 * plan.expectedBits[0] : mu;
                }
                if (w2 - I2 > reserve) {
                    double p = t1;
                    if (CheckWindowLevel(pending, bits, c, e0.cpbLevel, int64_t(cfg.cpbBitRate / pr),
                                         gop.pictureStep, s, plan, p) == 0)
                        noRaise = true;
                    else
                        t1 = p;
                }
            }
        }
        if (!noRaise && t1 - c >= 1e-5) {
            l = t1;
            raise1 = true;
        }
    }

    // 4. Next-I guard.
    double m2 = c;
    bool raise2 = false;
    if (cfg.preloadLast > 0) {
        bool skip = false;
        if (e0.pictureId != guard.lastId)
            guard.estimatedBits = EstimatePictureBits(e0, c);
        if (!reset) {
            if (guard.raiseCount > 2 || (e0.pictureId == guard.lastId && guard.lastBits < bits)) {
                guard.raiseCount = 0;
                skip = true;
            } else {
                guard.lastId = e0.pictureId;
                guard.lastBits = bits;
            }
        }
        if (!skip && (e0.flags & MpxRcHistoryEntry::kFlagEnd)) {
            guard.raiseCount = 0;
            skip = true;
        }
        if (!skip) {
            const double beta = fc ? b / 2 : b;
            double r = reset ? 3.0 : plan.intraRatio;
            const double K0 = reset ? beta * c : plan.complexityI;
            const double v = !intra && start ? double(EstimateIntraBits(e0, c)) : b;
            if ((start || intra) && e0.intraCost > 0) {
                const double rv = v * c / e0.intraCost;
                if (e0.intraCost >= L250 || r > rv)
                    r = rv;
            }
            double G = (intra && start) || e0.intraCost < L250 ? beta : std::trunc(1e-5 + r * e0.intraCost / c);
            if (G > cfg.cpbSize)
                G = std::min(double(EstimateIntraBits(e0, c)), double(cfg.cpbSize));
            if (cfg.firstOfStream || e0.intraCost >= L250) {
                const double mu = (K0 + c * G) / 2 / c;
                G = SameSide(G, plan.expectedBits[0], mu) ? 0.2 * G + 0.8 * plan.expectedBits[0] : mu;
            }
            const double sigma = 0.2 * G + 0.8 * (intra ? G : plan.expectedIBits);

            double eP = plan.expectedBits[1], eB = plan.expectedBits[2];
            if (!start) {
                const int E2 = int(2.0 * mbs + 1e-5);
                const bool hold = cfg.rateAssign == 1 && (e0.holdFlags & 0x60);
                const int slot = Slot(e0);
                for (int k = 0; k < 2; ++k) {
                    double& e = k == 0 ? eP : eB;
                    if (slot == 1 + k) {
                        const double ref = e0.interCost < E2 ? plan.refComplexityPB[k] : c * b;
                        const double mu = (plan.complexityPB[k] + ref) / 2 / c;
                        e = Beyond(mu, b, e) || e0.interCost < E2 || plan.holdCountPB[k] > 0 ? 0.8 * e + 0.2 * b : mu;
                    } else if (!(hold || (k == 0 && cfg.rateAssign == 1 && cfg.rateAssignHold))) {
                        e = plan.complexityPB[k] / c;
                    }
                }
            }
            const double sizes[2] = {eP, eB}, counts[2] = {nP, nB};
            const MpxRcTime key = intra || start ? MpxRcEntryStart(e0)
                                                 : MpxRcTime{plan.keyStartSeconds, plan.keyStartTicks,
                                                             plan.keyStartTimeScale};
            const double X = LevelAtNextPicture(pending, bits, gop.levelTarget, gop.durationTicks, pr, key, sizes,
                                                counts);
            const double lambda = std::min<double>(cfg.cpbSize, std::max(0.0, cfg.cpbRefLevel - X));
            if (sigma > lambda) {
                ++guard.raiseCount;
                const double A = std::min(lambda, cfg.cpbBitRate / pr + (lambda - plan.levelReserve));
                m2 = std::max(cfg.minStepRatio, std::min(sigma * c / std::max(A, 1.0), double(maxStep)));
                if (m2 - c < 1e-5)
                    m2 += 1;
                guard.lastBits = int((c * b / m2 + b) / 2);
                raise2 = true;
            } else {
                guard.raiseCount = 0;
            }
        }
    }

    // 5. End-point limit.
    double e2 = c;
    bool raise3 = false;
    if (cfg.endLevel >= 1) {
        int64_t t = EndPointBitLimit(pending, gop, plan, bits, c);
        if (cfg.hrdKind == 2)
            t = std::max<int64_t>(0, t - cfg.avgBitRate);
        if (t > 0 && t < bits) {
            const double v = std::min(c * b / std::max<int64_t>(t, 1), double(maxStep));
            double w = std::max(cfg.minStepRatio, v);
            if (c >= w)
                w = c + 1;
            e2 = std::min(std::min(w, cfg.maxEndRaise * c), double(maxStep));
            raise3 = true;
        }
    }

    // 6. Combination.
    int result = 0;
    if (raise1 || raise2 || raise3) {
        result = 1;
        if (l < e2) {
            step = e2;
            raised = 1;
        } else if (l < gop.pictureStep) {
            if (!raise2 && !raise3)
                result = 0; // the first phase alone stays below the picture's step
        } else {
            step = l;
        }
        if (m2 > step) {
            step = m2;
            if (m2 > 4)
                raised = 1;
            result = 1;
        } else if (m2 < gop.pictureStep && l < gop.pictureStep) {
            result = raised == 1 ? 1 : 0;
        }
    }

    // 7. Static scene lowering.
    if (result & 1 || e0.cpbLevel < bits) {
        guard.active = 1;
        return result;
    }
    if (guard.active == 0 && start) {
        bool still = true;
        for (int i = 1; i < pending.count && still; ++i) {
            const MpxRcHistoryEntry& e = *pending.Held(i);
            const int w = std::max(Mbs(cfg, e), 1);
            still = e.interCost / w <= 50;
        }
        if (still && guard.estimatedBits > 0) {
            const double g = std::max(cfg.minStepRatio, std::min(c * b / guard.estimatedBits, double(maxStep)));
            if (c > g && c > cfg.minStepRatio && g < step) {
                step = g;
                result = 2 | (result & 1);
            }
        }
    }
    return result;
}

} // namespace tvcore
