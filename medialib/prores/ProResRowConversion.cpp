#include "prores/ProResRowConversion.h"

#include <cstddef>
#include <cstring>

#include "prores/ProResColour.h"

namespace fmt = prores_format;

namespace {

inline uint32_t LE16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

inline void PutBE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void WritePixel(uint32_t format, uint8_t* p, int32_t r, int32_t g, int32_t b, uint32_t a)
{
    switch (format) {
    case fmt::kArgb:
        p[0] = static_cast<uint8_t>(a);
        p[1] = static_cast<uint8_t>(r);
        p[2] = static_cast<uint8_t>(g);
        p[3] = static_cast<uint8_t>(b);
        break;
    case fmt::kBgra:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = static_cast<uint8_t>(a);
        break;
    case fmt::kN302: {
        const uint32_t w = (uint32_t(r) << 22) | (uint32_t(g) << 12) | (uint32_t(b) << 2);
        PutLE16(p, w & 0xFFFF);
        PutLE16(p + 2, w >> 16);
        break;
    }
    case fmt::kR10k: {
        const uint32_t w = (uint32_t(r) << 22) | (uint32_t(g) << 12) | (uint32_t(b) << 2);
        PutBE16(p, w >> 16);
        PutBE16(p + 2, w & 0xFFFF);
        break;
    }
    case fmt::kR210: {
        const uint32_t w = (uint32_t(r) << 20) | (uint32_t(g) << 10) | uint32_t(b);
        PutBE16(p, w >> 16);
        PutBE16(p + 2, w & 0xFFFF);
        break;
    }
    default: // b64a
        PutBE16(p, a);
        PutBE16(p + 2, static_cast<uint32_t>(r));
        PutBE16(p + 4, static_cast<uint32_t>(g));
        PutBE16(p + 6, static_cast<uint32_t>(b));
        break;
    }
}

} // namespace

void ProResPackV210(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                    int32_t rows)
{
    if (rows < 1 || width < 1 || dstStride < 16 * ((width + 5) / 6))
        return;
    const int32_t groups = (width + 5) / 6;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcStride;
        uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dstStride;
        for (int32_t g = 0; g < groups; ++g) {
            uint32_t s[12];
            const int32_t pixels = width - 6 * g < 6 ? width - 6 * g : 6;
            for (int i = 0; i < 12; ++i) {
                // Padding pixels past the width: chroma 128, luma 16.
                s[i] = i < 2 * pixels ? LE16(in + 24 * g + 2 * i) : ((i & 1) ? 16u : 128u);
            }
            for (int k = 0; k < 4; ++k) {
                const uint32_t word = (s[3 * k] >> 6) | (s[3 * k + 1] << 4) | (s[3 * k + 2] << 14);
                PutLE16(out + 16 * g + 4 * k, word & 0xFFFF);
                PutLE16(out + 16 * g + 4 * k + 2, word >> 16);
            }
        }
    }
}

