// Where I pictures go in a batch of the windowed picture-type decision:
// forced-I requests that survived the stored decision, and the GOP period,
// which puts an I picture on the stored position nearest below the
// deadline once the window reaches past it.
#pragma once

#include <cstdint>
#include <vector>

#include "MpxPicTypeRecords.h"

namespace tvcore {

// What the placement reads of the engine's carried state.
struct MpxIPicContext {
    const MpxPicSeqInfo* record = nullptr;
    int32_t reorderInterval = 0; // the working R
    int32_t sceneMode = 0, placementMode = 0, threshold = 40;
    MpxTime lastGopStart, lastI;
    int32_t pendingScene = 0, sinceI = 0;
    int32_t endFlag = 0, single = 0;
};

class MpxIPicDecision {
public:
    virtual ~MpxIPicDecision() = default;

    uint32_t Init(int32_t capacity, int32_t reserved);
    // count: in, the batch size n; out, how many positions may be decided.
    uint32_t Decide(const MpxIPicContext& c, int32_t neighbourhood, MpxPicTable& t, int32_t n, int32_t& count);

    uint32_t flags = 0;

private:
    uint32_t PlaceByTime(const MpxIPicContext& c, MpxPicTable& t, int32_t n, int32_t& count);
    uint32_t PlaceNearTarget(const MpxIPicContext& c, MpxPicTable& t, int32_t n, int32_t& count);

    int32_t capacity_ = 0, reserved_ = 0;
    int32_t windowComplete_ = 0, secondFlag_ = 0;
    std::vector<int32_t> candidates_;
};

} // namespace tvcore
