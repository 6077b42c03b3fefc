// The transform and scaling engine of one macroblock with 16-bit samples:
// forward transforms of the residual into the attached coefficient record,
// quantisation into levels (flat or through the scaling-matrix tables),
// dequantisation and the inverse DC transforms into the engine's work area,
// whose coefficients the picture's reconstruction reads.
#pragma once

#include <cstdint>

#include "AvcScalingLists.h"
#include "CMpxRoundingControl.h"
#include "CVBNObject.h"
#include "MacroblockCoefficients.h"

namespace tvcore {

struct QuantSet {
    int32_t qp = 0, qpMod6 = 0, qbits = 0, acOffset = 0, dcOffset = 0;
};

struct VirtualQuantSet {
    int32_t qp = 0, qpMod6 = 0, qbits = 0;
    uint64_t acOffset = 0, dcOffset = 0;
};

// Adaptive rounding of one low-frequency coefficient; 1 when *result differs
// from the current offset.
int AdjustRoundingOffset(int qIndex, int width, int height, int position, int64_t magnitude, int64_t level,
                         int qbits, int32_t current, int32_t* result);

class CAvcTransformScaling : public CVBNObject {
public:
    CAvcTransformScaling() = default;
    ~CAvcTransformScaling() override;

    uint32_t Create(int profileIdc, const CAvcQuantMatrixTables* tables, const CMpxRoundingControl* rounding);
    void Attach(MacroblockCoefficients* c);
    void SetSliceParams(int8_t chromaQpIndexOffset, int roundingMode);
    void SetMacroblockQp(int16_t sequenceMode, int16_t pictureMode, int qpY, int virtualQp, int sliceType, int intra,
                         int qpBdOffsetY, int qpBdOffsetC);
    void SelectLuma();
    void SelectChroma();

    // Forward transforms.
    virtual void Forward4x4(const int32_t* residual, int block, uint32_t word);
    virtual void ForwardLuma4x4(const int32_t* residual, uint32_t word);
    virtual void ForwardChroma420(const int32_t* residual);
    virtual void ForwardChroma422(const int32_t* residual);
    virtual void ForwardLumaDc();
    virtual void ForwardChromaDc420();
    virtual void ForwardChromaDc2x2(int component);
    virtual void ForwardChromaDc2x4(int component);
    virtual void Forward8x8(const int32_t* residual, int block8, uint32_t word);
    virtual void ForwardLuma8x8(const int32_t* residual, uint32_t word);

    // DC quantisation dispatch and quantisers.
    virtual int QuantLumaDc();
    virtual int QuantChromaDc2x2(int component, int intra);
    virtual int QuantChromaDc2x4(int component, int intra);
    virtual int QuantLumaDcScaled(int list);
    virtual int QuantChromaDc2x2Scaled(int component, int list);
    virtual int QuantChromaDc2x4Scaled(int component, int list);
    virtual int QuantLumaDcFlatClipped();
    virtual int QuantChromaDc2x2FlatClipped(int component);
    virtual int QuantLumaDcFlat();
    virtual int QuantChromaDc2x2Flat(int component);
    virtual int QuantChromaDc2x4Flat(int component);

    // 4x4 and 8x8 quantisers.
    virtual uint32_t Quant4x4Flat(int block, uint32_t* mask);
    virtual uint32_t QuantAc4x4Flat(int block, uint32_t* mask);
    virtual uint32_t Quant4x4Scaled(int block, uint32_t* mask, int list, int first);
    virtual int Quant8x8(int block8, uint32_t word);
    virtual void QuantLuma8x8(int16_t* results, uint32_t word);

    // Dequantisation and inverse DC transforms.
    virtual void InverseLumaDc();
    virtual void InverseChromaDc2x2(int component);
    virtual void InverseChromaDc2x4(int component);
    virtual void DequantLumaDc();
    virtual void DequantLumaDcFlat();
    virtual void DequantLumaDcScaled(int list);
    virtual void DequantChromaDc2x2(int component, int intra);
    virtual void DequantChromaDc2x2Flat(int firstBlock);
    virtual void DequantChromaDc2x2Scaled(int firstBlock, int list);
    virtual void DequantChromaDc2x4(int component, int intra);
    virtual void DequantChromaDc2x4Flat(int component);
    virtual void DequantChromaDc2x4Scaled(int component, int list);
    virtual void Dequant4x4Flat(int block, uint32_t* mask);
    virtual void DequantAc4x4Flat(int block, uint32_t* mask);
    virtual void Dequant4x4Scaled(int block, uint32_t* mask, int list, int first);
    virtual void Dequant8x8(int block8, uint32_t word);
    virtual void DequantLuma8x8(uint32_t word);
    virtual void DequantChromaAc420(int firstBlock, int component, int intra);
    virtual void DequantChromaAc422(int component, int intra);

    // Per-macroblock operations.
    uint32_t QuantLumaAc4x4(int block, int, int flat, int list);
    uint32_t QuantLuma4x4(int block, int, int flat, int list);
    void QuantLuma4x4All(uint16_t* results, int intra);
    void QuantChromaAc420(int firstBlock, int component, int intra, uint16_t* results);
    void QuantChromaAc422(int component, int intra, uint16_t* results);
    void DequantLumaAcAll(int, int flat, int list);
    void DequantLuma4x4(int block, int, int flat, int list);
    void DequantLuma4x4All(int intra);
    void GatherLumaDc();
    void GatherChromaDc420(int component);
    void GatherChromaDc422(int component);

    // The 8x8 transform needs the quantisation tables (there is no flat 8x8 path).
    bool Has8x8Entry() const { return currentEntry_[3] != nullptr; }
    // 1 when list l runs the flat operations for this macroblock.
    int IsFlat(int list) const;
    bool HasMatrices() const;

    int32_t* Levels(int block) const;
    uint32_t* Mask(int block) const;
    int32_t* ChromaDcLevels(int component) const { return component ? coeffs_->crDcCoeffs : coeffs_->cbDcCoeffs; }

    // Work area views.
    int32_t* dequant = nullptr;        // 512, block layout as the levels
    int32_t* dequantLumaDc = nullptr;  // 16, by luma block
    int32_t* dequantChromaDc = nullptr; // 16, spatial order per component
    int32_t profileIdc = 0;
    int32_t interFlag = 0;
    int32_t lumaBitDepth = 8;
    int32_t chromaQpIndexOffset = 0;
    QuantSet current, luma, chroma;
    int32_t virtualQpFlag = 0;
    VirtualQuantSet currentVirtual, lumaVirtual, chromaVirtual;
    const CAvcQuantMatrixTables* tables = nullptr;
    int16_t sequenceMatrixMode = 0, pictureMatrixMode = -1;
    uint8_t intraFlag = 0;
    uint32_t codedBlockWord = 0;
    uint8_t rowMasks8x8[32] = {};
    int32_t roundingSliceKind = 2, roundingMode = 0;
    const CMpxRoundingControl* rounding = nullptr;

private:
    int ChosenMode(int list) const;
    const uint8_t* Entry(int list) const; // 4x4 entry of the list's plane
    void FillOffsets4x4(int32_t* o) const;
    void FillOffsets4x4Virtual(int64_t* o) const;
    int32_t Mode0Offset4x4(int qp) const { return (interFlag ? 5472 : 10912) * (1 << (qp / 6)); }
    bool VirtualZero(int64_t a, int64_t w, uint64_t offset, int shift) const;

    MacroblockCoefficients* coeffs_ = nullptr;
    void* work_ = nullptr;
    const uint8_t* currentEntry_[4] = {};
};

} // namespace tvcore
