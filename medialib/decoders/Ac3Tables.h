// Constant tables of the AC-3 decoder (frame sizes, bit allocation,
// quantisers, window), built once on first use.
#pragma once

#include <cstdint>

namespace ac3 {

constexpr int kFrameSizeCodes = 38;

// Words (16-bit) per syncframe for frmsizecod and fscod (48, 44.1, 32 kHz);
// 0 outside the table.
uint32_t FrameWords(uint32_t frmsizecod, uint32_t fscod);
// Nominal bit rate in kbit/s for frmsizecod; 0 outside the table.
uint32_t BitRateKbps(uint32_t frmsizecod);

struct Tables
{
    // Log-addition table of the bit allocation, addressed by half the
    // difference of two power spectral densities.
    int latab[256];
    // Hearing threshold per band and fscod.
    int hth[3][50];
    // Band of each bin, first bin and width of each band.
    uint8_t masktab[256];
    uint8_t bndtab[50];
    uint8_t bndsz[50];
    int baptab[64];
    int slowdec[4];
    int fastdec[4];
    int slowgain[4];
    int dbpbtab[4];
    int floortab[8];
    int fastgain[8];
    // Half of the symmetric 512-point window.
    double window[256];
};

const Tables& GetTables();

// CRC-16 with generator x^16 + x^15 + x^2 + 1 over bytes, most significant bit first.
uint16_t Crc16(uint16_t crc, const uint8_t* data, uint32_t size);

} // namespace ac3
