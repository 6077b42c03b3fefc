// Intra mode search for 16-bit samples: the best Intra_16x16 mode, the nine
// Intra_4x4 and Intra_8x8 modes of every block with the most-probable-mode
// rule and its 4 x lambda charge, and the chroma mode, each by SATD cost.
// Predictions are built in scratch memory; only modes and costs remain.
#pragma once

#include <cstdint>

#include "CAvcIntraNeighbourStore.h"

namespace tvcore {

// Intra lambda for QP -36..51.
int IntraLambda(int qp);

class CAvcIntraModePredictor16bit {
public:
    static constexpr uint32_t kUnavailable = 0x7FFFFFF;

    struct MbSettings {
        uint32_t currentBlockFlags = 0;
        uint32_t extraFlags4x4 = 0, extraFlags8x8 = 0;
    };

    virtual ~CAvcIntraModePredictor16bit() = default;
    virtual uint32_t Init(CAvcIntraNeighbourStore* store, int topRightRule);
    virtual uint32_t Search4x4Block(int b, const uint16_t* src, const uint16_t* top, const uint16_t* left,
                                    const uint16_t* topLeft, int topRightOffset, int stride, uint32_t flags, int qp,
                                    int limit, int bitDepthOffset);
    virtual uint32_t Search4x4Blocks(const uint16_t* src, const uint16_t* topEdge, const uint16_t* leftEdge,
                                     const uint16_t* topLeft, int topRightOffset, int stride, MbSettings& settings,
                                     int qp, int limit, int bitDepthOffset);
    virtual uint32_t Search16x16(const uint16_t* src, const uint16_t* top, const uint16_t* left, const uint16_t* topLeft,
                                 int stride, uint32_t flags, int bitDepthOffset);
    // Chroma of 8x8 components in interleaved rows: pointers at the Cb
    // samples (Cr one sample further); flags bits 0-1 left, 2 top, 3 corner.
    virtual uint32_t SearchChroma(const uint16_t* src, const uint16_t* top, const uint16_t* left,
                                  const uint16_t* topLeft, int stride, uint32_t flags, int bitDepthOffset);
    virtual uint32_t Search8x8Block(int k, const uint16_t* src, const uint16_t* top, const uint16_t* left,
                                    const uint16_t* topLeft, int topRightOffset, int stride, uint32_t flags, int qp,
                                    int limit, int bitDepthOffset);
    virtual uint32_t Search8x8Blocks(const uint16_t* src, const uint16_t* topEdge, const uint16_t* leftEdge,
                                     const uint16_t* topLeft, int topRightOffset, int stride, MbSettings& settings,
                                     int qp, int limit, int bitDepthOffset);

    // The most probable mode of 4x4 block b (8x8 block k: b = 4k).
    int MostProbableMode(int b, bool block8x8) const;
    uint32_t PredictedMode4x4(int block) const { return uint32_t(MostProbableMode(block, false)); }
    uint32_t PredictedMode8x8(int quadrant) const { return uint32_t(MostProbableMode(4 * quadrant, true)); }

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
