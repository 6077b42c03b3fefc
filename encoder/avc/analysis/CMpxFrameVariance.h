// The frame-variance analyser: per-block luma variance and mean maps
// (8x8 up to 64x64), per-macroblock colour counts and their picture
// averages, and the block classes (six pairs of class maps, read by the
// quantiser as rounding fractions class / 512 and by the QP combiner as
// class offsets). The maps lie in one block of memory the owner provides.
#pragma once

#include <cstdint>
#include <vector>

namespace tvcore {

// The planes of a picture as the analyser reads them: pitches in samples;
// 16-bit pictures hold Cb and Cr interleaved, Cr one sample after Cb.
struct MpxAnalysisPlanes {
    int32_t chromaFormat = 1; // 1 4:2:0, 2 4:2:2
    const void* luma = nullptr;
    const void* cb = nullptr;
    const void* cr = nullptr;
    int16_t lumaPitch = 0, chromaPitch = 0;
    int16_t width = 0, height = 0;
};

namespace frames {
class CCommonFrame;
}
// The planes of one of the encoder's pictures (8-bit planar or 16-bit
// interleaved), as the analyser reads them.
MpxAnalysisPlanes MpxPlanesOf(const frames::CCommonFrame& picture);

class CMpxFrameVariance_C {
public:
    static constexpr uint32_t kFormat8Planar = 0x01000000u, kFormat16Interleaved = 0x80010000u;

    CMpxFrameVariance_C();
    virtual ~CMpxFrameVariance_C() = default;

    // Bytes of the map block for a picture size; Bind carves the same block.
    static int64_t GetBufferSize(int32_t width, int32_t height, int32_t withExtended, int32_t withFlagMap,
                                 int32_t heightShift);
    CMpxFrameVariance_C* Bind(void* memory, uint32_t format, const MpxAnalysisPlanes& picture, int32_t withExtended,
                              int32_t withFlagMap, int32_t heightShift);

    // Variance and mean maps of a band of luma rows [startRow, endRow).
    virtual int32_t CalcVarianceMaps(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int32_t withLevels,
                                     int32_t maxSize);
    virtual int32_t CalcVarianceMaps8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                      int32_t withLevels, int32_t maxSize);
    // Per-macroblock colour counts of a band.
    virtual void CountChromaHits(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int32_t bitShift);
    virtual void CountChromaHits8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow);
    virtual void CalcColourCounts8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow);
    virtual void CountColourClass(int32_t cls, const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                  int32_t bitShift);
    virtual void CountColourClass8(int32_t cls, const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow);
    // The three colour classes of one macroblock's 8x8 chroma positions.
    virtual void CountColourClasses(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t lumaPitch,
                                    int32_t chromaPitch, int32_t out[3]) const;
    // Frame/field adaptive pairs: the pair decision, its row of flags, and
    // the maps and colour counts from field or frame lines by that flag.
    virtual void MeasureLineDifferences(int32_t& adjacentSum, int32_t& twoApartSum, const uint8_t* block,
                                        int32_t pitch) const;
    int32_t IsFieldPair(const uint8_t* block, int32_t pitch) const;
    virtual void StorePairFlags(int32_t count, int32_t mbRow, const uint8_t* flags);
    virtual void CalcVarianceMapsMbaff(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow,
                                       int32_t withLevels);
    virtual void CalcColourCountsMbaff(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow);
    virtual void CountColourClassesField(int32_t fieldPair, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                         int32_t lumaPitch, int32_t chromaPitch, int32_t out[3]) const;
    // Activity (sum of absolute neighbour differences inside each block).
    virtual void CalcActivityMaps(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int32_t withLevels);
    virtual void CalcActivityMaps8(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int32_t withLevels);
    // Picture averages, after every band.
    virtual int32_t CalcAverageMinVariance(int32_t withLevels);
    virtual int32_t CalcAverageVariance16();
    virtual int32_t CalcAverageMean8();
    virtual int32_t CalcAverageMinVariancePlus1();

    double qpStepThresholds[12] = {};
    double qpStepThresholdExtra = 0;
    int32_t heightShift = 0;
    uint32_t sampleFormat = 0;
    int32_t extendedStats = 0;
    int32_t avgMinVar8 = 0, avgVar16 = 0, avgVar32 = 0, avgVar64 = 0, avgMean8 = 0, avgMinVar8Plus1 = 0;
    int32_t* varMap[4] = {};
    int32_t* meanMap[4] = {};
    int32_t* extMap[4] = {};
    int32_t* chromaHitMap = nullptr;
    int32_t* colourCountMap[3] = {};
    uint8_t* blockFlagMap = nullptr;

    // Pair p: classMap[2p] on the 8x8 grid, classMap[2p + 1] on the 16x16 grid.
    enum ClassPair { kOffsetClassI, kOffsetClassP, kBlockClassI, kBlockClassP, kBlockClass2I, kBlockClass2P };

    // Sizes both grids for a picture (or field) of the given luma size;
    // false when the memory cannot be had (the maps are then empty).
    bool AllocateClassMaps(int widthSamples, int heightSamples);

    int BlockInGrid(int size, int x, int y) const;
    // QP corrections of the macroblock at (x, y): from its smallest 8x8
    // variance against the picture, from a flat 16x16 variance, from its
    // colour counts. Never positive; 0 outside the macroblock grid.
    int32_t MbVarianceQpOffset(int x, int y, int mode) const;
    int32_t FlatMbQpOffset(int x, int y) const;
    int32_t ColourQpOffset(int x, int y, int mode) const;
    void SetBlockClasses(int size, int x, int y, int32_t activity, int32_t cost, int useCost);
    int32_t BlockClass(int x, int y, int size, int forI, int forP) const;
    int32_t BlockClass2(int x, int y, int size, int forI, int forP) const;
    int32_t ClassQpOffset(int x, int y, int size, int forI, int forP) const;

    int32_t blocksW[4] = {}, blocksH[4] = {}, blocksStride[4] = {};
    int32_t* classMap[12] = {};

private:
    // Statistics of an n-row by m-column block at (row, col) of the luma plane.
    template <typename T>
    void BlockStats(const MpxAnalysisPlanes& p, int row, int col, int rows, int cols, int32_t& var,
                    int32_t& mean) const;
    template <typename T>
    void VarianceLevels(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int lastLevel);
    template <typename T>
    void CountMacroblocks(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int32_t* map, int bitShift,
                          int cls);
    int32_t MacroblockMinimum(int bx, int by) const;
    template <typename T>
    void ActivityLevels(const MpxAnalysisPlanes& p, int32_t startRow, int32_t endRow, int32_t withLevels);
    // Class maps for callers that do not bind a block of their own.
    std::vector<int32_t> ownedClassMaps_;

    // The entry of the pair's map for the block at (x, y), falling back to
    // the 8x8 grid for a macroblock that does not fit the 16x16 one.
    int32_t ReadClass(ClassPair pair, int x, int y, int size) const;
};

} // namespace tvcore
