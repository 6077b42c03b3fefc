// Loop-filter kernels for one edge of one macroblock on 16-bit samples:
// luma and one chroma component (sample step 2 in the interleaved plane),
// bS 4 and bS below 4, whole edges and single-field halves. Thresholds and
// tC0 scale with the plane's bit depth (8 + bitDepthShift).
#pragma once

#include <cstdint>

namespace tvcore {

// alpha' for indexA 0..51, then beta' for indexB 0..51.
extern const uint8_t kHmlAlphaBeta[104];
// tC0' by indexA and strength (0..3; strength 0 gives 0).
extern const uint8_t kHmlTc0[52][4];

// p addresses p3 of the first line, q addresses q0.
void HmlP16LumaVerEdgeBs4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, uint32_t bitDepthShift);
void HmlP16LumaVerEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, const uint8_t* bS,
                            const uint8_t* tC0, uint32_t bitDepthShift);
void HmlP16LumaHorEdgeBs4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, uint32_t bitDepthShift);
void HmlP16LumaHorEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, const uint8_t* bS,
                            const uint8_t* tC0, uint32_t bitDepthShift);
void HmlP16LumaVerEdgeFieldBs4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, uint32_t bitDepthShift);
void HmlP16LumaVerEdgeFieldBsLt4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, const uint8_t* bS,
                                 const uint8_t* tC0, uint32_t bitDepthShift);
void HmlP16ChromaVerEdgeBs4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, uint32_t bitDepthShift,
                            int count);
void HmlP16ChromaVerEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, const uint8_t* bS,
                              const uint8_t* tC0, uint32_t bitDepthShift, int count);
void HmlP16ChromaHorEdgeBs4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, uint32_t bitDepthShift,
                            int count);
void HmlP16ChromaHorEdgeBsLt4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, const uint8_t* bS,
                              const uint8_t* tC0, uint32_t bitDepthShift, int count);
void HmlP16ChromaVerEdgeFieldBs4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB,
                                 uint32_t bitDepthShift, int count);
void HmlP16ChromaVerEdgeFieldBsLt4(uint16_t* p, uint16_t* q, int step, int indexA, int indexB, const uint8_t* bS,
                                   const uint8_t* tC0, uint32_t bitDepthShift, int count);

} // namespace tvcore
