#include "fileio/ColorConversion.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <emmintrin.h>

namespace {

constexpr float kArgb16Scale = 0.0038910506f;

// v210 components of one row, by pixel: luma and the normalised chroma each
// pixel takes.
struct V210Row
{
    std::vector<float> y, cb, cr;
};

uint32_t V210RowBytes(uint32_t width)
{
    return (width + 47) / 48 * 128;
}

uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads only the groups that hold the row's pixels.
void DecodeV210Row(const uint8_t* row, uint32_t width, V210Row& out)
{
    const uint32_t groups = (width + 5) / 6;
    std::vector<uint16_t> luma(groups * 6), cb(groups * 3), cr(groups * 3);
    for (uint32_t g = 0; g < groups; ++g) {
        const uint8_t* p = row + g * 16;
        uint32_t w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = Word(p + 4 * i);
        auto c = [](uint32_t word, int n) { return uint16_t((word >> (10 * n)) & 0x3FF); };
        cb[g * 3] = c(w[0], 0), luma[g * 6] = c(w[0], 1), cr[g * 3] = c(w[0], 2);
        luma[g * 6 + 1] = c(w[1], 0), cb[g * 3 + 1] = c(w[1], 1), luma[g * 6 + 2] = c(w[1], 2);
        cr[g * 3 + 1] = c(w[2], 0), luma[g * 6 + 3] = c(w[2], 1), cb[g * 3 + 2] = c(w[2], 2);
        luma[g * 6 + 4] = c(w[3], 0), cr[g * 3 + 2] = c(w[3], 1), luma[g * 6 + 5] = c(w[3], 2);
    }
    out.y.resize(width);
    out.cb.resize(width);
    out.cr.resize(width);
    const uint32_t pairs = width / 2;
    for (uint32_t x = 0; x < width; ++x)
        out.y[x] = (float(luma[x]) - 64.0f) / 876.0f;
    for (uint32_t j = 0; j < pairs; ++j) {
        const float b = (float(cb[j]) - 512.0f) / 896.0f;
        const float r = (float(cr[j]) - 512.0f) / 896.0f;
        out.cb[2 * j] = b;
        out.cr[2 * j] = r;
        if (j + 1 < pairs) {
            out.cb[2 * j + 1] = 0.5f * (b + (float(cb[j + 1]) - 512.0f) / 896.0f);
            out.cr[2 * j + 1] = 0.5f * (r + (float(cr[j + 1]) - 512.0f) / 896.0f);
        } else {
            // The last pixel has no following pair.
            out.cb[2 * j + 1] = b;
            out.cr[2 * j + 1] = r;
        }
    }
}

uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::lrint(std::min(std::max(v * 255.0f, 0.0f), 255.0f)));
}

} // namespace

bool HasSse2()
{
    return __builtin_cpu_supports("sse2");
}

bool ConvertARGB16ToBGRA_Plain(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height)
{
    for (uint32_t k = 0; k < height; ++k) {
        const uint8_t* in = source + size_t(height - 1 - k) * width * 8;
        uint8_t* out = destination + size_t(k) * width * 4;
        for (uint32_t x = 0; x < width; ++x, in += 8, out += 4) {
            auto channel = [&](int n) {
                const float v = float(uint32_t(in[2 * n]) << 8 | in[2 * n + 1]) * kArgb16Scale;
                return static_cast<uint8_t>(std::lrint(v));
            };
            out[0] = channel(3);
            out[1] = channel(2);
            out[2] = channel(1);
            out[3] = channel(0);
        }
    }
    return true;
}

bool ConvertARGB16ToBGRA_SSE2(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height)
{
    const __m128 scale = _mm_set1_ps(kArgb16Scale);
    const __m128i zero = _mm_setzero_si128();
    // Two pixels of A, R, G, B big-endian words to B, G, R, A as 32-bit
    // integers 0 to 255, in two halves.
    auto twoPixels = [&](const uint8_t* in) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
        const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), scale));
        const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), scale));
        return _mm_packs_epi32(lo, hi);
    };
    const uint32_t vectorPixels = width & ~3u;
    const uint32_t rest = width - vectorPixels;
    for (uint32_t k = 0; k < height; ++k) {
        const uint8_t* in = source + size_t(height - 1 - k) * width * 8;
        uint8_t* out = destination + size_t(k) * width * 4;
        for (uint32_t x = 0; x < vectorPixels; x += 4, in += 32, out += 16) {
            const __m128i bytes = _mm_packus_epi16(twoPixels(in), twoPixels(in + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        }
        if (rest)
            ConvertARGB16ToBGRA_Plain(out, in, rest, 1);
    }
    return true;
}

bool ConvertV210ToBGRA_Plain(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height)
{
    if (width % 2 != 0)
        return false;
    const uint32_t stride = V210RowBytes(width);
    V210Row row;
    for (uint32_t k = 0; k < height; ++k) {
        DecodeV210Row(source + size_t(height - 1 - k) * stride, width, row);
        uint8_t* out = destination + size_t(k) * width * 4;
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            const float y = row.y[x], cb = row.cb[x], cr = row.cr[x];
            out[0] = ToByte(y + 1.8556f * cb);
            out[1] = ToByte((y - 0.187324f * cb) - 0.468124f * cr);
            out[2] = ToByte(y + 1.578f * cr);
            out[3] = 255;
        }
    }
    return true;
}

