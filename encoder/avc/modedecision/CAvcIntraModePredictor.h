// Intra mode search for 8-bit pictures: the cheapest Intra 16x16 mode, the
// Intra 4x4 and 8x8 modes of every block with the most-probable-mode rule
// and its 4 x lambda charge, and the chroma mode, each by SATD cost of a
// prediction built in scratch memory. Only modes and costs remain.
#pragma once

#include <cstdint>

#include "CAvcIntraModePredictor16bit.h"
#include "PictureClasses.h"

namespace tvcore {

class CAvcIntraModePredictor {
public:
    static constexpr uint32_t kUnavailable = 0x7FFFFFF;
    using MbSettings = CAvcIntraModePredictor16bit::MbSettings;

    virtual ~CAvcIntraModePredictor() = default;
    virtual uint32_t Init(CAvcIntraNeighbourStore* store, int topRightRule);
    // Source macroblock of src, top row, left column and corner from ref
    // (both with src's pitch).
    virtual uint32_t SearchMb16x16(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src,
                                   uint32_t flags, int bitDepthOffset);
    virtual uint32_t SearchMb4x4(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src,
                                 MbSettings& settings, int qp, int limit, int bitDepthOffset);
    // Every neighbour from the picture itself.
    virtual uint32_t EstimateMb4x4(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& settings, int qp,
                                   int limit, int bitDepthOffset);
    // 4:2:0 chroma; flags bits 0-1 left, 2 top, 3 corner missing.
    virtual uint32_t SearchMbChroma(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src,
                                    uint32_t flags, int bitDepthOffset);

    // One stride serves a block and all its neighbour pointers.
    virtual uint32_t Search4x4Block(int block, const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                    const uint8_t* topLeft, int topRightOffset, int stride, uint32_t flags, int qp,
                                    int limit, int bitDepthOffset);
    virtual uint32_t Search4x4Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                     const uint8_t* topLeft, int topRightOffset, int stride, MbSettings& settings,
                                     int qp, int limit, int bitDepthOffset);
    virtual uint32_t Estimate4x4Blocks(const uint8_t* src, int leftEdgeDistance, int stride, MbSettings& settings,
                                       int qp, int limit, int bitDepthOffset);
    virtual uint32_t Search16x16(const uint8_t* src, const uint8_t* top, const uint8_t* left, const uint8_t* topLeft,
                                 int stride, uint32_t flags, int bitDepthOffset);
    // Pairs of pointers: [0] Cb, [1] Cr.
    virtual uint32_t SearchChroma(const uint8_t* const src[2], const uint8_t* const top[2],
                                  const uint8_t* const left[2], const uint8_t* const topLeft[2], int pitch,
                                  uint32_t flags, int bitDepthOffset);
    virtual uint32_t Search8x8Block(int block, const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                    const uint8_t* topLeft, int topRightOffset, int stride, uint32_t flags, int qp,
                                    int limit, int bitDepthOffset);
    virtual uint32_t EstimateMb8x8(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& settings, int qp,
                                   int limit, int bitDepthOffset);
    virtual uint32_t Search8x8Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                     const uint8_t* topLeft, int topRightOffset, int stride, MbSettings& settings,
                                     int qp, int limit, int bitDepthOffset);
    virtual uint32_t Estimate8x8Blocks(const uint8_t* src, int leftEdgeDistance, int stride, MbSettings& settings,
                                       int qp, int limit, int bitDepthOffset);

    // The most probable mode of 4x4 block b (8x8 block k: b = 4k).
    int MostProbableMode(int b, bool block8x8) const;

    CAvcIntraNeighbourStore* store = nullptr;
    uint32_t cost16x16 = 0;
    uint8_t mode16x16 = 2;
    uint8_t dcFlags16x16 = 0;
    uint8_t modes4x4[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    uint32_t cost4x4 = 0;
    uint16_t bits4x4 = 0;
    uint32_t chromaMode = 0;
    uint32_t cost8x8 = 0;
    uint8_t modes8x8[4] = {};
    uint16_t bits8x8 = 0;
    uint32_t topRightMask = 0xFFFFFFFF;
};

} // namespace tvcore
