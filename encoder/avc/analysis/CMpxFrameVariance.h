// The frame-variance analyser's block classes: per 8x8 block and per
// macroblock, six pairs of class maps filled from each macroblock's
// activity and motion cost, read by the quantiser (rounding fractions
// class / 512) and the QP combiner (class offsets). The variance, mean and
// colour maps of the analyser come with the source analysis.
#pragma once

#include <cstdint>
#include <vector>

namespace tvcore {

class CMpxFrameVariance_C {
public:
    // Pair p: classMap[2p] on the 8x8 grid, classMap[2p + 1] on the 16x16 grid.
    enum ClassPair { kOffsetClassI, kOffsetClassP, kBlockClassI, kBlockClassP, kBlockClass2I, kBlockClass2P };

    // Sizes both grids for a picture (or field) of the given luma size;
    // false when the memory cannot be had (the maps are then empty).
    bool AllocateClassMaps(int widthSamples, int heightSamples);

    int BlockInGrid(int size, int x, int y) const;
    void SetBlockClasses(int size, int x, int y, int32_t activity, int32_t cost, int useCost);
    int32_t BlockClass(int x, int y, int size, int forI, int forP) const;
    int32_t BlockClass2(int x, int y, int size, int forI, int forP) const;
    int32_t ClassQpOffset(int x, int y, int size, int forI, int forP) const;

    int32_t blocksW[2] = {}, blocksH[2] = {}, blocksStride[2] = {};
    std::vector<int32_t> classMap[12];

private:
    // The entry of the pair's map for the block at (x, y), falling back to
    // the 8x8 grid for a macroblock that does not fit the 16x16 one.
    int32_t ReadClass(ClassPair pair, int x, int y, int size) const;
};

} // namespace tvcore
