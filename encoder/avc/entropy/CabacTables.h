#pragma once

#include <cstdint>

namespace tvcore {

extern const uint8_t kRangeTabLPS[64][4];
extern const uint8_t kTransIdxLPS[64];
extern const uint8_t kTransIdxMPS[64];
// Table 9-43: significant_coeff_flag increments of 8x8 blocks (frame,
// field) and last_significant_coeff_flag increments, by scan position.
extern const uint8_t kSigCoeffFlagOffset8x8[2][63];
extern const uint8_t kLastCoeffFlagOffset8x8[63];
// The stored (m, n) table: row 0 I slices, rows 1..3 cabac_init_idc 0..2.
extern const int8_t kCabacInitPairs[4][464][2];

// Left shifts that bring a range value (1..511) to 256 or more.
struct RenormShiftTable {
    uint8_t shift[512];
    constexpr RenormShiftTable() : shift()
    {
        for (int i = 1; i < 512; ++i) {
            int s = 0;
            while ((i << s) < 256)
                ++s;
            shift[i] = uint8_t(s);
        }
    }
};
inline constexpr RenormShiftTable kRenormShift{};

} // namespace tvcore
