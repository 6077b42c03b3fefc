// Dequantisation and inverse transform of one coefficient block, directly
// at the reduced size (8 >> h) columns x (8 >> v) rows. Samples come out
// signed and centred on zero at the requested precision (8, 10 or 13 bits).
#pragma once

#include <cstdint>

// coefficients: (8 >> v) rows of (8 >> h) values; table: 64 values in
// natural 8 x 8 order (scale x matrix).
using ProResIdct = void (*)(const int16_t* coefficients, int16_t* samples, int precision, const int16_t* table);

// The transform for a reduction, or null when there is none.
ProResIdct ProResSelectIdct(int hshift, int vshift);

// The plain twin of the full-size transform (the vector member is chosen
// by ProResSelectIdct when vector code is on).
ProResIdct ProResPlainIdct8x8();
