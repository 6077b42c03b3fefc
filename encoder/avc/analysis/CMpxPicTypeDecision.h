// The classic streaming picture-type decision: pictures are pushed in
// display order and the oldest is decided once the look-ahead has filled.
// Anchors come every M pictures, I pictures with the GOP period, forced
// marks and scene cuts; in scene-adaptive mode the GOP boundary moves
// within a second of its nominal time to the strongest scene score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MpxPicQueue.h"
#include "MpxTime.h"

namespace tvcore {

struct MpxPicEntry {
    uint32_t number = 0;
    int32_t statistics[2] = {};
    int32_t score = 0;
    uint16_t request = 0;  // bit 0 forced I (mark 1 or 2), bit 4 mark 1, bit 8 forced P (mark 100)
    uint8_t analysis = 0;  // bit 0 scene cut, bit 1 forced I, bit 3 force an anchor
    uint8_t structure = 0; // bit 0 one field of a pair, bit 2 the second field
    MpxTime time = MpxTime::Unset(), duration = MpxTime::Unset();
};

class CMpxPicTypeDecision {
public:
    CMpxPicTypeDecision() = default;
    virtual ~CMpxPicTypeDecision() = default;

    uint32_t Init(int32_t m, const MpxTime* gopPeriod, const MpxTime* tmax, const MpxTime* tmin,
                  const MpxTime* frameDuration, int32_t lookAhead, int32_t thresholdOption, int32_t pRefPeriod,
                  int32_t bOption, int32_t fixedGop, int32_t tableOption);
    void PushPicture(uint32_t number, int32_t score, uint8_t analysisFlags, int markIs1, int markIs1Or2,
                     int markIs100, uint8_t structure, const MpxTime* time, const MpxTime* duration, int end);
    // Decides the picture at the head of the queue; returns the number of
    // non-anchor pictures that precede an anchor.
    int32_t DecideNext(int32_t* type, int32_t* kind, int32_t* stored, int32_t* anchorDistance);

    MpxTime LastITime() const { return lastI_; }

    uint32_t flags = 0;
    // Written by the task after Init.
    int32_t gopLengthInI = 1;
    int32_t kind2Interval = 0;

private:
    bool SceneAdaptiveI(const MpxPicEntry& head);
    int64_t Units(const MpxTime& t) const { return int64_t(t.whole) * den_ + t.numerator; }

    MpxPicQueue<MpxPicEntry> queue_;
    MpxTime period_ = MpxTime::Unset(), tmax_ = MpxTime::Unset(), tmin_ = MpxTime::Unset();
    MpxTime lastI_ = MpxTime::Unset(), frameDuration_ = MpxTime::Unset();
    MpxTime second_ = MpxTime::Unset();
    int32_t den_ = 1;
    std::vector<MpxPicEntry> pool_;
    MpxTime remembered_ = MpxTime::Unset();
    int32_t targetPassed_ = 0;
    int32_t threshold_ = 40;
    int32_t state_ = 0, pushes_ = 0, pendingB_ = 0, anchorPeriod_ = 0, m_ = 1;
    int32_t pRefCounter_ = 0, pRefPeriod_ = 1;
    int32_t iCounter_ = 0, gopCounter_ = 0;
    int32_t bFlag_ = 1, anchorAsB_ = 0, fixedGop_ = 1;
};

} // namespace tvcore
