#include "HrdPlan.h"

#include <algorithm>
#include <cstdint>

namespace tvcore {

namespace {

int32_t Down64(int32_t v) { return v == -1 ? -1 : v & ~63; }
int32_t A16(int64_t v) { return v == -1 ? -1 : int32_t(v) & ~15; }
int32_t Min(int64_t a, int64_t b) { return int32_t(std::min(a, b)); }

int32_t FillOf(int64_t rate, int64_t delay) { return rate > 0 && delay >= 0 ? int32_t(rate * delay / 90000) : -1; }
int32_t DelayOf(int64_t fill, int64_t rate) { return rate > 0 && fill >= 0 ? int32_t(fill * 90000 / rate) : -1; }

// Rounds a value that lies strictly between a rate and that rate + 64.
int32_t SnapRate(int32_t value, int32_t rate)
{
    if (rate >= 0 && value > rate && value < rate + 64)
        return value & ~63;
    return value;
}

int32_t SnapSize(int32_t value, int32_t size)
{
    if (size >= 0 && value > size && value < size + 16)
        return value & ~15;
    return value;
}

double IntervalSeconds(uint16_t interval, double p, double pf, double pg)
{
    const int unit = interval & 0xFF, count = interval >> 8;
    if (unit == 0 || count == 0)
        return 0;
    switch (unit) {
    case 1:
    case 3: return count * pf;
    case 2: return count * pg;
    case 4: return count * p;
    default: return 1.0;
    }
}

} // namespace

void HrdLevelLimits(int profileIdc, int levelIdc, bool nal, int32_t* maxBitRate, int32_t* maxCpbSize)
{
    struct Level {
        int idc;
        int32_t maxBr, maxCpb; // 1000 bits/s, 1000 bits
    };
    static const Level kLevels[] = {{10, 64, 175},        {9, 128, 350},         {11, 192, 500},
                                    {12, 384, 1000},      {13, 768, 2000},       {20, 2000, 2000},
                                    {21, 4000, 4000},     {22, 4000, 4000},      {30, 10000, 10000},
                                    {31, 14000, 14000},   {32, 20000, 20000},    {40, 20000, 25000},
                                    {41, 50000, 62500},   {42, 50000, 62500},    {50, 135000, 135000},
                                    {51, 240000, 240000}, {52, 240000, 240000},  {60, 240000, 240000},
                                    {61, 480000, 480000}, {62, 800000, 800000}};
    const Level* level = nullptr;
    for (const Level& l : kLevels)
        if (l.idc == levelIdc)
            level = &l;
    if (!level)
        for (const Level& l : kLevels)
            if (l.idc == 30)
                level = &l;
    int factor;
    switch (profileIdc) {
    case 66:
    case 77:
    case 88: factor = nal ? 1200 : 1000; break;
    case 100: factor = nal ? 1500 : 1250; break;
    case 110: factor = nal ? 3600 : 3000; break;
    case 122:
    case 244:
    case 44: factor = nal ? 4800 : 4000; break;
    default: factor = 1200; break;
    }
    *maxBitRate = int32_t(std::min<int64_t>(int64_t(level->maxBr) * factor, INT32_MAX));
    *maxCpbSize = int32_t(std::min<int64_t>(int64_t(level->maxCpb) * factor, INT32_MAX));
}

void DeriveHrdPlan(HrdPlan& plan, const HrdRequest& vclReq, const HrdRequest& nalReq, const HrdPlanInputs& in)
{
    HrdPlanBlock& v = plan.vcl;
    HrdPlanBlock& n = plan.nal;
    v = HrdPlanBlock{};
    n = HrdPlanBlock{};
    const int mode = in.mode;
    const bool cbr = in.cbr != 0;
    const bool mode2 = mode == 2;

    // 1. Periods in seconds.
    const double f = in.periodDenominator > 0 ? in.periodDenominator : 1;
    const int32_t e = in.fieldCoding ? in.periodNumerator / 2 : in.periodNumerator;
    const double p = e / f;
    const double pf = std::max(p, in.framePeriod.whole + in.framePeriod.numerator / f);
    const double pg = std::max(p, in.gopPeriod.whole + in.gopPeriod.numerator / f);

    // 2. Non-VCL allowance.
    int64_t E = 0;
    int32_t F = 640;
    auto add = [&](int bits, double period) {
        if (period > 0)
            E += int64_t(bits / period);
    };
    const double opt1 = IntervalSeconds(in.repeatInterval1, p, pf, pg);
    const double opt2 = IntervalSeconds(in.repeatInterval2, p, pf, pg);
    if (opt1 > 0) {
        add(432, opt1);
        F += 432;
    }
    if (opt2 > 0) {
        add(112, opt2);
        F += 112;
    }
    add(112, p);
    add(192, pf);
    add(192, p);
    add(112, pf);
    add(32, p);
    const int32_t I = p > 0 ? int32_t(F / p) : 0;
    plan.overheadRate = int32_t(E);

    // 3. HRD bit rates.
    int32_t G = vclReq.bitRate, H = nalReq.bitRate;
    if (G != -1 && H != -1) {
        G = Down64(G);
        if (mode2)
            H = Down64(H);
    } else if (G != -1) {
        if (mode2) {
            const int32_t g = Down64(G);
            if (cbr || int64_t(G) + I < nalReq.maxBitRate)
                H = Down64(Min(int64_t(G) + I, nalReq.maxBitRate));
            else
                H = g;
            G = g;
        } else {
            H = -1;
            G = Down64(G);
        }
    } else if (H != -1 && mode != 1) {
        int64_t g = int64_t(H) - I;
        if (cbr || vclReq.maxBitRate < H)
            g = std::min<int64_t>(g, vclReq.maxBitRate);
        G = Down64(int32_t(g));
        if (mode2)
            H = Down64(H);
    }
    v.hrdBitRate = G;
    n.hrdBitRate = H;

    // 4. Governing set.
    const bool vclGoverns = mode == 1 || cbr || int64_t(H) >= int64_t(G) + I || (G < H && int64_t(H) >= G + E);
    plan.governingSet = vclGoverns ? 1 : 2;

    // 5. Targets, 6. peaks.
    const int32_t T = in.targetRate, P = in.peakRate;
    if (cbr) {
        v.targetRate = G;
        n.targetRate = mode2 ? H : -1;
    } else if (T == -1) {
        v.targetRate = n.targetRate = -1;
    } else if (mode == 1) {
        v.targetRate = T;
        n.targetRate = -1;
    } else {
        v.targetRate = Min(G, std::max<int64_t>(64, int64_t(T) - E));
        n.targetRate = T;
    }
    v.targetRate = SnapRate(v.targetRate, G);
    if (mode2)
        n.targetRate = SnapRate(n.targetRate, H);
    if (mode == 1) {
        v.peakRate = P;
        n.peakRate = -1;
    } else {
        v.peakRate = Min(int64_t(P) - I, G);
        n.peakRate = P;
    }
    v.peakRate = SnapRate(v.peakRate, G);
    if (mode2)
        n.peakRate = SnapRate(n.peakRate, H);

    // 7. CPB and buffer sizes.
    const int32_t Vc = vclReq.cpbSize, Nc = nalReq.cpbSize, Vm = vclReq.maxCpbSize, Nm = nalReq.maxCpbSize;
    const int32_t B = in.bufferRequest;
    const bool vGiven = Vc != -1, nGiven = Nc != -1, bGiven = B != -1;
    if (mode == 1) {
        v.hrdCpbSize = vGiven ? A16(Vc) : bGiven ? A16(B) : A16(Vm);
        n.hrdCpbSize = -1;
        v.bufferSize = bGiven ? B : v.hrdCpbSize;
        n.bufferSize = -1;
    } else if (vclGoverns) {
        if (bGiven) {
            v.hrdCpbSize = vGiven ? A16(Vc) : A16(Min(Vm, int64_t(B) - F));
            n.hrdCpbSize = nGiven ? A16(Nc) : A16(B);
            v.bufferSize = vGiven ? Min(int64_t(B) - F, v.hrdCpbSize) : v.hrdCpbSize;
            n.bufferSize = B;
        } else {
            const int32_t N = nGiven ? Nc : Nm;
            v.hrdCpbSize = vGiven ? A16(Vc) : A16(Min(Vm, int64_t(N) - F));
            n.hrdCpbSize = nGiven ? A16(Nc) : vGiven ? A16(Min(int64_t(v.hrdCpbSize) + F, Nm)) : A16(Nm);
            v.bufferSize = Min(int64_t(n.hrdCpbSize) - F, v.hrdCpbSize);
            n.bufferSize = n.hrdCpbSize;
        }
    } else if (bGiven) {
        v.hrdCpbSize = vGiven ? A16(Vc) : A16(Min(Vm, B));
        n.hrdCpbSize = nGiven ? A16(Nc) : A16(B);
        v.bufferSize = vGiven ? Min(B, Vc) : -1;
        n.bufferSize = v.bufferSize;
    } else if (vGiven) {
        v.hrdCpbSize = A16(Vc);
        n.hrdCpbSize = nGiven ? A16(Nc) : v.hrdCpbSize;
        v.bufferSize = Min(v.hrdCpbSize, n.hrdCpbSize);
        n.bufferSize = v.bufferSize;
    } else {
        v.hrdCpbSize = nGiven ? A16(Min(Vm, Nc)) : Vm;
        n.hrdCpbSize = nGiven ? A16(Nc) : Nm;
        v.bufferSize = v.hrdCpbSize;
        n.bufferSize = v.bufferSize;
    }
    v.bufferSize = SnapSize(v.bufferSize, v.hrdCpbSize);
    if (mode2)
        n.bufferSize = SnapSize(n.bufferSize, n.hrdCpbSize);
    if (in.oneSecondLimit) {
        for (HrdPlanBlock* s : {&v, &n}) {
            if (s->hrdBitRate >= 0) {
                if (s->hrdCpbSize > s->hrdBitRate)
                    s->hrdCpbSize = s->hrdBitRate;
                if (s->bufferSize > s->hrdBitRate)
                    s->bufferSize = s->hrdBitRate;
            }
        }
    }
    v.bufferGrowth = n.bufferGrowth = 0;

    // 8. Initial fills and delays.
    const int32_t vd = vclReq.initialDelay, nd = nalReq.initialDelay;
    const bool vdGiven = vd != -1, ndGiven = nd != -1;
    if (mode == 1) {
        if (vdGiven) {
            v.initialFill = FillOf(G, vd);
            v.initialDelay = vd;
        } else {
            v.initialFill = cbr ? int32_t(uint32_t(60u * uint32_t(v.bufferSize)) / 100u) : v.bufferSize;
            v.initialDelay = DelayOf(v.initialFill, G);
        }
        n.initialFill = n.initialDelay = -1;
        if (cbr && ndGiven) {
            n.initialDelay = nd;
            n.initialFill = FillOf(H, nd);
        }
    } else if (cbr) {
        if (vdGiven)
            v.initialFill = FillOf(G, vd);
        if (ndGiven)
            n.initialFill = FillOf(H, nd);
        if (vdGiven) {
            if (!ndGiven && mode2)
                n.initialFill = Min(int64_t(v.initialFill) + F, n.bufferSize);
        } else if (ndGiven) {
            v.initialFill = Min(int64_t(n.initialFill) - F, v.bufferSize);
        } else {
            v.initialFill = Min(int64_t(60) * v.bufferSize / 100, int64_t(n.bufferSize) - F);
            if (mode2)
                n.initialFill = v.initialFill + F;
        }
        v.initialDelay = vdGiven ? vd : DelayOf(v.initialFill, G);
        n.initialDelay = ndGiven ? nd : DelayOf(n.initialFill, H);
    } else {
        if (vdGiven)
            v.initialFill = FillOf(G, vd);
        if (ndGiven)
            n.initialFill = FillOf(H, nd);
        if (vdGiven) {
            if (!ndGiven)
                n.initialFill = vclGoverns ? n.bufferSize : v.initialFill;
        } else if (ndGiven) {
            v.initialFill = Min(vclGoverns ? int64_t(n.initialFill) - F : n.initialFill, v.bufferSize);
        } else if (vclGoverns) {
            v.initialFill = Min(int64_t(n.bufferSize) - F, v.bufferSize);
            n.initialFill = n.bufferSize;
        } else {
            v.initialFill = n.initialFill = v.bufferSize;
        }
        v.initialDelay = vdGiven ? vd : DelayOf(v.initialFill, G);
        n.initialDelay = ndGiven ? nd : DelayOf(n.initialFill, H);
    }
    v.maxFill = vclReq.maxDelay != -1 ? FillOf(G, vclReq.maxDelay) : -1;
    n.maxFill = nalReq.maxDelay != -1 ? FillOf(H, nalReq.maxDelay) : -1;
    if (vclGoverns && nalReq.maxDelay != -1) {
        const int32_t m = Min(int64_t(n.maxFill) - F, v.bufferSize);
        v.maxFill = vclReq.maxDelay != -1 ? std::max(v.maxFill, m) : m;
    } else if (!vclGoverns && nalReq.maxDelay == -1) {
        n.maxFill = v.maxFill;
    }
    if (mode == 1)
        n.maxFill = -1;

    // 9. One-second limit.
    if (in.oneSecondLimit) {
        for (HrdPlanBlock* s : {&v, &n}) {
            if (s->initialDelay > 90000) {
                s->initialDelay = 90000;
                s->initialFill = FillOf(s->hrdBitRate, 90000);
            }
            if (s->hrdBitRate >= 0 && s->maxFill > s->hrdBitRate)
                s->maxFill = s->hrdBitRate;
        }
    }

    // 10. The VCL target stays within its peak.
    if (v.peakRate >= 0 && v.targetRate > v.peakRate)
        v.targetRate = v.peakRate;

    // 11. Buffer growth of the governing set.
    HrdPlanBlock& g = vclGoverns ? v : n;
    const bool delayRequested = (vclGoverns ? vd : nd) != -1;
    if (g.bufferSize < g.initialFill || g.bufferSize < g.maxFill) {
        const int32_t need = std::max(g.initialFill, g.maxFill);
        if (need < g.hrdCpbSize && (vclGoverns || !bGiven)) {
            const int32_t growth = need - g.bufferSize;
            if (!delayRequested) {
                g.initialFill += growth;
                g.bufferGrowth = growth;
                g.bufferSize = need;
                g.initialDelay = DelayOf(g.initialFill, g.peakRate);
            } else if (growth < g.initialFill) {
                g.bufferGrowth = growth;
                g.bufferSize = need;
            }
        }
    }

    // 12.
    if (cbr && mode2)
        plan.overheadRate = H - G;
    plan.done = 1;
}

} // namespace tvcore
