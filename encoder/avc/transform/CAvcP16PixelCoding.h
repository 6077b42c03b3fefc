// Macroblock pixel coding of 16-bit pictures: the views of the current
// picture (source view and reconstruction view), the transform and
// quantisation engine with its rounding control, and the intra coding of a
// macroblock: prediction into the reconstruction, residual, levels into the
// macroblock's coefficient record, reconstruction in place and the coded
// block pattern in the macroblock's record.
#pragma once

#include <cstdint>
#include <memory>

#include "AvcMbRecord.h"
#include "CAvcIntraModePredictor16bit.h"
#include "CAvcIntraNeighbourStore.h"
#include "CAvcP16Frame.h"
#include "CAvcTransformScaling.h"
#include "CMpxRoundingControl.h"

namespace tvcore {

class CMpxFrameVariance_C;


// Neighbour availability of a macroblock: A left, B above, C above right,
// D above left.
struct IntraNeighbours {
    bool a = false, b = false, c = false, d = false;
};

// Availability flags of the prediction kernels for a 4x4 block (0x20 top
// right, 0x40 left, 0x80 top unavailable).
uint32_t IntraFlags4x4(const IntraNeighbours& n, int block);
// The word CAvcP16Frame::PredictIntra8x8 takes for an 8x8 quarter.
uint32_t IntraWord8x8(const IntraNeighbours& n, int quarter);
// Intra_16x16 availability value: 0x80 top, 0x40 left unavailable.
uint32_t IntraFlags16x16(const IntraNeighbours& n);
// Chroma availability code (bits 21 and up of the chroma mode word).
uint32_t IntraChromaCode(const IntraNeighbours& n);

class CAvcP16PixelCoding_base : public CVBNObject {
public:
    CAvcP16PixelCoding_base();
    ~CAvcP16PixelCoding_base() override;

    // Creates the view, engine and rounding control of the processor level;
    // 0xFFFFFFFF for a level without classes.
    uint32_t CreateCodingObjects(int cpuLevel, int profileIdc, int levelIdc, int mbaff,
                                 const CAvcQuantMatrixTables* tables);
    // Structure 1 top field, 2 bottom field, 3 frame.
    void SetPicture(const frames::CMpxP16Frame& source, const frames::CMpxP16Frame& reconstruction, int structure, int intra,
                    int mbWidth, int lumaDepthM8, int chromaDepthM8, int chromaFormatIdc, int separateColourPlane,
                    int chromaQpIndexOffset, int roundingMode, int16_t spsListSet, int16_t ppsListSet);

    frames::CAvcP16Frame sourceView;
    frames::CAvcP16Frame* reconView = nullptr;
    CAvcTransformScaling* engine = nullptr;
    CMpxRoundingControl* roundingControl = nullptr;
    int32_t mbaffFlag = 0;
    int32_t fieldPicture = 0;
    int32_t qpBdOffsetY = 0;
    int32_t chromaQpOffset = 0;
    int16_t spsListSet = -1, ppsListSet = -1;

private:
    void ReleaseObjects();
};

class CAvcP16PixelCoding_intra_C : public CAvcP16PixelCoding_base {
public:
    ~CAvcP16PixelCoding_intra_C() override;

    void SetPictureParams(int constrainedIntra, uint32_t w4, uint32_t o4, uint32_t w8, uint32_t o8, uint32_t w16,
                          uint32_t o16);
    void StartSlice(int firstMb, int sliceType);
    void EndSlice() {}

    // Creates the mode predictor and its neighbour store. tools: bit 0
    // Intra 16x16, bit 1 Intra 4x4, bit 2 Intra 8x8 (profiles 66 and 77 lose
    // 8x8); redecision 3 full, 1 partial (16x16 against 4x4).
    uint32_t SetupPredictor(int mbWidth, int mbHeight, int profileIdc, uint32_t tools, int refineMode,
                            int redecision, int lumaDepthM8);
    // Per macroblock, in coding order, before and after the coding; in an
    // MBAFF frame with the field flag of the macroblock's pair.
    void LocateNeighbours(int mbX, int mbY, int fieldMb = 0);
    void StoreMbModes(const MbCodingRecord& record);
    // Decides the luma type and modes and the chroma mode on the source
    // against the reconstructed neighbours, then codes the macroblock. With
    // an analyser and rounding mode 2 outside B slices, the rounding offsets
    // follow the macroblock's activity classes.
    uint32_t DecideAndCodeMb(MbCodingRecord& record, MacroblockCoefficients& coeffs, int mbX, int mbY,
                             int chromaFormatIdc, const CMpxFrameVariance_C* analyser = nullptr);

    // Positions both views on the macroblock and attaches the coefficient
    // record with every block mask set.
    void BeginMacroblock(MbCodingRecord& record, MacroblockCoefficients& coeffs, int mbX, int mbY);
    // Codes an intra macroblock with the type, modes and chroma word of the
    // record as they stand; kStatusUnwritableRecord for a mode no kernel has
    // (4x4 or 8x8 mode above 8) or an 8x8 transform without quantisation tables.
    uint32_t CodeMb(MbCodingRecord& record, MacroblockCoefficients& coeffs, int mbX, int mbY, int chromaFormatIdc);

    int32_t sliceType = 2;
    int32_t constrainedIntra = 0;
    uint32_t weights[6] = {32, 1024, 32, 0, 0, 512};
    int32_t lumaDepthM8 = 0;
    uint32_t toolFlags = 7;
    int32_t refineMode = 0, redecisionFlags = 1;
    int32_t perBlockSwitch = 1;
    IntraNeighbours neighbours;
    std::unique_ptr<CAvcIntraModePredictor16bit> predictor;
    std::unique_ptr<CAvcIntraNeighbourStore> store;

private:
    void CodeChroma(MbCodingRecord& r, int chromaFormatIdc, bool residual);
    uint32_t CodeLuma(MbCodingRecord& r, bool residual, bool refineBlocks = false);
    // Modes kept as they are: only their availability flags are renewed.
    void RefreshAvailability(MbCodingRecord& r);
    // Chroma QPs and the coded-block bitmap the loop filter reads.
    void PublishDeblockingValues(MbCodingRecord& r, const MacroblockCoefficients& c) const;
};

} // namespace tvcore
