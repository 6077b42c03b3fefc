// Alpha planes of ProRes slices: run-length coded differences of 8-bit or
// 16-bit values, decoded at full resolution into the alpha sample form of
// the output format.
#pragma once

#include <cstdint>

#include "prores/ProResBitReader.h"

// Returns 1 when every decoded value was the maximum, else 0.
using ProResAlphaDecode = int (*)(ProResBitReader& reader, uint8_t* plane, int32_t stride, int32_t samplesPerRow,
                                  int32_t rows);

struct ProResAlphaDecoder
{
    uint32_t alphaType = 0;      // 0 none, 1 8-bit, 2 16-bit coded alpha
    uint32_t bytesPerSample = 0; // 1, 2 or 4; 0 when no alpha is decoded
    ProResAlphaDecode decode = nullptr;
};

ProResAlphaDecoder ProResChooseAlphaDecoder(uint32_t alphaType, uint32_t pixelFormat, bool discard);