bool ConvertV210ToBGRA_SSE2(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height)
{
    if (width % 2 != 0)
        return false;
    const uint32_t stride = V210RowBytes(width);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    auto toInt = [&](__m128 v) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(v, top), zero), top)); };
    const uint32_t vectorPixels = width & ~3u;
    V210Row row;
    for (uint32_t k = 0; k < height; ++k) {
        DecodeV210Row(source + size_t(height - 1 - k) * stride, width, row);
        uint8_t* out = destination + size_t(k) * width * 4;
        uint32_t x = 0;
        for (; x < vectorPixels; x += 4, out += 16) {
            const __m128 y = _mm_loadu_ps(&row.y[x]);
            const __m128 cb = _mm_loadu_ps(&row.cb[x]);
            const __m128 cr = _mm_loadu_ps(&row.cr[x]);
            const __m128i b = toInt(_mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(1.8556f), cb)));
            const __m128i g = toInt(_mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(0.187324f), cb)),
                                               _mm_mul_ps(_mm_set1_ps(0.468124f), cr)));
            const __m128i r = toInt(_mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(1.578f), cr)));
            // B | G << 8 | R << 16 | 255 << 24 per pixel.
            __m128i pixel = _mm_or_si128(b, _mm_slli_epi32(g, 8));
            pixel = _mm_or_si128(pixel, _mm_slli_epi32(r, 16));
            pixel = _mm_or_si128(pixel, _mm_set1_epi32(int32_t(0xFF000000u)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixel);
        }
        for (; x < width; ++x, out += 4) {
            const float y = row.y[x], cb = row.cb[x], cr = row.cr[x];
            out[0] = ToByte(y + 1.8556f * cb);
            out[1] = ToByte((y - 0.187324f * cb) - 0.468124f * cr);
            out[2] = ToByte(y + 1.578f * cr);
            out[3] = 255;
        }
    }
    return true;
}

bool ConvertARGB16ToBGRA(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height)
{
    static const auto variant = HasSse2() ? ConvertARGB16ToBGRA_SSE2 : ConvertARGB16ToBGRA_Plain;
    return variant(destination, source, width, height);
}

bool ConvertV210ToBGRA(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height)
{
    static const auto variant = HasSse2() ? ConvertV210ToBGRA_SSE2 : ConvertV210ToBGRA_Plain;
    return variant(destination, source, width, height);
}

int32_t PixelTypeFromFileIoFormat(int32_t code)
{
    switch (code) {
    case 258:
        return 259;
    case 259:
        return 260;
    case 8196:
        return 8198;
    case 8197:
        return 8199;
    case 256: case 257: case 512: case 513: case 1024: case 1025: case 1026: case 1027: case 1028: case 1029:
    case 1030: case 1031: case 4096: case 4097: case 4098: case 4099: case 4100: case 8192: case 8193: case 8194:
    case 8195: case 65536:
        return code;
    default:
        return 0;
    }
}

namespace ku_fileio {

bool ColorConv::Init()
{
    std::string message;
    if (!m_module.IsLoaded() && !m_module.Load("mc_trans_video_imagescaler", message))
        return false;
    m_create = reinterpret_cast<CreateIScalerFn>(m_module.GetSymbol("CreateIScaler"));
    m_configInput = reinterpret_cast<ISConfigInputFn>(m_module.GetSymbol("ISConfigInput"));
    m_configOutput = reinterpret_cast<ISConfigOutputFn>(m_module.GetSymbol("ISConfigOutput"));
    m_configTransform = reinterpret_cast<ISConfigTransformFn>(m_module.GetSymbol("ISConfigTransform"));
    m_transform = reinterpret_cast<ISTransformFn>(m_module.GetSymbol("ISTransform"));
    m_delete = reinterpret_cast<DeleteIScalerFn>(m_module.GetSymbol("DeleteIScaler"));
    return m_create && m_configInput && m_configOutput && m_configTransform && m_transform && m_delete;
}

bool ColorConv::Convert(const ScalerPictureFormat& input, const ScalerPictureFormat& output,
                        const ScalerTransform& transform, const uint8_t* source, uint8_t* destination)
{
    if (!m_create)
        return false;
    void* handle = m_create(1);
    if (!handle)
        return false;
    m_configInput(handle, &input, 0);
    m_configOutput(handle, &output, 0);
    m_configTransform(handle, &transform, 0);
    const int32_t result = m_transform(handle, source, destination);
    m_delete(handle);
    return result == 0;
}

bool ColorConvARGB16::Convert(const ScalerPictureFormat&, const ScalerPictureFormat& output, const ScalerTransform&,
                              const uint8_t* source, uint8_t* destination)
{
    return ConvertARGB16ToBGRA(destination, source, output.width, output.height);
}

bool ColorConvV210::Convert(const ScalerPictureFormat&, const ScalerPictureFormat& output, const ScalerTransform&,
                            const uint8_t* source, uint8_t* destination)
{
    return ConvertV210ToBGRA(destination, source, output.width, output.height);
}

} // namespace ku_fileio
