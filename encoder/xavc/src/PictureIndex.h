// The three values of an MXF index-table entry for each coded picture, in
// decoding order: temporal offset, key-frame offset and edit-unit flags.
#pragma once

#include <cstdint>

namespace kuvo_xavc_encoder {

struct PictureIndexState {
    int64_t decodeCount = -1;
    int64_t keyFrameIndex = -1;
    int64_t gopStartIndex = -1;
    int64_t anchorIndex = -1;
    int64_t anchorDisplayIndex = -1;
};

// A time: seconds, ticks and ticks per second.
struct IndexTime {
    uint32_t seconds, ticks, timeScale;
    uint64_t value() const { return uint64_t(seconds) * timeScale + ticks; }
};

// t1 and t2 are chosen so that (t1 - t2) / t3 is how many frames later than
// its decoding position the picture is displayed; t3 (a frame) is never 0.
void UpdatePictureIndexEntry(PictureIndexState& state, uint32_t type, const IndexTime& t1, const IndexTime& t2,
                             const IndexTime& t3, bool sequenceHeader, uint8_t& temporalOffset,
                             uint8_t& keyFrameOffset, uint8_t& flags);

} // namespace kuvo_xavc_encoder
