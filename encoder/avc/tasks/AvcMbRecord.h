// The pipeline's per-macroblock decision record, filled by mode decision and
// read (and in a few fields changed) by the slice data writers.
#pragma once

#include <cstdint>

namespace tvcore {

// One motion entry: quarter-sample vector, reference index and a fourth
// word that travels with the vector.
struct AvcMvEntry {
    int32_t mvx = 0, mvy = 0, refIdx = 0, aux = 0;
};

// Macroblock mode codes (`MbKind`).
enum : int32_t {
    kMbSkip = 0,
    kMbINxN = 1,
    kMbI16x16 = 2,
    kMbIPCM = 4,
    kMbInter = 8, // plus the shape in bits 4-5 and the lists in bits 6-9
    kMbDirect = 0x1008, // B_Direct_16x16 in B slices, P_8x8ref0 in P slices
    kMbP16x16 = 0x78,
    kMbP16x8 = 0x168,
    kMbP8x16 = 0x158,
};

struct MbCodingRecord {
    AvcMvEntry motion[2][16]; // per list, by raster 4x4 index
    uint8_t subMbTypes[4] = {}; // bits 0-2 shape (4 direct), 0x40 list 0, 0x80 list 1
    int32_t transform8x8Flag = 0;
    uint8_t intraModes[16] = {}; // luma4x4BlkIdx order; 8x8 modes at 0, 4, 8, 12; 16x16 mode at 1
    int32_t intraChromaPredMode = 0;
    int8_t qp = 0;
    int32_t mbKind = 0;
    int32_t cbp = 0; // bits 0-3 luma 8x8 blocks, bits 4-5 chroma value
    int8_t fieldFlag = 0;
    int8_t moreMbs = 1; // 0 for the last macroblock of the slice
    int8_t reencodeQp = 0;
    int8_t statsQpIntra = 0, statsQpInter = 0;
    // Read by the pixel coding: a second QP that only thins the levels
    // (above 51), and restriction bits (bit 2: code no residual; non-zero:
    // the record carries an earlier pass's result and is not re-decided).
    int16_t virtualQp = 0;
    uint32_t restrictionBits = 0;
    // Written by the pixel coding and the slice set-up, read by deblocking.
    int8_t cbQp = 0, crQp = 0;           // chroma QPs without the bit-depth offset
    uint32_t nonzeroBits = 0;            // bit 8r + 2c: luma 4x4 block (r, c) has coefficients
    int32_t sliceNumber = 0;
    uint8_t deblockIdc = 0;              // disable_deblocking_filter_idc of the slice
    int8_t filterOffsetA = 0, filterOffsetB = 0;
};

using AvcMbRecord = MbCodingRecord;

} // namespace tvcore
