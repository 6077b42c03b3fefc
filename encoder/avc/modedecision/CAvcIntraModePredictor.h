// Intra mode search for 8-bit pictures. The decision rules are those of the
// 16-bit search, which this class shares: the macroblock and its
// neighbours are widened into a 16-bit window and searched there, so both
// choose the same modes at the same costs.
#pragma once

#include <cstdint>

#include "CAvcIntraModePredictor16bit.h"
#include "PictureClasses.h"

namespace tvcore {

class CAvcIntraModePredictor {
public:
    using MbSettings = CAvcIntraModePredictor16bit::MbSettings;

    virtual ~CAvcIntraModePredictor() = default;
    virtual uint32_t Init(CAvcIntraNeighbourStore* store, int topRightRule);
    // Source macroblock of src, top row, left column and corner from ref.
    virtual uint32_t SearchMb16x16(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src,
                                   uint32_t flags, int bitDepthOffset);
    virtual uint32_t SearchMb4x4(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src,
                                 MbSettings& settings, int qp, int limit, int bitDepthOffset);
    // Every neighbour from the picture itself.
    virtual uint32_t EstimateMb4x4(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& settings, int qp,
                                   int limit, int bitDepthOffset);
    virtual uint32_t SearchMbChroma(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src,
                                    uint32_t flags, int bitDepthOffset);
    virtual uint32_t EstimateMb8x8(int mbX, int mbY, const frames::CMpxFrame& pic, MbSettings& settings, int qp,
                                   int limit, int bitDepthOffset);

    // The block and macroblock searches on 8-bit pointers (one stride for
    // the block and its neighbours; chroma rows planar, Cb and Cr apart).
    virtual uint32_t Search4x4Block(int block, const uint8_t* src, const uint8_t* top, const uint8_t* left,
                                    const uint8_t* topLeft, int topRightOffset, int stride, uint32_t flags, int qp,
                                    int limit, int bitDepthOffset);
    virtual uint32_t Search4x4Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                     const uint8_t* topLeft, int topRightOffset, int stride, MbSettings& settings,
                                     int qp, int limit, int bitDepthOffset);
    virtual uint32_t Search16x16(const uint8_t* src, const uint8_t* top, const uint8_t* left, const uint8_t* topLeft,
                                 int stride, uint32_t flags, int bitDepthOffset);
    virtual uint32_t Search8x8Blocks(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge,
                                     const uint8_t* topLeft, int topRightOffset, int stride, MbSettings& settings,
                                     int qp, int limit, int bitDepthOffset);

    // Results, as the 16-bit search leaves them.
    const CAvcIntraModePredictor16bit& Results() const { return core_; }

private:
    // The 16-bit window: the macroblock at (16, 1) of rows of 40 samples,
    // the row above, the left column, the corner and 24 top samples.
    static constexpr int kPitch = 40;
    void WidenLuma(int mbX, int mbY, const frames::CMpxFrame& ref, const frames::CMpxFrame& src);
    // The macroblock (16x16 from src) with its top edge of 24 samples, left
    // column and corner, each from its own pointer.
    void WidenMb(const uint8_t* src, const uint8_t* topEdge, const uint8_t* leftEdge, const uint8_t* topLeft,
                 int stride, int topRightOffset);
    uint16_t* MbAt() { return window_ + kPitch + 16; }

    CAvcIntraModePredictor16bit core_;
    alignas(32) uint16_t window_[kPitch * 18] = {};
};

} // namespace tvcore
