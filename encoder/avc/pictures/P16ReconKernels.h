// Pixel-domain ends of transform coding on 16-bit samples: residual
// formation (source minus prediction) and reconstruction (inverse 4x4 and
// 8x8 transforms added to the prediction in place, clipped to the sample
// range of bit depth 8 + s). Chroma routines step 2 samples in the
// interleaved Cb/Cr plane. Sparse blocks take shorter paths chosen by the
// nonzero pattern; every path gives the full transform's samples.
#pragma once

#include <cstdint>

namespace tvcore {

void AvcInvTransform4x4P16(const int32_t* coeffs, int32_t* residualColumnOrder);
void AvcAddResidual4x4P16(const int32_t* residualColumnOrder, uint16_t* block, int pitch, int step, int s);
void AvcAddDc4x4P16(int32_t dc, uint16_t* block, int pitch, int s);
void AvcAddDcBlocks16x16P16(const int32_t* dc, uint16_t* block, int pitch, int s);
void AvcReconstruct4x4P16(const int32_t* coeffs, uint16_t* block, int pitch, uint32_t pattern, int s);
void AvcReconstruct4x4ColumnP16(const int32_t* coeffs, uint16_t* block, int pitch, int s);
void AvcReconstruct8x8As4x4P16(const int32_t* coeffs, uint16_t* block, int pitch, const uint32_t* patterns, int s);
void AvcInvTransform8x8P16(const int32_t* coeffs, int32_t* residual);
void AvcAddResidual8x8P16(const int32_t* residual, uint16_t* block, int pitch, int s);
void AvcReconstruct8x8FullP16(const int32_t* coeffs, uint16_t* block, int pitch, uint32_t pattern, int s);
void AvcReconstruct8x8RowP16(const int32_t* coeffs, uint16_t* block, int pitch, int s);
void AvcReconstruct8x8ColumnP16(const int32_t* coeffs, uint16_t* block, int pitch, int s);
void AvcAddDc8x8P16(int32_t dc, uint16_t* block, int pitch, int s);
void AvcReconstruct8x8P16(const int32_t* coeffs, uint16_t* block, int pitch, uint32_t pattern, int s);
void AvcReconstructChroma4x4P16(const int32_t* coeffs, uint16_t* block, int pitch, uint32_t pattern, int s);
void AvcReconstructChromaPair4x4P16(const int32_t* coeffs, uint16_t* cbBlock, int pitch, uint32_t pattern, int s);
void AvcAddDcChroma4x4P16(int32_t dc, uint16_t* block, int pitch, int s);
void AvcAddDcChromaPair4x4P16(int32_t dcCb, int32_t dcCr, uint16_t* cbBlock, int pitch, int s);

void AvcResidual16x16P16(int32_t* out, const uint16_t* source, const uint16_t* prediction, int pitch);
void AvcResidual4x4P16(int32_t* out, const uint16_t* source, const uint16_t* prediction, int pitch);
void AvcResidual8x8P16(int32_t* out, const uint16_t* source, const uint16_t* prediction, int pitch);
void AvcResidualChroma4x4P16(int32_t* out, const uint16_t* source, const uint16_t* prediction, int pitch);

// Clip to 0 .. (256 << s) - 1.
inline uint16_t AvcClipP16(int32_t v, int s)
{
    if (v & (-256 * (1 << s)))
        return v < 0 ? 0 : uint16_t((256 << s) - 1);
    return uint16_t(v);
}

} // namespace tvcore
