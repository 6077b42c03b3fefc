// The XAVC formats the encoder accepts, one row per format index.
#pragma once

#include <cstdint>

namespace kuvo_xavc_encoder {

struct XavcProfileRow {
    uint32_t key;
    uint32_t libraryKind;     // 0 the AVC encoder, 1 the plain encoder library
    uint32_t width;
    uint32_t height;
    uint32_t formatType;      // first word for tvencInitialize
    uint32_t formatVariant;   // second word
    uint32_t rateNumerator;   // time scale
    uint32_t rateDenominator; // frame duration in time-scale units
    uint32_t level;
    uint8_t progressive;      // 0: each picture is a pair of fields
    uint32_t fixedPictureBytes;
    uint32_t profile;
    uint32_t constraint;
    uint32_t bitRate;
    uint32_t maxBitRate;
    uint32_t gopLength;       // 1: intra only
};

// The row of a format index, or null for an unknown index.
const XavcProfileRow* FindXavcProfile(uint32_t formatIndex);

// Number of rows (for tests and tools that walk the table).
unsigned XavcProfileCount();
const XavcProfileRow& XavcProfileAt(unsigned i);

} // namespace kuvo_xavc_encoder
