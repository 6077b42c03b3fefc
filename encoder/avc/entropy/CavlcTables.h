#pragma once

#include <cstdint>

namespace tvcore {

// Entries are (length << 8 | value). coeff_token: rows nC = -2, -1, 0..8
// (above 8 uses row 8), indexed by trailingOnes then totalCoeff; impossible
// pairs have length 0, counts beyond a chroma DC block 0xFFFF.
extern const uint16_t kCoeffTokenTable[11][4][17];
// total_zeros by totalCoeff - 1 and total_zeros.
extern const uint16_t kTotalZeros4x4[15][16];
extern const uint16_t kTotalZeros2x2[3][4];
extern const uint16_t kTotalZeros2x4[7][8];
// run_before by zerosLeft - 1 and run_before.
extern const uint16_t kRunBefore[15][15];

inline int CodeLength(uint16_t entry) { return entry >> 8; }
inline uint32_t CodeValue(uint16_t entry) { return entry & 0xFF; }

} // namespace tvcore
