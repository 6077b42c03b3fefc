// Coded-picture buffer models of the hypothetical reference decoder, kept
// exactly in integers on the 90 kHz clock and the stream's time scale: a
// lead model started from an initial removal delay and a companion that
// starts full but never above the lead, in one or two pairs.
#pragma once

#include <cstdint>

namespace tvcore {

struct AvcHrdTime {
    int32_t seconds = 0, ticks = -1, scale = 1;
};

// whole + part / 90000 + numerator / denominator bits.
struct AvcHrdAmount {
    int32_t whole = 0, part = 0, numerator = 0, denominator = 1;
};
// -1, 0, 1 as a < b, a == b, a > b (exact).
int AvcHrdCompare(const AvcHrdAmount& a, const AvcHrdAmount& b);

class AvcHrdModel {
public:
    void Clear();
    void Configure(int32_t size, int32_t rate, int32_t timeScale, int32_t constantRate);
    void SetInitialDelay(int32_t delay90k);
    void SetRate(int32_t rate);
    void Resize(int32_t size, int32_t keep);
    // 1 when a constant-rate buffer overflowed (the level is held at capacity).
    int Arrive(const AvcHrdTime& t);
    void StoreTime(const AvcHrdTime& t) { lastArrival = t; }
    // 1 on underflow (below one tick's bits); without keep the level becomes that floor.
    int Remove(int32_t bits, int32_t keep);
    bool WouldUnderflow(int32_t bits) const;
    int32_t LevelAt(const AvcHrdTime& t, int32_t bits, int32_t cap) const;
    void ComputeDelay();
    int32_t ElapsedUnits(const AvcHrdTime& t, int32_t givenCount, int32_t unit);

    int32_t size = 0, rate = 0, constantRate = 1, timeScale = 1;
    int32_t delay = 0, headroom = 0, elapsedUnits = 0, maxDelay = 0, initialLevel = 0;
    AvcHrdTime lastArrival, reference;
    uint8_t fresh = 0;
    AvcHrdAmount level, capacity, floor;

private:
    void AddArrivals(AvcHrdAmount& a, const AvcHrdTime& t) const;
};

class AvcHrdPair {
public:
    enum { kCompanionA, kCompanionB, kLeadA, kLeadB };

    void Clear();
    void Configure(int32_t timeScale, int32_t constantRate, int32_t mode, int32_t rateLeadA, int32_t rateCompanionA,
                   int32_t sizeLeadA, int32_t sizeCompanionA, int32_t delayLeadA, int32_t rateLeadB,
                   int32_t rateCompanionB, int32_t sizeLeadB, int32_t sizeCompanionB, int32_t delayLeadB);
    // Bits 4..7: overflow of companion A, companion B, lead A, lead B.
    int Arrive(const AvcHrdTime& t);
    // Bits 0..3: underflow of companion A, companion B, lead A, lead B.
    int CheckPicture(int32_t bits, int32_t extraBits, int32_t keep);
    int Headroom(int32_t& outA, int32_t& outB, int32_t bits, int32_t extraBits) const;
    void Delays(int32_t& delayA, int32_t& delayB, int32_t& headroomA, int32_t& headroomB);
    int32_t ElapsedUnits(const AvcHrdTime& t, int32_t givenCount, int32_t unit);
    void Reconfigure(int32_t sizeA, int32_t sizeB, int32_t rate, int32_t keep);
    int32_t FirstLevel() const { return models[kCompanionA].level.whole; }
    int32_t SecondLevel() const { return models[kCompanionB].level.whole; }
    int32_t FirstLevelAt(const AvcHrdTime& t, int32_t cap) const { return models[kCompanionA].LevelAt(t, 0, cap); }
    int32_t SecondLevelAt(const AvcHrdTime& t, int32_t cap) const
    {
        return mode == 2 ? models[kCompanionB].LevelAt(t, 0, cap) : -1;
    }

    AvcHrdModel models[4];
    int32_t mode = 0, phase = 1;

private:
    bool TwoPairs() const { return mode == 2; }
};

} // namespace tvcore
