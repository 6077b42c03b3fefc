// Bits per cost unit by QP and the percentages that scale a look-ahead cost
// by frame size and chroma format: the tables behind every size estimate of
// the rate control.
#pragma once

#include <cstdint>

#include "MpxRcRecords.h"

namespace tvcore {

// Table rows, in 1e-10 bits per cost unit and percent. The QP is clamped to
// at most 51, then indexed as QP + 6 x bitDepthOffset (never below 0).
uint64_t MpxRcIntraTable(int bitDepthOffset, int qp);
uint64_t MpxRcInterTable(int bitDepthOffset, int qp);

uint64_t MpxRcIntraBits8(int qp, uint64_t cost);
uint64_t MpxRcInterBits8(int qp, uint64_t cost);
uint64_t MpxRcIntraBitsPct8(int qp, uint64_t percent, uint64_t cost);
uint64_t MpxRcIntraBitsPct(int qp, uint64_t percent, uint64_t cost, int bitDepthOffset);
uint64_t MpxRcInterBitsPct(int qp, uint64_t percent, uint64_t cost, int bitDepthOffset);

struct MpxRcPercent {
    int intra = 0, inter = 0;
};

// Intra and inter percentages by macroblocks per frame and chroma format;
// the inter percentage is not yet shifted by the bit depth.
MpxRcPercent MpxRcPicturePercent(const MpxPictureInfo& cfg);

// A look-ahead cost as an unsigned count: a cost never measured (-1) is 0.
inline uint64_t MpxRcCost(int cost) { return cost > 0 ? uint64_t(cost) : 0; }

} // namespace tvcore
