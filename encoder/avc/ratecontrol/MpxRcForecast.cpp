#include "MpxRcForecast.h"

#include <algorithm>
#include <cmath>

#include "MpxRcController.h"
#include "MpxRcTargets.h"

namespace tvcore {

namespace {

bool IsFrame(const MpxRcHistoryEntry& e) { return !(e.structure & 1); }

} // namespace

double MpxRcPictureRate(const MpxPictureInfo& cfg)
{
    if (cfg.timeScale <= 0 || cfg.timeUnit <= 0)
        return 0.0;
    const int f = (cfg.pictureStructure & ~2) == 1 ? cfg.timeUnit / 2 : cfg.timeUnit;
    double r = double(cfg.timeScale) / std::max(f, 1);
    if (cfg.halfRate)
        r /= 2.0;
    return r;
}

int MpxRcPicturesPerPeriod(const MpxPictureInfo& cfg)
{
    return int(0.5 + MpxRcPeriodSeconds(cfg) * MpxRcPictureRate(cfg));
}

void MpxRcForecastStep(int periodPictures, int fieldCounting, const MpxRcHistoryEntry& e, MpxRcForecastState& s)
{
    const double t = double(std::max(periodPictures, 1));
    const double E = 0.3 / t;
    const double fx = (1.0 - 1.7) - 2.0 * E;
    const double fy = (1.0 - 1.4) - E;
    const double g = (e.pictureType & 3) == 0 ? t * 2.0 * E : 0.0;
    const int times = fieldCounting == 1 && IsFrame(e) ? 2 : 1;
    for (int i = 0; i < times; ++i) {
        const double nx = 1.7 * s.x + fx * s.xPrev + g;
        const double ny = std::max(0.0, 1.4 * s.y + fy * s.yPrev + E * nx);
        s.xPrev = s.x, s.yPrev = s.y;
        s.x = nx, s.y = ny;
    }
}

void MpxRcSeedForecast(int periodPictures, int fieldCounting, MpxRcHistory& pending, MpxRcForecastState& s,
                       int& lastId)
{
    const double d = double(std::max(periodPictures, 1));
    struct Row {
        double a, ea, b, eb, c, ec, e, ee;
    };
    static constexpr Row kShort{1.867, 1.6358, 2.9921, 1.7237, 1.0466, 1.03, 1.0681, 1.0308};
    static constexpr Row kMid{0.2062, 0.9217, 0.2516, 0.9593, 0.9586, 1.0071, 0.9841, 1.0119};
    static constexpr Row kLong{0.2954, 0.9923, 0.3032, 0.9958, 0.9277, 1.0006, 0.9316, 1.0012};
    const Row& r = periodPictures < 30 ? kShort : periodPictures < 180 ? kMid : kLong;
    s.x = r.a * d / std::pow(d, r.ea);
    s.xPrev = r.b * d / std::pow(d, r.eb);
    s.y = r.c * d / std::pow(d, r.ec);
    s.yPrev = r.e * d / std::pow(d, r.ee);
    const int end = std::min(pending.count - 1, periodPictures);
    for (int i = 0; i < end; ++i) {
        const MpxRcHistoryEntry* e = pending.Held(i);
        MpxRcForecastStep(periodPictures, fieldCounting, *e, s);
        lastId = e->pictureId;
    }
}

double MpxRcSplitNonIntra(int periodPictures, int anchorDistance, double y, double counts[2])
{
    const double m = double(std::max(anchorDistance, 1));
    counts[0] = std::max(0.0, (periodPictures - y) / m);
    counts[1] = counts[0] * (m - 1.0);
    return double(anchorDistance);
}

void MpxRcCountLookAheadTypes(MpxRcHistory& pending, const MpxRcIntRing& typeRing, int fieldCounting, int units,
                              int ringWindow, int out[2])
{
    out[0] = out[1] = 0;
    int covered = 0;
    for (int i = 1; i < pending.count && covered < units; ++i) {
        const MpxRcHistoryEntry* e = pending.Held(i);
        const int n = fieldCounting == 1 && IsFrame(*e) ? 2 : 1;
        covered += n;
        if ((e->pictureType & 3) == 0)
            continue;
        out[e->scaleIndex == 0 ? 0 : 1] += n;
    }
    if (ringWindow > 0 && typeRing.capacity > 0) {
        int p = 0, b = 0;
        const int n = std::min(ringWindow, typeRing.capacity);
        typeRing.CountEqual(1, n, &p);
        typeRing.CountEqual(2, n, &b);
        out[0] += p;
        out[1] += b;
    }
}

void MpxRcController::ForecastComposition(MpxRcHistory& pending, double counts[2], double& iCount, double& x,
                                          double& yPrev, double& xPrev, int& lastId, int& endSeen,
                                          MpxRcIntRing& typeRing) const
{
    const int L = MpxRcPicturesPerPeriod(cfg);
    if (L <= 2) {
        counts[0] = L == 2 ? 1 : 0;
        counts[1] = 0;
        iCount = 1;
        x = yPrev = xPrev = 1;
        return;
    }
    const MpxRcHistoryEntry* e0 = pending.Held(0);
    if (!e0)
        return; // nothing coded: the forecast stands
    const int type0 = MpxRcTypeIndex(e0->pictureType & 3);
    typeRing.Push(type0);
    if (cfg.fieldCounting == 1 && IsFrame(*e0))
        typeRing.Push(type0);

    const int count = pending.count;
    int i = -1;
    for (int j = count - 1; j >= 0; --j)
        if (pending.Held(j)->pictureId == lastId) {
            i = j;
            break;
        }
    MpxRcForecastState s{x, xPrev, iCount, yPrev};
    const int last = std::min(count - 1, L);
    int visited = i;
    for (int j = i + 1; j <= last; ++j) {
        MpxRcForecastStep(L, cfg.fieldCounting, *pending.Held(j), s);
        visited = j;
    }
    x = s.x, xPrev = s.xPrev, iCount = s.y, yPrev = s.yPrev;

    if (endSeen == 1) {
        iCount = std::max(1.0, iCount);
    } else if (visited >= 0) {
        const MpxRcHistoryEntry* v = pending.Held(visited);
        lastId = v->pictureId;
        if (v->flags & MpxRcHistoryEntry::kFlagEnd)
            endSeen = 1;
    }

    const int u = std::min(count - 1, L - 1);
    int n[2];
    MpxRcCountLookAheadTypes(pending, typeRing, cfg.fieldCounting, u, L - u, n);
    const int M = cfg.anchorDistance;
    double nP = n[0], nB = n[1];
    if (typeRing.count < L - u) {
        if (nP == 0 || (nB < M && M > 1)) {
            nP = 1;
            nB = M - 1;
        }
        if (nP + nB >= 1) {
            const double share = (L - iCount) / (nP + nB);
            counts[0] = nP * share;
            counts[1] = nB * share;
        } else {
            counts[0] = counts[1] = 0;
        }
    } else {
        const double a = M == 1 ? 0.5 : 0.8, b = M == 1 ? 0.0 : 0.9;
        counts[0] = a * counts[0] + (1.0 - a) * nP;
        counts[1] = b * counts[1] + (1.0 - b) * nB;
    }
}

} // namespace tvcore
