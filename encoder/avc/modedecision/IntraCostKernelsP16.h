// SATD cost kernels of the 16-bit intra mode search: 4x4 and 8x8 blocks,
// 8x4 halves of one chroma component in interleaved rows, and the 16x16
// cost that adds a Hadamard transform of the sixteen 4x4 DC terms.
#pragma once

#include <cstdint>

namespace tvcore {

// predStride 0 uses one prediction row for every row.
int32_t MpxSatd4x4P16(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride);
int32_t MpxSatd4x4HorP16(const uint16_t* src, const uint16_t* left, int srcStride);
int32_t MpxSatd8x8P16(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride);
int32_t MpxSatd8x8HorP16(const uint16_t* src, const uint16_t* left, int srcStride);
// One chroma component (src + 2c), planar prediction rows of 8.
int32_t MpxSatdChroma8x4P16(const uint16_t* src, const uint16_t* pred, int srcStride, int predStride);
int32_t MpxSatdChroma8x4VerP16(const uint16_t* src, const uint16_t* top, int srcStride);
// Only the left half when its SATD4 is not below the bound.
int32_t MpxSatdChroma8x4HorP16(const uint16_t* src, const uint16_t* left, int srcStride, int32_t bound);
// COST16 of a 16x16 residual in raster order, pitch 16.
int32_t MpxSatdIntra16x16(const int16_t* residual, int32_t unused);

} // namespace tvcore
