// Entropy decoding of one plane of a slice: the DC and the run/level coded
// AC coefficients of all its blocks, stored through a scan table into the
// (possibly reduced) block layout.
#pragma once

#include <cstdint>

#include "prores/ProResBitReader.h"

// Scan order of the coefficients for a picture: progressive or interlaced,
// and the horizontal shift of the reduction (0..3).
const int8_t* ProResScanTable(bool interlaced, int hshift);

// The value of one codeword with codebook descriptor (Rice order in bits
// 7..5, exp-Golomb order in 4..2, switch in 1..0). A codeword too long for
// 32 bits consumes 32 bits and answers 0xFFFFFFFF.
uint32_t ProResReadCodeword(ProResBitReader& reader, uint8_t codebook);

// Decodes one plane into coefficients (cleared by the caller): block b
// starts at b << blockShift; 2^log2Blocks blocks; positionsPerBlock scan
// positions per block are decoded.
void ProResDecodePlaneCoefficients(ProResBitReader& reader, int16_t* coefficients, int log2Blocks,
                                   int positionsPerBlock, int blockShift, const int8_t* scanTable);
