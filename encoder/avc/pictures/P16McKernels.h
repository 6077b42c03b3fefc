// Motion-compensation kernels of 16-bit pictures: luma 4x4 blocks at every
// quarter-sample position (written, or averaged into the destination for a
// second prediction) through a 32-entry table, and chroma blocks of the
// interleaved plane at eighth-sample positions.
#pragma once

#include <cstdint>

namespace tvcore {

// (destination, source at the block's integer position, pitch in samples,
// full bit depth 8..14).
using AvcLumaMcKernel = void (*)(uint16_t* dst, const uint16_t* src, int pitch, uint32_t bitDepth);

// Entry 16 x avg + 4 x fracX + fracY.
struct AvcLumaMcKernelTable {
    AvcLumaMcKernel entry[32];
};
const AvcLumaMcKernelTable& AvcLumaMcPlainTable();

// One luma sample at quarter position (fracX, fracY) of integer sample src.
uint16_t AvcLumaMcSampleP16(const uint16_t* src, int pitch, int fracX, int fracY, uint32_t bitDepth);

// Chroma: destination and reference at the Cb sample; pair kernels do Cb
// and Cr, single kernels the component addressed.
void AvcChromaMcPair2x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcPair4x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcPair8x4P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMc2x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMc4x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMc8x4P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcAvgPair2x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcAvgPair4x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcAvgPair8x4P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcAvg2x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcAvg4x2P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);
void AvcChromaMcAvg8x4P16(uint16_t* dst, const uint16_t* ref, int pitch, int xFrac, int yFrac);

} // namespace tvcore
