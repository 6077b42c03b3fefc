// Intra 8x8 prediction in place with reference filtering, for 8-bit and
// 16-bit planes: the neighbours are read from the plane around the block,
// filtered, and the prediction of the mode in bits 0-3 of modeFlags is
// written over the block (0x20 top right, 0x40 left, 0x80 top, 0x100
// corner unavailable).
#pragma once

#include <cstdint>

namespace tvcore {

using AvcIntraInPlaceKernel16 = void (*)(uint16_t* block, int stride, uint32_t modeFlags, uint32_t bitDepthShift);

// Entries 0..8: the nine 8x8 modes; the other entries are empty.
extern const AvcIntraInPlaceKernel16 AvcIntraInPlaceKernelTable16[32];

void AvcIntra8x8PredictInPlace16C(uint16_t* block, int stride, uint32_t modeFlags, uint32_t bitDepthShift);
// Dispatches entry modeFlags & 15 of the table; only modes 0..8 may be passed.
void AvcIntra8x8PredictInPlace16(uint16_t* block, int stride, uint32_t modeFlags, uint32_t bitDepthShift);
void AvcIntra8x8PredictInPlace8(uint8_t* block, int stride, uint32_t modeFlags);

} // namespace tvcore
