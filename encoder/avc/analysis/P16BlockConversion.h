// 8-bit copies of 16-bit macroblock pieces for the 8-bit analysis and
// search code (the top eight bits of each sample), and the SAD of two
// 16-bit blocks 16 samples wide.
#pragma once

#include <cstdint>

namespace tvcore {

// Byte = (sample >> shift) keeping the low eight bits; the shift is taken
// modulo 32.
void MpxConvertP16Luma16x16_C(uint8_t* dst, const uint16_t* src, int dstStride, int srcStride, uint32_t shift);
// Interleaved Cb/Cr rows of 16 words into 8x8 Cb and 8x8 Cr bytes.
void MpxConvertP16Chroma8x8_C(uint8_t* cb, uint8_t* cr, const uint16_t* src, int dstStride, int srcStride,
                              uint32_t shift);
// Sum of |A - B| over rowCount rows of 16 samples (rowWidth must be 16).
uint32_t MpxSadP16Block16_C(const uint16_t* a, const uint16_t* b, int stride, int rowWidth, int rowCount);

} // namespace tvcore
