// The picture of the 16-bit pixel coder: a 16-bit picture with a current
// macroblock. After SetMacroblock every operation works on that macroblock:
// intra prediction written into the picture, residual formation against a
// source view positioned on the same macroblock, and reconstruction of
// dequantised coefficients added to the prediction in place.
#pragma once

#include <cstdint>

#include "PictureClasses.h"

namespace tvcore::frames {

class CAvcP16Frame : public CMpxP16Frame {
public:
    CAvcP16Frame() = default;
    ~CAvcP16Frame() override;
    void FreeStorage() override;

    virtual uint32_t AllocateWorkBuffers(uint32_t unused, uint8_t workParam);
    virtual uint32_t SetUserMode(int16_t value);
    virtual uint32_t InstallKernels();
    virtual void SetMacroblock(uint32_t mbX, uint32_t mbY, uint16_t fieldMb);
    virtual void LoadMacroblock(const uint16_t* samples);

    virtual void PredictIntra16x16(uint16_t mode, uint16_t neighbours);
    virtual void PredictIntraChroma(uint32_t modeWord);
    virtual void PredictIntraChromaEntry1(uint32_t modeWord) { PredictIntraChroma(modeWord); }
    virtual void PredictIntraChromaEntry2(uint32_t modeWord) { PredictIntraChroma(modeWord); }
    virtual void PredictIntra4x4(uint32_t block, uint32_t modeByte);
    virtual void FormLumaResidual16x16(int32_t* out, const CAvcP16Frame& source) const;
    virtual void FormLumaResidual4x4(uint32_t block, int32_t* out, const CAvcP16Frame& source) const;
    virtual void FormChromaResidual4x4(uint32_t block, int32_t* out, const CAvcP16Frame& source) const;
    virtual void FormChromaResidual420(int32_t* out, const CAvcP16Frame& source) const;
    virtual void FormLumaResidual8x8(uint32_t block, int32_t* out, const CAvcP16Frame& source) const;
    virtual void FormChromaResidual422(int32_t* out, const CAvcP16Frame& source) const;
    virtual void ReconstructLuma4x4(uint32_t block, const int32_t* coeffs, uint32_t pattern);
    virtual void ReconstructChroma4x4(uint32_t block, const int32_t* coeffs, uint32_t patternCb, uint32_t patternCr);
    virtual void ReconstructLumaBlocks4x4(const int32_t* coeffs, const uint32_t* patterns);
    virtual void ReconstructChroma420(const int32_t* coeffs, const uint32_t* patterns);
    virtual void ReconstructChroma422(const int32_t* coeffs, const uint32_t* patterns);
    virtual void ReconstructLuma8x8(uint32_t block, const int32_t* coeffs, const uint32_t* pattern);
    // Refuses a mode outside 0..8 (returns 1) instead of reaching a kernel.
    virtual uint32_t PredictIntra8x8(uint32_t block, uint32_t modeWord);
    virtual void ReconstructLuma8x8Pattern(uint32_t block, const int32_t* coeffs, uint32_t pattern);
    virtual void ReconstructLumaBlocks8x8(const int32_t* coeffs, const uint32_t* patterns);

    virtual uint16_t* LumaRow(uint32_t n) const { return m_pMbLuma + n * LumaStep(); }
    virtual uint16_t* CbRow(uint32_t n) const { return m_pMbCb + n * ChromaStep(); }
    virtual uint16_t* CrRow(uint32_t n) const { return m_pMbCr + n * ChromaStep(); }
    virtual uint32_t KernelTableSize() const { return 256; }
    virtual void FillKernelTable(void* block);

    int LumaStep() const { return m_nLumaPitch << m_nFieldMb; }
    int ChromaStep() const { return m_nChromaPitch << m_nFieldMb; }
    int ChromaRows() const { return m_nChromaFormat == kChroma422 ? 16 : 8; }
    uint16_t* LumaAt(int x, int y) const
    {
        return Luma() + int64_t(y - int(m_nTag[1])) * m_nLumaPitch + (x - int(m_nTag[0]));
    }
    uint16_t* ChromaAt(int cx, int cy) const
    {
        return Cb() + int64_t(cy - int(m_nTag[3])) * m_nChromaPitch + 2 * (cx - int(m_nTag[2]));
    }

    int16_t m_nUserMode = 0;
    uint16_t* m_pMbLuma = nullptr;
    uint16_t* m_pMbCb = nullptr;
    uint16_t* m_pMbCr = nullptr;
    uint16_t m_nMbX = 0, m_nMbY = 0;
    int16_t m_nFieldMb = 0;
    uint16_t m_nBottom = 0;
    uint16_t* m_pEdgeBuf = nullptr;
    uint8_t m_nWorkParam = 0;
    void* m_pKernelBlock = nullptr;
    const void* m_pKernelTable = nullptr;
    uint8_t m_nLumaDepthM8 = 0, m_nChromaDepthM8 = 0;

    static constexpr uint32_t kEdgeBufferBytes = 528384;

private:
    void ReleaseWork();
};

} // namespace tvcore::frames
