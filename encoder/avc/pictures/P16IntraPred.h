// Intra prediction of 16-bit pictures, written in place over the block from
// the reconstructed neighbours in the same picture: Intra_16x16, chroma
// (both components of the interleaved plane), Intra_4x4 and Intra_8x8 with
// reference filtering, plus the 8x8 directional routines that work from
// prepared (already filtered) reference arrays for the mode search.
#pragma once

#include <cstdint>

namespace tvcore {

// Availability bits of the mode bytes and words.
enum : uint32_t {
    kIntraNoTopRight = 0x20,
    kIntraNoLeft = 0x40,
    kIntraNoTop = 0x80,
    kIntraNoTopLeft = 0x100,
};

void AvcPredIntra16x16P16(uint16_t* block, int pitch, uint32_t mode, uint32_t availability, int s);
void AvcPredIntra16x16VerticalP16(uint16_t* block, int pitch);
void AvcPredIntra16x16HorizontalP16(uint16_t* block, int pitch);
void AvcPredIntra16x16DcP16(uint16_t* block, int pitch, uint32_t availability, int s);
void AvcPredIntra16x16PlaneP16(uint16_t* block, int pitch, int s);

// Mode word: mode in bits 0-1 (0 DC, 1 horizontal, 2 vertical, 3 plane),
// availability code in bits 21 and up (bit 0 lower left half, bit 1 upper
// left half, bit 2 top unavailable).
void AvcPredIntraChromaP16(uint16_t* cb, uint16_t* cr, int pitch, uint32_t modeWord, int rows, int s);
void AvcPredIntraChromaDcP16(uint16_t* block, int pitch, int rows, uint32_t code, int s);
void AvcPredIntraChromaPlaneP16(uint16_t* block, int pitch, int rows, int s);
void AvcPredIntraChromaHorizontalP16(uint16_t* block, int pitch, int rows);
void AvcPredIntraChromaVerticalP16(uint16_t* block, int pitch, int rows);

// Mode byte: mode in bits 0-3 (9..15 leave the block untouched) and the
// availability bits above.
void AvcPredIntra4x4P16(uint16_t* block, int pitch, uint32_t modeByte, int s);
void AvcPredIntra4x4QuadP16(uint16_t* quadrant, int pitch, const uint32_t* modeBytes, int s);
void AvcPredReconstruct4x4QuadP16(uint16_t* quadrant, int pitch, const int32_t* coeffs, const uint32_t* patterns,
                                  const uint32_t* modeBytes, int s);

void AvcPredIntra8x8P16(uint16_t* block, int pitch, uint32_t modeByte, int s);
// Filtered top row p'[0..15,-1] and the filtered corner at left[-1] with the
// left column p'[-1,0..7] at left[0..7].
void AvcFilterIntra8x8TopP16(uint16_t* top, const uint16_t* block, int pitch, uint32_t modeByte);
void AvcFilterIntra8x8LeftP16(uint16_t* left, const uint16_t* block, int pitch, uint32_t modeByte);

// Directional 8x8 modes from filtered arrays; top[-1] and left[-1] hold the
// filtered corner.
void AvcPredIntra8x8VerticalP16(uint16_t* dst, int pitch, const uint16_t* top);
void AvcPredIntra8x8HorizontalP16(uint16_t* dst, int pitch, const uint16_t* left);
void AvcPredIntra8x8DiagDownLeftP16(uint16_t* dst, int pitch, const uint16_t* top);
void AvcPredIntra8x8VerticalLeftP16(uint16_t* dst, int pitch, const uint16_t* top);
void AvcPredIntra8x8DiagDownRightP16(uint16_t* dst, int pitch, const uint16_t* top, const uint16_t* left);
void AvcPredIntra8x8VerticalRightP16(uint16_t* dst, int pitch, const uint16_t* top, const uint16_t* left);
void AvcPredIntra8x8HorizontalDownP16(uint16_t* dst, int pitch, const uint16_t* top, const uint16_t* left);
void AvcPredIntra8x8HorizontalUpP16(uint16_t* dst, int pitch, const uint16_t* left);

} // namespace tvcore
