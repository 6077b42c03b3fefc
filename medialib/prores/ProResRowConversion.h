// The second stage of a macroblock row: v210 packing of w216 rows, the
// conversions of 4:2:2 v216 rows into the RGB formats, and the chroma mend
// of the last pixel of each macroblock for 4:2:2 y416 output.
#pragma once

#include <cstdint>

#include "prores/ProResTypes.h"

// Packs rows of w216 words into v210; nothing when rows < 1 or the
// destination stride is below 16 x ((width + 5) / 6).
void ProResPackV210(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                    int32_t rows);

// v216 rows (Cb, Y0, Cr, Y1 little-endian words) into ARGB, BGRA, n302,
// R10k, r210 or b64a; alpha rows (8-bit for ARGB/BGRA, 16-bit for b64a) or
// null for opaque output. Exactly width pixels per row.
void ProResConvertV216(uint32_t format, const uint8_t* src, int32_t srcStride, const uint8_t* alpha,
                       int32_t alphaStride, uint8_t* dst, int32_t dstStride, int32_t width, int32_t rows,
                       int32_t matrix);

// The second stage for one job's rows (width in output pixels).
void ProResRowConversion(const ProResOutputConverter& converter, const uint8_t* intermediate,
                         int32_t intermediateStride, const uint8_t* alpha, int32_t alphaStride, uint8_t* dst,
                         int32_t dstStride, int32_t width, int32_t rows, int32_t matrix);
