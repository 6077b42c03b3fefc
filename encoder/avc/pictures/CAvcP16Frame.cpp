#include "CAvcP16Frame.h"

#include <cstring>

#include "P16IntraPred.h"
#include "P16McKernels.h"
#include "P16ReconKernels.h"

namespace tvcore::frames {

namespace {
inline int BlockX4(uint32_t b) { return int(8 * ((b >> 2) & 1) + 4 * (b & 1)); }
inline int BlockY4(uint32_t b) { return int(8 * ((b >> 3) & 1) + 4 * ((b >> 1) & 1)); }
} // namespace

CAvcP16Frame::~CAvcP16Frame() { ReleaseWork(); }

void CAvcP16Frame::ReleaseWork()
{
    m_pMbLuma = m_pMbCb = m_pMbCr = nullptr;
    m_nMbX = m_nMbY = 0;
    m_nFieldMb = 0;
    m_nBottom = 0;
    MpxAlignedFree(m_pKernelBlock);
    m_pKernelBlock = nullptr;
    MpxAlignedFree(m_pEdgeBuf);
    m_pEdgeBuf = nullptr;
}

void CAvcP16Frame::FreeStorage()
{
    ReleaseWork();
    CP16Frame::FreeStorage();
}

uint32_t CAvcP16Frame::AllocateWorkBuffers(uint32_t, uint8_t workParam)
{
    m_nUserMode = 0;
    if (!m_pKernelBlock) {
        m_pKernelBlock = MpxAlignedAlloc(2 * KernelTableSize());
        if (!m_pKernelBlock)
            status |= kStatusAllocFailed;
    }
    MpxAlignedFree(m_pEdgeBuf);
    m_pEdgeBuf = static_cast<uint16_t*>(MpxAlignedAlloc(kEdgeBufferBytes));
    if (!m_pEdgeBuf)
        status |= kStatusAllocFailed;
    m_nWorkParam = workParam;
    return status;
}

uint32_t CAvcP16Frame::SetUserMode(int16_t value)
{
    m_nUserMode = value;
    return 0;
}

uint32_t CAvcP16Frame::InstallKernels()
{
    if (m_pKernelBlock)
        FillKernelTable(m_pKernelBlock);
    return status;
}

void CAvcP16Frame::FillKernelTable(void* block)
{
    static_assert(sizeof(AvcLumaMcKernelTable) <= 256, "kernel table size");
    std::memcpy(block, &AvcLumaMcPlainTable(), sizeof(AvcLumaMcKernelTable));
    m_pKernelTable = block;
}

void CAvcP16Frame::SetMacroblock(uint32_t mbX, uint32_t mbY, uint16_t fieldMb)
{
    const int x = int(16 * mbX);
    int parity = 0, y;
    if (fieldMb) {
        parity = int(mbY & 1);
        y = int(16 * (mbY & ~1u));
    } else {
        y = int(16 * mbY);
    }
    m_pMbLuma = LumaAt(x, y + parity);
    m_nMbX = uint16_t(x);
    m_nMbY = uint16_t(y);
    if (m_nChromaFormat & kChroma422) {
        m_pMbCb = ChromaAt(x / 2, y + parity);
        m_pMbCr = m_pMbCb + 1;
    } else if (m_nChromaFormat & kChroma420) {
        m_pMbCb = ChromaAt(x / 2, y / 2 + parity);
        m_pMbCr = m_pMbCb + 1;
    } else if (m_nChromaFormat & kChroma400) {
        m_pMbCb = m_pMbCr = nullptr;
    }
    m_nFieldMb = int16_t(fieldMb);
    m_nBottom = uint16_t(parity | m_bBottomField);
}

void CAvcP16Frame::LoadMacroblock(const uint16_t* samples)
{
    for (int i = 0; i < 16; ++i)
        std::memcpy(LumaRow(uint32_t(i)), samples + 16 * i, 32);
    const uint16_t* cb = samples + 256;
    const uint16_t* cr = samples + 320;
    for (int i = 0; i < 8; ++i) {
        uint16_t* cbRow = CbRow(uint32_t(i));
        uint16_t* crRow = CrRow(uint32_t(i));
        for (int k = 0; k < 8; ++k) {
            cbRow[2 * k] = cb[8 * i + k];
            crRow[2 * k] = cr[8 * i + k];
        }
    }
}

void CAvcP16Frame::PredictIntra16x16(uint16_t mode, uint16_t neighbours)
{
    AvcPredIntra16x16P16(m_pMbLuma, LumaStep(), mode, neighbours, m_nLumaDepthM8);
}

void CAvcP16Frame::PredictIntraChroma(uint32_t modeWord)
{
    AvcPredIntraChromaP16(m_pMbCb, m_pMbCr, ChromaStep(), modeWord, ChromaRows(), m_nChromaDepthM8);
}

void CAvcP16Frame::PredictIntra4x4(uint32_t block, uint32_t modeByte)
{
    AvcPredIntra4x4P16(m_pMbLuma + BlockY4(block) * LumaStep() + BlockX4(block), LumaStep(), modeByte, m_nLumaDepthM8);
}

void CAvcP16Frame::FormLumaResidual16x16(int32_t* out, const CAvcP16Frame& source) const
{
    AvcResidual16x16P16(out, source.m_pMbLuma, m_pMbLuma, LumaStep());
}

void CAvcP16Frame::FormLumaResidual4x4(uint32_t block, int32_t* out, const CAvcP16Frame& source) const
{
    const int x = BlockX4(block), y = BlockY4(block);
    AvcResidual4x4P16(out, source.m_pMbLuma + y * source.LumaStep() + x, m_pMbLuma + y * LumaStep() + x, LumaStep());
}

void CAvcP16Frame::FormChromaResidual4x4(uint32_t block, int32_t* out, const CAvcP16Frame& source) const
{
    const int dx = 8 * int(block & 1), row = 4 * int(block >> 1);
    AvcResidualChroma4x4P16(out, source.m_pMbCb + row * source.ChromaStep() + dx, m_pMbCb + row * ChromaStep() + dx,
                            ChromaStep());
    AvcResidualChroma4x4P16(out + 64, source.m_pMbCr + row * source.ChromaStep() + dx,
                            m_pMbCr + row * ChromaStep() + dx, ChromaStep());
}

void CAvcP16Frame::FormChromaResidual420(int32_t* out, const CAvcP16Frame& source) const
{
    for (uint32_t b = 0; b < 4; ++b)
        FormChromaResidual4x4(b, out + 16 * b, source);
}

void CAvcP16Frame::FormLumaResidual8x8(uint32_t block, int32_t* out, const CAvcP16Frame& source) const
{
    const int x = 8 * int(block & 1), y = 8 * int(block >> 1);
    AvcResidual8x8P16(out, source.m_pMbLuma + y * source.LumaStep() + x, m_pMbLuma + y * LumaStep() + x, LumaStep());
}

void CAvcP16Frame::FormChromaResidual422(int32_t* out, const CAvcP16Frame& source) const
{
    for (uint32_t b = 0; b < 8; ++b)
        FormChromaResidual4x4(b, out + 16 * b + (b >= 4 ? 64 : 0), source);
}

void CAvcP16Frame::ReconstructLuma4x4(uint32_t block, const int32_t* coeffs, uint32_t pattern)
{
    if (pattern)
        AvcReconstruct4x4P16(coeffs, m_pMbLuma + BlockY4(block) * LumaStep() + BlockX4(block), LumaStep(), pattern,
                             m_nLumaDepthM8);
}

void CAvcP16Frame::ReconstructChroma4x4(uint32_t block, const int32_t* coeffs, uint32_t patternCb, uint32_t patternCr)
{
    const uint32_t p = patternCb | patternCr;
    if (!p)
        return;
    const int dx = 8 * int(block & 1), row = 4 * int((block >> 1) & 1) + (block >= 24 ? 8 : 0);
    const int step = ChromaStep();
    AvcReconstructChroma4x4P16(coeffs, m_pMbCb + row * step + dx, step, p, m_nChromaDepthM8);
    AvcReconstructChroma4x4P16(coeffs + 64, m_pMbCr + row * step + dx, step, p, m_nChromaDepthM8);
}

void CAvcP16Frame::ReconstructLumaBlocks4x4(const int32_t* coeffs, const uint32_t* patterns)
{
    for (uint32_t k = 0; k < 16; ++k)
        ReconstructLuma4x4(k, coeffs + 16 * k, patterns[k]);
}

void CAvcP16Frame::ReconstructChroma420(const int32_t* coeffs, const uint32_t* patterns)
{
    for (uint32_t i = 0; i < 4; ++i)
        ReconstructChroma4x4(16 + i, coeffs + 256 + 16 * i, patterns[16 + i], patterns[20 + i]);
}

void CAvcP16Frame::ReconstructChroma422(const int32_t* coeffs, const uint32_t* patterns)
{
    ReconstructChroma420(coeffs, patterns);
    for (uint32_t i = 0; i < 4; ++i)
        ReconstructChroma4x4(24 + i, coeffs + 384 + 16 * i, patterns[24 + i], patterns[28 + i]);
}

void CAvcP16Frame::ReconstructLuma8x8(uint32_t block, const int32_t* coeffs, const uint32_t* pattern)
{
    const int x = 8 * int(block & 1), y = 8 * int(block >> 1);
    AvcReconstruct8x8P16(coeffs, m_pMbLuma + y * LumaStep() + x, LumaStep(), *pattern, m_nLumaDepthM8);
}

uint32_t CAvcP16Frame::PredictIntra8x8(uint32_t block, uint32_t w)
{
    if ((w & 15) > 8)
        return 1;
    uint32_t a = w;
    const uint32_t bit5 = (w >> 5) & 1, bit7 = (w >> 7) & 1;
    switch (block) {
    case 0: a = (w & 0x7F) | (bit5 << 7) | (bit7 << 8); break;
    case 1: a = w | (bit7 << 8); break;
    case 2: a = (w & 0x7F) | (bit7 << 8); break;
    default: break;
    }
    a &= 0xFFFF;
    const int x = 8 * int(block & 1), y = 8 * int(block >> 1);
    AvcPredIntra8x8P16(m_pMbLuma + y * LumaStep() + x, LumaStep(), a, m_nLumaDepthM8);
    return 0;
}

void CAvcP16Frame::ReconstructLuma8x8Pattern(uint32_t block, const int32_t* coeffs, uint32_t pattern)
{
    ReconstructLuma8x8(block, coeffs, &pattern);
}

void CAvcP16Frame::ReconstructLumaBlocks8x8(const int32_t* coeffs, const uint32_t* patterns)
{
    for (uint32_t k = 0; k < 4; ++k)
        ReconstructLuma8x8Pattern(k, coeffs + 64 * k, patterns[k]);
}

} // namespace tvcore::frames
