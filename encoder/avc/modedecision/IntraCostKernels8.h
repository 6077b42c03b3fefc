// SATD cost kernels of the 8-bit intra mode search: the Hadamard costs of
// 4x4, 8x4 and 8x8 blocks, and per mode the cost of an Intra 4x4, 16x16,
// 8x8 or chroma prediction formed from 8-bit neighbours. Predictions live
// in scratch memory and are dropped once costed.
#pragma once

#include <cstdint>

namespace tvcore {

// (sum of |4x4 Hadamard coefficients of src - pred|) >> 1. A prediction
// stride of 0 repeats one row.
uint32_t MpxSatd4x4(const uint8_t* src, const uint8_t* pred, int srcStride, int predStride);
// Prediction row y holds values[y] in all four columns.
uint32_t MpxSatd4x4Hor(const uint8_t* src, const uint8_t* values, int srcStride);
// (sum of |8x8 Hadamard coefficients| + 2) >> 2; row step 0 repeats a row.
uint32_t MpxSatd8x8(const uint8_t* src, const uint8_t* pred, int srcStride, int predStride);
uint32_t MpxSatd8x8Hor(const uint8_t* src, const uint8_t* values, int srcStride);
// The two 4x4 costs of an 8x4 area added.
uint32_t MpxSatd8x4(const uint8_t* src, const uint8_t* pred, int srcStride, int predStride);
uint32_t MpxSatd8x4Ver(const uint8_t* src, const uint8_t* row, int srcStride);
// Row y predicted by values[y]; the left 4x4 cost alone when it is not
// below the bound.
uint32_t MpxSatd8x4Hor(const uint8_t* src, const uint8_t* values, int srcStride, int32_t bound);

// Intra 4x4 modes. top points at A (E..H follow D), left at I (rows a
// stride apart). Flags of the diagonal kernels: 0x20 top right missing
// (E..H = D), 0x10 block 5 (E..H at top + trOffset - 12).
uint32_t MpxIntra4x4VerCost(const uint8_t* src, const uint8_t* top, int stride);
uint32_t MpxIntra4x4HorCost(const uint8_t* src, const uint8_t* left, int stride);
uint32_t MpxIntra4x4DcCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint32_t dcFlags, int stride,
                           int bitDepthOffset);
uint32_t MpxIntra4x4DdlCost(const uint8_t* src, const uint8_t* top, uint32_t flags, int trOffset, int stride,
                            uint32_t limit);
uint32_t MpxIntra4x4DdrCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int stride,
                            uint32_t limit);
uint32_t MpxIntra4x4VrCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int stride,
                           uint32_t limit);
uint32_t MpxIntra4x4HdCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int stride,
                           uint32_t limit);
uint32_t MpxIntra4x4VlCost(const uint8_t* src, const uint8_t* top, uint32_t flags, int trOffset, int stride,
                           uint32_t limit);
uint32_t MpxIntra4x4HuCost(const uint8_t* src, const uint8_t* left, int stride, uint32_t limit);

// Intra 16x16 modes: the residual's 16x16 intra cost.
uint32_t MpxIntra16x16VerCost(const uint8_t* src, const uint8_t* top, int stride, uint32_t limit);
uint32_t MpxIntra16x16HorCost(const uint8_t* src, const uint8_t* left, int stride, uint32_t limit);
uint32_t MpxIntra16x16DcCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, int stride,
                             uint32_t dcFlags, uint32_t limit, int bitDepthOffset);
uint32_t MpxIntra16x16PlaneCost(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner,
                                int stride, uint32_t limit, int bitDepthOffset);

// Intra 8x8 reference filtering: p'[0..15,-1] to top, p'[-1,0..7] to left
// and p'[-1,-1] at index -1 of both (flags 0x20, 0x40, 0x80, 0x200 as in
// the search; 0x10 reads p[8..15,-1] at top + trOffset - 8).
void AvcIntra8x8FilterRefs(uint8_t* filteredTop, uint8_t* filteredLeft, const uint8_t* top, const uint8_t* left,
                           const uint8_t* topLeft, int stride, int trOffset, uint32_t flags);
// One member per 8x8 mode, on the filtered references; DC reads the 0xC0
// flags and the bit-depth offset.
using AvcIntra8x8ModeCostFn = uint32_t (*)(const uint8_t* src, const uint8_t* filteredTop,
                                           const uint8_t* filteredLeft, int stride, uint32_t dcFlags,
                                           int bitDepthOffset);
extern const AvcIntra8x8ModeCostFn AvcIntra8x8ModeCost[9];

// Chroma modes of one 8x8 component (4:2:0), costed by 8x4 halves.
// v: flags & 7 (bits 0-1 left, bit 2 top missing).
uint32_t AvcChromaModeCostDc(const uint8_t* src, const uint8_t* left, const uint8_t* top, int pitch, uint32_t v,
                             int bitDepthOffset);
uint32_t AvcChromaModeCostHor(const uint8_t* src, const uint8_t* left, int pitch, int32_t bound);
uint32_t AvcChromaModeCostVer(const uint8_t* src, const uint8_t* top, int pitch);
// The upper half alone when soFar plus it is not below the bound.
uint32_t AvcChromaModeCostPlane(const uint8_t* src, const uint8_t* left, const uint8_t* top, uint8_t corner, int pitch,
                                uint32_t soFar, uint32_t bound, int bitDepthOffset);

} // namespace tvcore