void ProResConvertV216(uint32_t format, const uint8_t* src, int32_t srcStride, const uint8_t* alpha,
                       int32_t alphaStride, uint8_t* dst, int32_t dstStride, int32_t width, int32_t rows,
                       int32_t matrix)
{
    ProResRoundingScope nearest;
    const bool sixteen = format == fmt::kB64a;
    const bool eight = format == fmt::kArgb || format == fmt::kBgra;
    const double maxCode = sixteen ? 65535.0 : (eight ? 255.0 : 1023.0);
    const int32_t top = sixteen ? 65535 : (eight ? 255 : 1023);
    const int bytesPerPixel = sixteen ? 8 : 4;
    const ProResRgbCoefficients k = ProResCoefficientsFor(matrix, maxCode, 219.0 * 256, 224.0 * 256);
    const float halfRCr = static_cast<float>(double(k.kRCr) / 2), halfGCr = static_cast<float>(double(k.kGCr) / 2);
    const float halfGCb = static_cast<float>(double(k.kGCb) / 2), halfBCb = static_cast<float>(double(k.kBCb) / 2);
    const uint32_t opaque = sixteen ? 65535u : 255u;
    const int32_t pairs = (width + 1) / 2;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* in = src + static_cast<ptrdiff_t>(row) * srcStride;
        const uint8_t* a = alpha ? alpha + static_cast<ptrdiff_t>(row) * alphaStride : nullptr;
        uint8_t* out = dst + static_cast<ptrdiff_t>(row) * dstStride;
        for (int32_t c = 0; c < pairs; ++c) {
            const uint8_t* pair = in + 8 * c;
            const uint8_t* next = c + 1 < pairs ? pair + 8 : pair;
            const float cbs = static_cast<float>(int32_t(LE16(pair)) - 32768);
            const float crs = static_cast<float>(int32_t(LE16(pair + 4)) - 32768);
            const float cb2 = cbs + static_cast<float>(int32_t(LE16(next)) - 32768);
            const float cr2 = crs + static_cast<float>(int32_t(LE16(next + 4)) - 32768);
            for (int half = 0; half < 2; ++half) {
                const int32_t x = 2 * c + half;
                if (x >= width)
                    break;
                const float l = static_cast<float>(int32_t(LE16(pair + 2 + 4 * half)) - 4096) * k.kY;
                float rf, gf, bf;
                if (half == 0) {
                    rf = crs * k.kRCr + l;
                    gf = (crs * k.kGCr + cbs * k.kGCb) + l;
                    bf = cbs * k.kBCb + l;
                } else {
                    rf = cr2 * halfRCr + l;
                    gf = (cr2 * halfGCr + cb2 * halfGCb) + l;
                    bf = cb2 * halfBCb + l;
                }
                int32_t r = ProResRoundToInt(rf), g = ProResRoundToInt(gf), b = ProResRoundToInt(bf);
                if (!sixteen) {
                    r = ProResSaturate16(r);
                    g = ProResSaturate16(g);
                    b = ProResSaturate16(b);
                }
                r = ProResClamp(r, 0, top);
                g = ProResClamp(g, 0, top);
                b = ProResClamp(b, 0, top);
                uint32_t alphaValue = opaque;
                if (a)
                    alphaValue = sixteen ? LE16(a + 2 * x) : a[x];
                WritePixel(format, out + bytesPerPixel * x, r, g, b, alphaValue);
            }
        }
    }
}

void ProResRowConversion(const ProResOutputConverter& converter, const uint8_t* intermediate,
                         int32_t intermediateStride, const uint8_t* alpha, int32_t alphaStride, uint8_t* dst,
                         int32_t dstStride, int32_t width, int32_t rows, int32_t matrix)
{
    const uint32_t requested = converter.buffer->pixelFormat;
    if (!converter.direct) {
        if (requested == fmt::kV210)
            ProResPackV210(intermediate, intermediateStride, dst, dstStride, width, rows);
        else if (requested == fmt::kArgb || requested == fmt::kBgra || requested == fmt::kN302 ||
                 requested == fmt::kR10k || requested == fmt::kR210 || requested == fmt::kB64a)
            ProResConvertV216(requested, intermediate, intermediateStride, converter.hasAlpha ? alpha : nullptr,
                              alphaStride, dst, dstStride, width, rows, matrix);
        return;
    }
    if (converter.chromaFormat == 2 && requested == fmt::kR4fl) {
        // Pixel 15 of each macroblock but the last takes the mean across the
        // boundary; the last macroblock keeps what its writer stored.
        const int32_t last = (width - 1) / 16;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* line = dst + static_cast<ptrdiff_t>(r) * dstStride;
            for (int32_t m = 0; m < last; ++m) {
                float p14[4], p15[4], p16[4];
                uint8_t* at = line + 16 * (16 * m + 15);
                std::memcpy(p14, at - 16, 16);
                std::memcpy(p15, at, 16);
                std::memcpy(p16, at + 16, 16);
                p15[2] = (p14[2] + p16[2]) * 0.5f;
                p15[3] = (p14[3] + p16[3]) * 0.5f;
                std::memcpy(at, p15, 16);
            }
        }
    }
    if (converter.chromaFormat == 2 && requested == fmt::kY416) {
        // Pixel 15 of each macroblock takes the mean across the boundary.
        const int32_t last = (width - 1) / 16;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* line = dst + static_cast<ptrdiff_t>(r) * dstStride;
            for (int32_t m = 0; m < last; ++m) {
                uint8_t* p15 = line + 8 * (16 * m + 15);
                const uint8_t* p14 = p15 - 8;
                const uint8_t* p16 = p15 + 8;
                PutLE16(p15 + 4, (LE16(p14 + 4) + LE16(p16 + 4) + 1) >> 1);
                PutLE16(p15 + 6, (LE16(p14 + 6) + LE16(p16 + 6) + 1) >> 1);
            }
            if (width % 16 == 0 && width > 0) {
                uint8_t* p15 = line + 8 * (16 * last + 15);
                std::memcpy(p15 + 4, p15 - 8 + 4, 4);
            }
        }
    }
}
