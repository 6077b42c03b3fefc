// Output pixel formats of the frame decoder and the choice of the row
// writers that put each decoded macroblock into them.
#pragma once

#include <cstdint>

#include "prores/ProResTypes.h"

// Bytes per pixel of a code for row sizes (0 for unknown codes and v210).
uint32_t ProResBytesPerPixel(uint32_t code);

// Sample precision of a working format: 8, 10 or 13 bits (0: none).
int ProResPrecision(uint32_t workingFormat);

// Fills the converter for a frame. A null first writer means the
// combination cannot be decoded.
void ProResSelectConverter(ProResOutputConverter& converter, const ProResPixelBuffer* buffer, int chromaFormat,
                           int hshift, int vshift, bool hasAlpha);

// Vector members are used when the processor has them (always on x86-64);
// tests switch them off to compare against the plain twins.
void ProResSetVectorWriters(bool enabled);
bool ProResVectorWritersEnabled();

// Writers by name, for the tests of each family.
enum class ProResWriterKind {
    k2vuy,
    kW216,
    kV216,
    kV216Streaming,
    kY416,
    kV408,
    kY408,
    kR408,
    kR4fl,
    kArgb,
    kBgra,
    kN302,
    kR10k,
    kR210,
    kB64a,
};
// The (first, second) pair of a family; plainTwin picks the scalar members
// even where vector members exist. Null when the geometry has none.
void ProResWriterPair(ProResWriterKind kind, int chromaFormat, int hshift, int vshift, bool alpha, bool plainTwin,
                      ProResRowWriter* first, ProResRowWriter* second);
