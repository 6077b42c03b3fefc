#include "AvcHrdPair.h"

#include <algorithm>

namespace tvcore {

namespace {

using i128 = __int128;

// Elapsed units of t1's scale from t0 to t1.
int64_t Elapsed(const AvcHrdTime& t1, const AvcHrdTime& t0)
{
    const int64_t scale = t1.scale > 0 ? t1.scale : 1;
    int64_t ticks = int64_t(t1.ticks) - t0.ticks, seconds = int64_t(t1.seconds) - t0.seconds;
    if (ticks < 0) {
        ticks += scale;
        seconds -= 1;
    } else if (ticks >= scale) {
        seconds += ticks / scale;
        ticks %= scale;
    }
    return seconds * scale + ticks;
}

AvcHrdAmount FromBits90k(int64_t product, int32_t den)
{
    AvcHrdAmount a;
    a.whole = int32_t(product / 90000);
    a.part = int32_t(product % 90000);
    a.denominator = den > 0 ? den : 1;
    return a;
}

// Adds bits / denominator with carry into the whole part.
void AddFraction(AvcHrdAmount& a, int64_t bits)
{
    const int64_t den = a.denominator > 0 ? a.denominator : 1;
    a.whole += int32_t(bits / den);
    a.numerator += int32_t(bits % den);
    if (a.numerator >= den) {
        a.numerator -= int32_t(den);
        a.whole += 1;
    }
}

} // namespace

int AvcHrdCompare(const AvcHrdAmount& a, const AvcHrdAmount& b)
{
    const int64_t dw = int64_t(a.whole) - b.whole;
    if (dw > 1)
        return 1;
    if (dw < -1)
        return -1;
    const i128 den = a.denominator > 0 ? a.denominator : 1;
    const i128 v = (i128(dw) * 90000 + (int64_t(a.part) - b.part)) * den + i128(int64_t(a.numerator) - b.numerator) * 90000;
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

void AvcHrdModel::Clear()
{
    *this = AvcHrdModel{};
    lastArrival = reference = AvcHrdTime{0, -1, 1};
    level = capacity = floor = AvcHrdAmount{0, 0, 0, 1};
}

void AvcHrdModel::Configure(int32_t s, int32_t r, int32_t ts, int32_t cbr)
{
    size = s, rate = r, timeScale = ts > 0 ? ts : 1, constantRate = cbr;
    maxDelay = r > 0 ? int32_t(int64_t(s) * 90000 / r) : 0;
    capacity = FromBits90k(int64_t(r) * maxDelay, timeScale);
    floor = FromBits90k(r, timeScale);
    level = capacity;
    reference = AvcHrdTime{0, 0, timeScale};
    fresh = 0;
}

void AvcHrdModel::SetInitialDelay(int32_t d)
{
    level = FromBits90k(int64_t(rate) * d, timeScale);
    initialLevel = level.whole;
}

void AvcHrdModel::SetRate(int32_t r)
{
    rate = r;
    floor = FromBits90k(r, timeScale);
}

void AvcHrdModel::Resize(int32_t s, int32_t keep)
{
    const int32_t oldWhole = capacity.whole;
    size = s;
    maxDelay = rate > 0 ? int32_t(int64_t(s) * 90000 / rate) : 0;
    capacity = FromBits90k(int64_t(rate) * maxDelay, timeScale);
    level.whole += capacity.whole - oldWhole;
    if (!keep && AvcHrdCompare(level, floor) <= 0)
        level = floor;
}

void AvcHrdModel::AddArrivals(AvcHrdAmount& a, const AvcHrdTime& t) const
{
    AddFraction(a, Elapsed(t, lastArrival) * int64_t(rate));
}

int AvcHrdModel::Arrive(const AvcHrdTime& t)
{
    AddArrivals(level, t);
    lastArrival = t;
    if (AvcHrdCompare(level, capacity) > 0) {
        level = capacity;
        return constantRate ? 1 : 0;
    }
    return 0;
}

int AvcHrdModel::Remove(int32_t bits, int32_t keep)
{
    level.whole -= bits;
    if (AvcHrdCompare(level, floor) < 0) {
        if (!keep)
            level = floor;
        return 1;
    }
    return 0;
}

bool AvcHrdModel::WouldUnderflow(int32_t bits) const
{
    AvcHrdAmount a = level;
    a.whole -= bits;
    return AvcHrdCompare(a, floor) < 0;
}

int32_t AvcHrdModel::LevelAt(const AvcHrdTime& t, int32_t bits, int32_t cap) const
{
    AvcHrdAmount a = level;
    AddArrivals(a, t);
    a.whole -= bits;
    if (cap && AvcHrdCompare(capacity, a) <= 0)
        return capacity.whole;
    return a.whole;
}

void AvcHrdModel::ComputeDelay()
{
    const i128 den = level.denominator > 0 ? level.denominator : 1;
    const i128 n = (i128(level.whole) * 90000 + level.part) * den + i128(level.numerator) * 90000;
    const i128 d = den * (rate > 0 ? rate : 1);
    i128 q = n / d;
    if (n % d != 0 && n < 0)
        q -= 1; // floor, also for a level below zero
    delay = int32_t(q);
    headroom = maxDelay - delay;
    fresh = 1;
}

int32_t AvcHrdModel::ElapsedUnits(const AvcHrdTime& t, int32_t givenCount, int32_t unit)
{
    int64_t count;
    if (fresh) {
        count = givenCount != -1 ? givenCount : Elapsed(t, reference);
        reference = t;
        fresh = 0;
    } else {
        count = Elapsed(t, reference);
    }
    elapsedUnits = unit != 0 ? int32_t(count / unit) : 0;
    return elapsedUnits;
}

void AvcHrdPair::Clear()
{
    for (AvcHrdModel& m : models)
        m.Clear();
    mode = 0;
    phase = 1;
}

void AvcHrdPair::Configure(int32_t ts, int32_t cbr, int32_t m, int32_t rateLeadA, int32_t rateCompanionA,
                           int32_t sizeLeadA, int32_t sizeCompanionA, int32_t delayLeadA, int32_t rateLeadB,
                           int32_t rateCompanionB, int32_t sizeLeadB, int32_t sizeCompanionB, int32_t delayLeadB)
{
    auto pair = [&](AvcHrdModel& lead, AvcHrdModel& companion, int32_t rl, int32_t rc, int32_t sl, int32_t sc,
                    int32_t d) {
        lead.Configure(sl, rl, ts, cbr);
        lead.SetInitialDelay(d);
        companion.Configure(sc, rc, ts, cbr);
        if (AvcHrdCompare(companion.level, lead.level) > 0)
            companion.level = lead.level;
    };
    pair(models[kLeadA], models[kCompanionA], rateLeadA, rateCompanionA, sizeLeadA, sizeCompanionA, delayLeadA);
    if (m == 2)
        pair(models[kLeadB], models[kCompanionB], rateLeadB, rateCompanionB, sizeLeadB, sizeCompanionB, delayLeadB);
    mode = m;
    phase = 2;
}

int AvcHrdPair::Arrive(const AvcHrdTime& t)
{
    int r = 0;
    if (phase == 2) {
        for (AvcHrdModel& m : models)
            m.StoreTime(t);
    } else {
        for (int i : {kCompanionA, kLeadA})
            r |= models[i].Arrive(t) << (4 + i);
        if (TwoPairs())
            for (int i : {kCompanionB, kLeadB})
                r |= models[i].Arrive(t) << (4 + i);
    }
    phase = 8;
    return r;
}

int AvcHrdPair::CheckPicture(int32_t bits, int32_t extraBits, int32_t keep)
{
    int r = 0;
    for (int i : {kCompanionA, kLeadA})
        r |= models[i].Remove(bits, keep) << i;
    if (TwoPairs())
        for (int i : {kCompanionB, kLeadB})
            r |= models[i].Remove(bits + extraBits, keep) << i;
    phase = 16;
    return r;
}

int AvcHrdPair::Headroom(int32_t& outA, int32_t& outB, int32_t bits, int32_t extraBits) const
{
    auto room = [](const AvcHrdModel& m) { return std::max(0, m.level.whole - m.floor.whole); };
    outA = std::min(room(models[kCompanionA]), room(models[kLeadA]));
    outB = TwoPairs() ? std::min(room(models[kCompanionB]), room(models[kLeadB])) : -1;
    return models[kCompanionA].WouldUnderflow(bits) ||
           (TwoPairs() && models[kCompanionB].WouldUnderflow(bits + extraBits));
}

void AvcHrdPair::Delays(int32_t& delayA, int32_t& delayB, int32_t& headroomA, int32_t& headroomB)
{
    models[kLeadA].ComputeDelay();
    delayA = models[kLeadA].delay, headroomA = models[kLeadA].headroom;
    if (TwoPairs()) {
        models[kLeadB].ComputeDelay();
        delayB = models[kLeadB].delay, headroomB = models[kLeadB].headroom;
    } else {
        delayB = headroomB = -1;
    }
    phase = 4;
}

int32_t AvcHrdPair::ElapsedUnits(const AvcHrdTime& t, int32_t givenCount, int32_t unit)
{
    phase = 32;
    return models[kLeadA].ElapsedUnits(t, givenCount, unit);
}

void AvcHrdPair::Reconfigure(int32_t sizeA, int32_t sizeB, int32_t r, int32_t keep)
{
    if (r != -1) {
        models[kCompanionA].SetRate(r);
        models[kCompanionB].SetRate(r);
    }
    if (sizeA != -1)
        models[kCompanionA].Resize(sizeA, keep);
    if (sizeB != -1)
        models[kCompanionB].Resize(sizeB, keep);
}

} // namespace tvcore
