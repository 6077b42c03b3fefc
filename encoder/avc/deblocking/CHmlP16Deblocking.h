// The loop filter of 16-bit reconstructed pictures (4:2:0 and 4:2:2, frame,
// field and MBAFF pictures): per macroblock the boundary strengths, indexA/indexB
// and tC0 of its vertical edges are derived from the macroblock records and
// the edges filtered, then the same for its horizontal edges. The object
// also extends the borders of a finished picture into its margins.
#pragma once

#include <cstdint>

#include "AvcMbRecord.h"
#include "CVBNObject.h"

namespace tvcore {

struct EdgeParameterSet {
    uint8_t lumaBs[4][4];
    uint8_t chromaBs[4][4]; // 4:2:2: the strengths before the 8x8-transform masking
    struct Plane {
        uint8_t tc0[4][4];
        uint8_t indexAEdge, indexAInner, indexBEdge, indexBInner;
    } plane[3]; // luma, Cb, Cr
};

// MBAFF edges between a field and a frame macroblock, filtered in two
// halves: half 0 belongs to the upper (or top-field) neighbour, half 1 to
// the lower (or bottom-field) one.
struct MixedEdgeSet {
    uint8_t bs[2][4];
    struct Plane {
        uint8_t tc0[2][4];
        uint8_t indexA[2], indexB[2];
    } plane[3]; // luma, Cb, Cr
};

class CHmlP16Deblocking : public CVBNObject {
public:
    uint32_t Init() { return status; }
    uint32_t SetSize(int widthMbs, int heightMbs);
    // A field picture passes its field's planes and strides; heights set by
    // SetSize count the frame's macroblock rows.
    uint32_t SetPicture(uint16_t* luma, uint16_t* cb, uint16_t* cr, int lumaStride, int chromaStride, int fieldPicture,
                        int mbaff, int sliceFilterControl, const MbCodingRecord* records, int lumaShift,
                        int chromaShift, int chromaFormatIdc);
    uint32_t FilterPicture();
    // Filters count macroblocks from (firstColumn, firstRow) on, in raster
    // order (pair order in an MBAFF frame, whose first row is a pair's top).
    uint32_t FilterRange(int firstColumn, int firstRow, int count);
    uint32_t PadLeftRight(int lumaWidth, int chromaWidthPairs, int lumaLines, int chromaLines, int padChroma);
    uint32_t PadTopBottom(int lumaWidth, int chromaWidthPairs, int lumaLines, int chromaLines, int lumaPadX,
                          int chromaPadX, int lumaPadY, int chromaPadY);

    void DeriveIntraVerticalEdges(int x, int y);
    void DeriveIntraHorizontalEdges(int x, int y);
    void DeriveInterVerticalEdges(int x, int y);
    void DeriveInterHorizontalEdges(int x, int y);

    // MBAFF frames: edges of a macroblock of a field or frame pair.
    void DeriveMbaffVerticalEdges(int x, int y);
    void DeriveMbaffHorizontalEdges(int x, int y);

    EdgeParameterSet edges{};
    MixedEdgeSet mixed{};
    int widthMbs = 0, heightMbs = 0;
    int mbaffFrame = 0;
    // Set by the edge derivations: the current edge is filtered in two
    // halves; a field macroblock's top neighbour is a frame macroblock;
    // the current macroblock is a field macroblock.
    int mixedEdge = 0, topIsFrame = 0, currentField = 0;

private:
    const MbCodingRecord& Rec(int x, int y) const { return records_[y * widthMbs + x]; }
    void FilterMb(int x, int y, bool sliceBounded);
    void FilterMbaffMb(int x, int y, bool sliceBounded);
    void SetIndices(const MbCodingRecord* p, const MbCodingRecord& q, bool edge);
    void SetMixedIndices(int half, const MbCodingRecord& p, const MbCodingRecord& q);
    void FinishMixed();
    void FilterLumaMbaff(int x, int y, bool vertical);
    void FilterChromaMbaff(int x, int y, bool vertical);
    void FinishEdges(int x, int y, bool vertical, bool intraCurrent, bool innerDone);
    int MotionDiffers(const MbCodingRecord& a, int ea, const MbCodingRecord& b, int eb) const;
    void FilterLuma(int x, int y, bool vertical);
    void FilterChroma(int x, int y, bool vertical);

    uint16_t* luma_ = nullptr;
    uint16_t* cb_ = nullptr;
    int lumaStride_ = 0, chromaStride_ = 0;
    int fieldPicture_ = 0, sliceFilterControl_ = 1;
    const MbCodingRecord* records_ = nullptr;
    int lumaShift_ = 0, chromaShift_ = 0, chromaFormat_ = 1;
    int mbHeightC_ = 8, mbWidthC_ = 8;
};

// Border extension of a 16-bit picture (luma and interleaved chroma).
void HmlP16PadLeftRight(int lumaWidth, int lumaLines, int lumaStride, int chromaWidthPairs, int chromaLines,
                        int chromaStride, uint16_t* luma, uint16_t* chroma, int padChroma);
void HmlP16PadTopBottom(int lumaWidth, int lumaLines, int lumaStride, int lumaPadX, int lumaPadY, int chromaWidthPairs,
                        int chromaLines, int chromaStride, int chromaPadX, int chromaPadY, uint16_t* luma,
                        uint16_t* chroma);

} // namespace tvcore
