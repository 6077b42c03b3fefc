#include "P16BlockConversion.h"

#include <cstring>

namespace tvcore {

namespace {
inline uint8_t Top8(uint16_t s, uint32_t shift) { return uint8_t(uint32_t(s) >> (shift & 31)); }
} // namespace

void MpxConvertP16Luma16x16_C(uint8_t* dst, const uint16_t* src, int dstStride, int srcStride, uint32_t shift)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            dst[y * dstStride + x] = Top8(src[y * srcStride + x], shift);
}

void MpxConvertP16Chroma8x8_C(uint8_t* cb, uint8_t* cr, const uint16_t* src, int dstStride, int srcStride,
                              uint32_t shift)
{
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 8; ++k) {
            cb[y * dstStride + k] = Top8(src[y * srcStride + 2 * k], shift);
            cr[y * dstStride + k] = Top8(src[y * srcStride + 2 * k + 1], shift);
        }
}

uint32_t MpxSadP16Block16_C(const uint16_t* a, const uint16_t* b, int stride, int, int rowCount)
{
    uint32_t sum = 0;
    alignas(32) uint16_t row[16];
    for (int y = 0; y < rowCount; ++y) {
        std::memcpy(row, b + y * stride, sizeof row);
        for (int x = 0; x < 16; ++x) {
            const int32_t d = int32_t(a[y * stride + x]) - int32_t(row[x]);
            sum += uint32_t(d < 0 ? -d : d);
        }
    }
    return sum;
}

} // namespace tvcore
