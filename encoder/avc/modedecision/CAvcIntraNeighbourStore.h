// Line buffer of an intra macroblock search: which macroblocks of the slice
// may serve as intra neighbours, the modes of their right-column and
// bottom-row 4x4 blocks, and the availability flags of the current
// macroblock's 4x4 and 8x8 blocks (0x80 top, 0x40 left, 0x20 top right,
// 0x200 top left unavailable). Frame and field pictures, and MBAFF frames
// (pair order, two entries per pair, frame or field pairs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvcore {

class CAvcIntraNeighbourStore {
public:
    struct Entry {
        int8_t modes[7]; // blocks 5, 7, 13, 10, 11, 14, 15
        uint8_t kind;    // 0 unavailable, 0x80 coded without intra, 0x88 intra
    };

    uint32_t Alloc(int mbWidth, int mbHeight, int mbaff);
    void SetSliceFlags(int constrainedIntra, int fieldPicture);
    void StartSlice(int firstMbAddress);
    // Positions the store on the macroblock (raster order within the slice,
    // pair order in an MBAFF frame, where the pair is coded as frames).
    void Position(int mbX, int mbY);
    // MBAFF frame: positions on a macroblock of a pair coded as fields or
    // frames, sets the neighbour offsets, the left modes of its four rows
    // and the pair's field flag.
    void PositionInPair(int mbX, int mbY, int fieldMb);
    // MBAFF frame (sized for pairs and not a field picture).
    bool PairMode() const { return mbaff && !fieldPicture; }
    void BlockFlags4x4();
    void BlockFlags8x8();
    // Writes the current entry and advances: kind bit 0..2 intra; modes4x4 /
    // modes8x8 of an Intra NxN macroblock (kind 1).
    void StoreMb(int kind, int transform8x8, const uint8_t* modes4x4, const uint8_t* modes8x8);

    bool Available(int offset) const;
    // Most probable mode of 4x4 block b (8x8 block b / 4) of the current
    // macroblock, whose own modes so far are given.
    int MostProbableMode(const uint8_t* modes4x4, const uint8_t* modes8x8, int b, bool block8x8) const;
    const Entry& At(int offset) const { return entries[std::size_t(current + offset)]; }

    std::vector<Entry> entries;
    int32_t mbWidth = 0, mbHeight = 0;
    uint16_t entryCount = 0;
    uint16_t current = 0;
    int16_t constrainedIntra = 0, fieldPicture = 0;
    int16_t blockFlags[16] = {};
    int16_t topRightOffset = 3;
    int8_t leftOffset = -1, topLeftOffset = 1, topOffset = 2;
    int8_t secondLeftOffset = -1; // MBAFF: the other macroblock of the left pair
    uint8_t mbaff = 0;
    // MBAFF: one byte per pair, nonzero for a pair coded as fields.
    std::vector<uint8_t> pairFieldFlags;
    // MBAFF: left neighbour modes of rows 0..3 of the current macroblock.
    int8_t leftModes[4] = {-1, -1, -1, -1};
};

} // namespace tvcore
