// The rate the step decision aims at: headroom, level target, deviations,
// corrections and the limits of the target rate.
#include "MpxRcTargets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MpxRcController.h"
#include "MpxRcForecast.h"

namespace tvcore {

namespace {

bool IsKey(const MpxRcHistoryEntry& e)
{
    return (e.pictureType & 3) == 0 || e.isIdr > 0 || (e.flags & MpxRcHistoryEntry::kFlagReset);
}

int64_t Clamp32(double v)
{
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

} // namespace

MpxRcTime MpxRcNormalize(MpxRcTime t)
{
    if (t.scale <= 0)
        t.scale = 1;
    t.seconds += t.ticks / t.scale;
    t.ticks %= t.scale;
    if (t.ticks < 0) {
        t.ticks += t.scale;
        --t.seconds;
    }
    return t;
}

MpxRcTime MpxRcDiff(MpxRcTime a, MpxRcTime b)
{
    return MpxRcNormalize({a.seconds - b.seconds, a.ticks - b.ticks, a.scale});
}

MpxRcTime MpxRcEntryStart(const MpxRcHistoryEntry& e) { return {e.startSeconds, e.startTicks, e.startTimeScale}; }

double MpxRcEntryDuration(const MpxRcHistoryEntry& e)
{
    return MpxRcTime{e.durSeconds, e.durTicks, e.durTimeScale}.InSeconds();
}

int MpxRcFieldDuration(int pictureStructure, int timeUnit)
{
    return pictureStructure == 1 || pictureStructure == 3 ? timeUnit / 2 : timeUnit;
}

double MpxRcPeriodSeconds(const MpxPictureInfo& cfg)
{
    double p = double(std::max(cfg.periodSeconds, 0));
    if (cfg.periodTicks > 0 && cfg.periodTimeScale > 0)
        p += double(cfg.periodTicks) / cfg.periodTimeScale;
    if (cfg.timeScale > 0 && cfg.timeUnit > 0)
        p = std::max(p, double(cfg.timeUnit) / cfg.timeScale);
    return p;
}

double MpxRcController::AveragePictureRate(MpxRcHistory& pending, MpxRcIntRing& durationRing) const
{
    const MpxRcHistoryEntry* e = pending.Held(0);
    if (!e)
        return MpxRcPictureRate(cfg);
    int64_t d = int64_t(e->durSeconds) * e->durTimeScale + e->durTicks;
    if (e->pulldown == 3 || e->pulldown == 4)
        d = (d * 5) >> 2;
    else if (e->pulldown == 5 || e->pulldown == 6)
        d = d * 5 / 6;
    if (cfg.fieldCounting == 1 && !(e->structure & 1)) {
        durationRing.Push(int(d / 2));
        durationRing.Push(int(d / 2));
    } else {
        durationRing.Push(int(d));
    }
    if (e->flags & MpxRcHistoryEntry::kFlagReset)
        return MpxRcPictureRate(cfg);
    double mean = 0;
    durationRing.Mean(&mean);
    return mean > 0 ? cfg.timeScale / mean : MpxRcPictureRate(cfg);
}

MpxRcController::Headroom MpxRcController::RateHeadroom(const MpxRcHistoryEntry& e0, uint64_t counted,
                                                        MpxRcTime periodStart, int64_t extra) const
{
    Headroom r;
    if (!(e0.flags & MpxRcHistoryEntry::kFlagReset) && cfg.cbrMode != 1 && cfg.hrdKind != 1) {
        MpxRcTime end = MpxRcEntryStart(e0);
        end.seconds += e0.durSeconds;
        end.ticks += e0.durTicks;
        end = MpxRcNormalize(end);
        const double elapsed = MpxRcDiff(end, periodStart).InSeconds();
        const double w = cfg.avgWindowSeconds;
        const double denom = elapsed + w;
        r.used = denom > 0 ? int64_t((double(counted) + double(extra) + double(cfg.avgBitRate) * w) / denom) : cfg.avgBitRate;
        r.headroom = std::max<int64_t>(1, int64_t(std::min(cfg.maxBitRate, cfg.peakBitRate)) - r.used);
    } else if (cfg.hrdKind == 1) {
        r.headroom = cfg.maxBitRate;
        r.used = 0;
    } else {
        r.used = cfg.avgBitRate;
        r.headroom = int64_t(cfg.maxBitRate) - cfg.avgBitRate;
    }
    return r;
}

double MpxRcController::TimeToNextKey(MpxRcHistory& pending, double pictureRate, MpxRcTime key) const
{
    const MpxRcHistoryEntry* e0 = pending.Held(0);
    MpxRcTime deadline = key;
    const double p = MpxRcPeriodSeconds(cfg);
    const double whole = std::floor(p);
    deadline.seconds += int64_t(whole);
    deadline.ticks += int64_t((p - whole) * deadline.scale);
    deadline = MpxRcNormalize(deadline);
    bool found = false;
    for (int i = 1; i < pending.count; ++i) {
        const MpxRcHistoryEntry* e = pending.Held(i);
        if (IsKey(*e)) {
            deadline = MpxRcEntryStart(*e);
            found = true;
            break;
        }
    }
    if (!found && pending.count > 0) {
        const MpxRcTime last = MpxRcEntryStart(*pending.Held(pending.count - 1));
        if (last.InSeconds() > deadline.InSeconds())
            deadline = last;
    }
    const double start = e0 ? MpxRcEntryStart(*e0).InSeconds() : 0.0;
    const double minimum = pictureRate > 0 ? 1.0 / pictureRate : 0.0;
    return std::max(deadline.InSeconds() - start, minimum);
}

double MpxRcLevelDrift(int64_t cpbRefLevel, int64_t cpbLevel, const double sizes[2], const double counts[2],
                       double pictureRate, double seconds, int64_t cpbBitRate)
{
    const double n = counts[0] + counts[1];
    const double h = n > 1e-5 ? (sizes[0] * counts[0] + sizes[1] * counts[1]) / n * pictureRate : 0.0;
    return double(cpbRefLevel - cpbLevel) + (std::trunc(h) - double(cpbBitRate)) * seconds;
}

MpxRcController::LevelPlan MpxRcController::LevelTarget(MpxRcHistory& pending, int64_t previous, int durationTicks,
                                                        double pictureRate, MpxRcTime key, const double sizes[2],
                                                        const double counts[2]) const
{
    LevelPlan r;
    const MpxRcHistoryEntry* e0 = pending.Held(0);
    if (!e0)
        return r;
    const int64_t level = e0->cpbLevel, ref = cfg.cpbRefLevel;
    const int ts = cfg.timeScale > 0 ? cfg.timeScale : 1;
    MpxRcTime since = MpxRcEntryStart(*e0);
    since.seconds -= key.seconds + durationTicks / ts;
    since.ticks -= key.ticks + durationTicks % ts;
    since = MpxRcNormalize(since);
    const bool firstAfterKey = since.seconds == 0 && since.ticks == 0;
    if (IsKey(*e0) && !firstAfterKey) {
        r.target = ref - level;
    } else {
        const double t = TimeToNextKey(pending, pictureRate, key);
        const double w = MpxRcLevelDrift(ref, level, sizes, counts, pictureRate, t, cfg.cpbBitRate);
        const double v = double(durationTicks) / std::max(e0->startTimeScale, 1);
        r.target = int64_t(double(previous) + (w - double(previous)) * v / (t + v));
    }
    r.cap = LevelCap(r.target);
    return r;
}

int64_t MpxRcController::LevelCap(int64_t target) const
{
    return std::min<int64_t>(cfg.cpbSize, MpxRcPositive(cfg.cpbRefLevel, target));
}

int64_t MpxRcRoom(int64_t cpbLevel, double pictureRate, int64_t cpbBitRate, int64_t level, int64_t* room,
                  double expectedIBits, int64_t cpbSize)
{
    *room = std::max<int64_t>(0, std::min(level, cpbSize) - int64_t(expectedIBits + 1e-5));
    const double perPicture = pictureRate > 0 ? double(cpbBitRate) / pictureRate : 0.0;
    if (int64_t(perPicture) < cpbSize)
        return std::min(std::max<int64_t>(1, int64_t(1e-5 + double(cpbLevel) - perPicture)), *room);
    return *room;
}

double MpxRcDeviationCurve(double g, int64_t deficit, int64_t room, int64_t lowMark)
{
    if (room < lowMark)
        return -100.0;
    const double d = double(deficit), r = double(room - lowMark);
    const double den = d + r * g;
    if (!(den > 0.0))
        return -100.0; // no deficit and no room beyond the mark: the curve's start
    return -(((g * d + r) / den - 1.0 / g) * 100.0 / (g - 1.0 / g));
}

MpxRcDeviation MpxRcDeviations(const MpxPictureInfo& cfg, int64_t levelCap, int64_t room)
{
    MpxRcDeviation r;
    if (!cfg.useLevelDeviation)
        return r;
    const int64_t ref = cfg.cpbRefLevel, deficit = ref - levelCap;
    const double outside = cfg.cbrMode == 1 ? 0.0 : 2.0;
    r.first = levelCap < ref ? MpxRcDeviationCurve(5, deficit, room, cfg.cpbLowMark) : outside;
    if (cfg.deviationCurve == -1)
        r.second = r.first;
    else
        r.second = levelCap < ref ? MpxRcDeviationCurve(cfg.deviationCurve == 2 ? 1000 : 5, deficit, room, cfg.cpbLowMark)
                                  : outside;
    return r;
}

int64_t MpxRcAverageRate(double window, int64_t headroom, uint64_t totalBits, MpxRcTime periodStart, MpxRcTime start)
{
    const MpxRcTime e = MpxRcDiff(start, periodStart);
    const double den = window + e.InSeconds();
    return den > 0 ? int64_t((double(totalBits) + double(headroom) * window) / den) : headroom;
}

int64_t MpxRcRateCorrection(double window, double minPeriod, double period, int64_t headroom, uint64_t totalBits,
                            MpxRcTime periodStart, MpxRcTime start)
{
    const double p = std::max(minPeriod, period);
    if (!(p > 0.0))
        return 0;
    const MpxRcTime e = MpxRcDiff(start, periodStart);
    const int64_t a = MpxRcAverageRate(window, headroom, totalBits, periodStart, start);
    return int64_t(1e-5 + (e.InSeconds() + p) * double(headroom - a) / p);
}

int64_t MpxRcController::LevelCorrection(const MpxRcHistoryEntry& e0, int64_t headroom, int64_t used,
                                         double deviation, int64_t level, uint64_t totalBits, MpxRcTime periodStart,
                                         int64_t extra) const
{
    (void)extra;
    int64_t c = 0;
    if (cfg.useLevelCorrection) {
        const int64_t ref = cfg.cpbRefLevel;
        if (cfg.cbrMode == 1) {
            if (ref < level) {
                const double e = std::trunc(std::min(double(headroom), double(cfg.cpbSize - ref) / 5.0));
                // At or below 1000 the logarithm has no argument: no correction.
                if (std::abs(e / 1000.0) > 1.0) {
                    const double k = std::log(std::abs(e / 1000.0) - 1.0);
                    const double z = k / (2.5 * e) * (2.5 * e - double(level - ref));
                    c = Clamp32(1e-5 - 1000.0 + e / (1.0 + std::exp(z)));
                }
            }
        } else {
            c = MpxRcRateCorrection(cfg.avgWindowSeconds, cfg.minPeriodSeconds, MpxRcPeriodSeconds(cfg), headroom,
                                    totalBits, periodStart, MpxRcEntryStart(e0));
        }
    }
    return LimitTargetRate(c, e0, headroom, used, deviation, level);
}

int64_t MpxRcController::DeviationCut(int64_t rate, double deviation) const
{
    if (!(deviation < 0) || cfg.cpbSize <= 0)
        return rate;
    const int n = MpxRcPicturesPerPeriod(cfg);
    const double p = MpxRcPeriodSeconds(cfg);
    double r = std::trunc(100.0 / ((n - 1) * 0.25 + 1.0) * double(cfg.cpbBitRate) * p / cfg.cpbSize + 1e-5);
    r = std::clamp(r, 0.0, 100.0);
    const double kept = double(cfg.cpbBitRate) - std::trunc(double(cfg.cpbBitRate) * r / 100.0 + 1e-5);
    const int64_t x = int64_t(deviation * (kept / 100.0) + 1e-5);
    if (cfg.cpbBitRate + x < rate)
        rate = cfg.cpbBitRate + x;
    return Clamp32(double(rate));
}

int64_t MpxRcController::EndPointCut(int64_t rate, const MpxRcHistoryEntry& e0, int64_t level) const
{
    const int64_t E = cfg.endLevel;
    if (E <= 0 || cfg.endTicks < 0 || cfg.endSeconds < 0)
        return rate;
    const MpxRcTime end = MpxRcNormalize({cfg.endSeconds, cfg.endTicks, cfg.endTimeScale});
    double t = end.InSeconds() - MpxRcEntryStart(e0).InSeconds();
    if (t <= 0)
        t = MpxRcEntryDuration(e0);
    if (t > 20)
        return rate;
    const int64_t size = cfg.cpbSize;
    const int64_t lvl = size < level && E >= size ? size : level;
    const int64_t cap = std::min(E + int64_t(0.1 * E) + 100, size + int64_t(0.05 * size) + 100);
    const int64_t missing = t <= 10 ? cap - lvl : std::max<int64_t>(0, int64_t((20 - t) * cap / 10) - lvl);
    const double g = cfg.endGain > 1 ? cfg.endGain : 5.0;
    if (missing > 0)
        rate = std::min(rate, int64_t(cfg.cpbBitRate) -
                                  int64_t(double(missing) * (cfg.rateAssign == 1 ? g - 1.5 : g) / (t + 0.5)));
    return rate;
}

int64_t MpxRcController::LimitTargetRate(int64_t correction, const MpxRcHistoryEntry& e0, int64_t headroom,
                                         int64_t used, double deviation, int64_t level) const
{
    int64_t m = Clamp32(double(correction) + double(headroom));
    const int64_t g = cfg.timeUnit > 0 ? int64_t(2.0 * cfg.mbCount * cfg.timeScale / cfg.timeUnit) : 0;
    if (cfg.cbrMode != 1)
        m = std::max<int64_t>(std::min<int64_t>(cfg.cpbBitRate, m), g);
    m = DeviationCut(m, deviation);
    m = EndPointCut(m, e0, level);
    m = std::max(g, m);
    if (cfg.cbrMode == 1)
        return m;
    const int64_t limit = cfg.hrdKind == 2 ? int64_t(cfg.peakBitRate) - used : int64_t(cfg.peakBitRate);
    return std::max(g, std::min(m, limit));
}

} // namespace tvcore
