// Mode cost kernels of the 16-bit intra mode search: per Intra 4x4, 8x8,
// 16x16 and chroma mode, the prediction formed from 16-bit neighbours (by
// the picture's own prediction routines) and its SATD cost. Chroma rows
// hold Cb and Cr alternately: a component's samples are two apart.
#pragma once

#include <cstdint>

namespace tvcore {

// Intra 4x4. top points at A (E..H follow D), left at I. Flags of the
// diagonal kernels: 0x20 top right missing (E..H = D), 0x10 block 5 (E..H
// at top + trOffset - 12).
uint32_t MpxIntra4x4VerCostP16(const uint16_t* src, const uint16_t* top, int stride);
uint32_t MpxIntra4x4HorCostP16(const uint16_t* src, const uint16_t* left, int stride);
uint32_t MpxIntra4x4DcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint32_t dcFlags,
                              int stride, int bitDepthOffset);
uint32_t MpxIntra4x4DdlCostP16(const uint16_t* src, const uint16_t* top, uint32_t flags, int trOffset, int stride,
                               uint32_t limit);
uint32_t MpxIntra4x4DdrCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                               int stride, uint32_t limit);
uint32_t MpxIntra4x4VrCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                              int stride, uint32_t limit);
uint32_t MpxIntra4x4HdCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                              int stride, uint32_t limit);
uint32_t MpxIntra4x4VlCostP16(const uint16_t* src, const uint16_t* top, uint32_t flags, int trOffset, int stride,
                              uint32_t limit);
uint32_t MpxIntra4x4HuCostP16(const uint16_t* src, const uint16_t* left, int stride, uint32_t limit);

// Intra 8x8: the filtered references p'[0..15,-1] (top) and p'[-1,0..7]
// (left), the filtered corner at index -1 of both; flags 0x20, 0x40, 0x80,
// 0x200 as in the search, 0x10 reads p[8..15,-1] at top + trOffset - 8.
void AvcIntra8x8FilterRefsP16(uint16_t* filteredTop, uint16_t* filteredLeft, const uint16_t* top,
                              const uint16_t* left, const uint16_t* topLeft, int stride, int trOffset, uint32_t flags);
uint32_t MpxIntra8x8VerCostP16(const uint16_t* src, const uint16_t* top, int stride);
uint32_t MpxIntra8x8HorCostP16(const uint16_t* src, const uint16_t* left, int stride);
uint32_t MpxIntra8x8DcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint32_t dcFlags,
                              int stride, int bitDepthOffset);
uint32_t MpxIntra8x8DdlCostP16(const uint16_t* src, const uint16_t* top, int stride);
uint32_t MpxIntra8x8DdrCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride);
uint32_t MpxIntra8x8VrCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride);
uint32_t MpxIntra8x8HdCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride);
uint32_t MpxIntra8x8VlCostP16(const uint16_t* src, const uint16_t* top, int stride);
uint32_t MpxIntra8x8HuCostP16(const uint16_t* src, const uint16_t* left, int stride);

// Intra 16x16: the residual's 16x16 intra cost.
uint32_t MpxIntra16x16VerCostP16(const uint16_t* src, const uint16_t* top, int stride, uint32_t limit);
uint32_t MpxIntra16x16HorCostP16(const uint16_t* src, const uint16_t* left, int stride, uint32_t limit);
uint32_t MpxIntra16x16DcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride,
                                uint32_t dcFlags, uint32_t limit, int bitDepthOffset);
uint32_t MpxIntra16x16PlaneCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                                   int stride, uint32_t limit, int bitDepthOffset);

// Chroma of one component (pointers at its samples), costed by 8x4 halves.
// DC type: flags & 7 (bits 0-1 left, bit 2 top missing).
uint32_t MpxIntraChromaDcCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, int stride,
                                 uint32_t dcType, uint32_t costSoFar, uint32_t bound, int bitDepthOffset);
uint32_t MpxIntraChromaHorCostP16(const uint16_t* src, const uint16_t* left, int stride, uint32_t costSoFar,
                                  uint32_t bound);
uint32_t MpxIntraChromaVerCostP16(const uint16_t* src, const uint16_t* top, int stride, uint32_t costSoFar);
// The upper half alone when costSoFar plus it is not below the bound.
uint32_t MpxIntraChromaPlaneCostP16(const uint16_t* src, const uint16_t* left, const uint16_t* top, uint16_t corner,
                                    int stride, uint32_t costSoFar, uint32_t bound, int bitDepthOffset);

} // namespace tvcore
