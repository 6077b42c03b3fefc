// The levels of one macroblock as the pixel coding leaves them and the slice
// data writers read them: coefficients in raster order inside each block.
#pragma once

#include <cstdint>

namespace tvcore {

struct MacroblockCoefficients {
    // Luma blocks 0..15 (quadrant by quadrant, 4x4 blocks of 16 or one 8x8
    // block of 64 per quadrant), then chroma blocks 16..31: Cb and Cr (the
    // upper four of each in 4:2:2), then the lower four of Cb and Cr.
    int32_t lumaCoeffs[256];
    int32_t cbAcCoeffs[64];
    int32_t crAcCoeffs[64];
    int32_t cbAcLowerCoeffs[64];
    int32_t crAcLowerCoeffs[64];
    // Per block: bit i set when raster coefficient i is non-zero.
    uint32_t lumaNonzeroWords[16];
    uint32_t chromaAcNonzeroWords[16]; // Cb, Cr, Cb lower, Cr lower
    int32_t lumaDcCoeffs[16];          // Intra 16x16 DC, 4x4 raster
    int32_t cbDcCoeffs[8];             // 2x2 (4:2:0) or 2 wide, 4 high (4:2:2)
    int32_t crDcCoeffs[8];
    int32_t reserved[8];
};

using MbCoeffRecord = MacroblockCoefficients;

} // namespace tvcore
