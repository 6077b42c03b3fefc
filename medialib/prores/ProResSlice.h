// Pictures, slices and macroblock-row jobs: the picture header and slice
// table that cut a picture into jobs, and the decoding of one slice into
// its output macroblocks.
#pragma once

#include <cstdint>

#include "prores/ProResAlpha.h"
#include "prores/ProResIdct.h"
#include "prores/ProResTypes.h"

// What every job and slice of one picture reads.
struct ProResPictureContext
{
    const uint8_t* data = nullptr; // the picture header
    int32_t size = 0;              // bytes from the header to the end of the frame
    uint8_t* destination = nullptr;
    int32_t destinationStride = 0;
    int32_t bufferRows = 0;
    int32_t width = 0;
    int32_t rows = 0; // before reduction
    int hshift = 0;
    int vshift = 0;
    int chromaFormat = 2;
    int blocksPerMacroblock = 8;
    const int8_t* scanTable = nullptr;
    int coefficientsPerBlock = 64;
    ProResAlphaDecoder alpha;
    ProResIdct idct = nullptr;
    int precision = 8;
    const ProResOutputConverter* converter = nullptr;
    int32_t matrix = 1;
    const uint8_t* lumaMatrix = nullptr;
    const uint8_t* chromaMatrix = nullptr;
};

struct ProResSliceRecord
{
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t width = 0; // macroblocks
    int32_t rows = 0;  // output rows, 0 to 16 >> v
    ProResRowWriter writer = nullptr;
    uint8_t* destination = nullptr;
    int32_t destinationStride = 0;
    uint8_t* alphaPlane = nullptr;
    int32_t alphaStride = 0;
    const ProResPictureContext* picture = nullptr;
};

struct ProResRowJob
{
    ProResSliceRecord* slices = nullptr;
    int32_t sliceCount = 0;
    int32_t macroblocks = 0;
    uint8_t* destination = nullptr;
    uint8_t result = 0; // AND of the slices' results
    uint8_t outOfMemory = 0;
};

struct ProResPictureLayout
{
    int32_t headerSize = 0;
    int32_t mbWidth = 0;
    int32_t mbRows = 0;
    int32_t slicesPerRow = 0;
    int32_t sliceWidth = 0;
    int32_t sliceCount = 0;
};

// Per worker: the quantisation matrices times the current scale.
struct alignas(16) ProResDequantState
{
    int16_t luma[64];
    int16_t chroma[64];
    int32_t scale = 0; // 0: none computed yet
};

int32_t ProResSlicesPerRow(int32_t mbWidth, int log2SliceWidth);

// Reads the picture header of the picture; a zero layout when it is not
// usable (no bytes, header under 8 bytes or past the data, slice table past
// the data, or a slice count that disagrees with the picture size).
ProResPictureLayout ProResReadPictureHeader(const ProResPictureContext& picture);

// The big-endian 32-bit picture size at bytes 1..4 (0 past the data).
uint32_t ProResPictureSize(const uint8_t* data, int32_t size);

// Fills layout.mbRows jobs and layout.sliceCount slice records. A slice
// whose size runs past the picture's bytes gets size 0 and is skipped.
void ProResFillJobs(const ProResPictureContext& picture, const ProResPictureLayout& layout, ProResRowJob* jobs,
                    ProResSliceRecord* slices);

// Decodes one slice and writes its macroblocks; returns 1 when the slice is
// opaque (or has no alpha), the alpha decoder's result when alpha is
// decoded, 0 for an unusable slice header (nothing written).
int ProResDecodeSlice(ProResDequantState& state, const ProResSliceRecord& slice);
