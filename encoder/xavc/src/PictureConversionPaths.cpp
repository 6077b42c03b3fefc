#include "PictureConversionPaths.h"

#include <cstring>

#include <emmintrin.h>
#include <tmmintrin.h>

namespace kuvo_xavc_encoder {

// The per-sample V210 unpacking of PictureConversion.cpp, used for the last,
// partial group of a line.
void UnpackV210PerSample(uint32_t width, uint32_t height, const PictureDescriptor& s, const PictureDescriptor& d);

namespace {

// ---- shared helpers ---------------------------------------------------------

int Shift(const PictureDescriptor& s, const PictureDescriptor& d) { return int(d.bitDepth) - int(s.bitDepth); }

inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Shifts like the vector paths: each sample on its own, 16 or more gives 0.
inline uint32_t Rescale16(uint32_t v, int shift)
{
    if (shift >= 16 || shift <= -16)
        return 0;
    return shift >= 0 ? (v << shift) & 0xFFFF : v >> -shift;
}
// Narrowing to a byte saturates a 16-bit result; a set top bit counts as negative.
inline uint8_t Saturate8(uint32_t v)
{
    const int16_t s = int16_t(uint16_t(v));
    return s < 0 ? 0 : (s > 255 ? 255 : uint8_t(s));
}

inline __m128i ShiftWords(__m128i v, int shift)
{
    if (shift >= 0)
        return _mm_sll_epi16(v, _mm_cvtsi32_si128(shift));
    return _mm_srl_epi16(v, _mm_cvtsi32_si128(-shift));
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Even and odd 16-bit words of two vectors, each as eight words.
inline __m128i EvenWords(__m128i a, __m128i b)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
inline __m128i OddWords(__m128i a, __m128i b) { return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)); }

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// ---- V210 --------------------------------------------------------------------

void UnpackV210ToSemiPlanar16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                uint32_t lines)
{
    UnpackV210PerSample(width, lines, s, d);
}

void UnpackV210ToPlanar8_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    UnpackV210PerSample(width, lines, s, d);
}

// Twelve fields of a group as two vectors of words: luma Y0..Y5 and chroma Cb0 Cr0 .. Cb2 Cr2.
__attribute__((target("ssse3"))) inline void SplitV210Group(const uint8_t* group, __m128i& luma, __m128i& chroma)
{
    const __m128i w = Load(group);
    const __m128i mask = _mm_set1_epi32(0x3FF);
    const __m128i a = _mm_and_si128(w, mask);                      // Cb0 Y1 Cr1 Y4
    const __m128i b = _mm_and_si128(_mm_srli_epi32(w, 10), mask);  // Y0 Cb1 Y3 Cr2
    const __m128i c = _mm_and_si128(_mm_srli_epi32(w, 20), mask);  // Cr0 Y2 Cb2 Y5
    const __m128i ab = _mm_or_si128(a, _mm_slli_epi32(b, 16));    // words: a0 b0 a1 b1 a2 b2 a3 b3
    const __m128i cc = _mm_packs_epi32(c, c);                      // words: c0 c1 c2 c3 ...
    // Bytes of word k: 2k, 2k+1; -1 (0x80) writes zero.
    luma = _mm_or_si128(_mm_shuffle_epi8(ab, _mm_setr_epi8(2, 3, 4, 5, -1, -1, 10, 11, 12, 13, -1, -1, -1, -1, -1, -1)),
                        _mm_shuffle_epi8(cc, _mm_setr_epi8(-1, -1, -1, -1, 2, 3, -1, -1, -1, -1, 6, 7, -1, -1, -1, -1)));
    chroma = _mm_or_si128(_mm_shuffle_epi8(ab, _mm_setr_epi8(0, 1, -1, -1, 6, 7, 8, 9, -1, -1, 14, 15, -1, -1, -1, -1)),
                          _mm_shuffle_epi8(cc, _mm_setr_epi8(-1, -1, 0, 1, -1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1)));
}

inline void Store12(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    const uint32_t tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    std::memcpy(p + 8, &tail, 4);
}

template <bool ToBytes>
__attribute__((target("ssse3"))) void UnpackV210Lines(uint32_t width, const PictureDescriptor& s,
                                                       const PictureDescriptor& d, uint32_t lines)
{
    const uint32_t whole = width / 6;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.y.data + i * s.pitchY;
        uint8_t* y = d.y.data + i * d.pitchY;
        uint8_t* cb = d.cb.data + i * d.pitchC;
        uint8_t* cr = d.cr.data + i * d.pitchC;
        for (uint32_t g = 0; g < whole; ++g) {
            __m128i luma, chroma;
            SplitV210Group(in + g * 16, luma, chroma);
            if (!ToBytes) {
                Store12(y + g * 12, luma);
                Store12(cb + g * 12, chroma); // the interleaved plane: Cb Cr pairs
            } else {
                const __m128i l = _mm_packus_epi16(_mm_srli_epi16(luma, 2), _mm_setzero_si128());
                const __m128i c = _mm_packus_epi16(_mm_srli_epi16(chroma, 2), _mm_setzero_si128());
                const uint64_t lb = uint64_t(_mm_cvtsi128_si64(l));
                const uint64_t cbytes = uint64_t(_mm_cvtsi128_si64(c));
                std::memcpy(y + g * 6, &lb, 6);
                for (int k = 0; k < 3; ++k) {
                    cb[g * 3 + k] = uint8_t(cbytes >> (16 * k));
                    cr[g * 3 + k] = uint8_t(cbytes >> (16 * k + 8));
                }
            }
        }
    }
    if (whole * 6 < width) {
        // The last, partial group of every line, as the per-sample rule writes it.
        const uint32_t done = whole * 6;
        PictureDescriptor rest = d;
        rest.y.data = d.y.data + done * d.stepY;
        rest.cb.data = d.cb.data + done / 2 * d.stepC;
        rest.cr.data = d.cr.data + done / 2 * d.stepC;
        PictureDescriptor src = s;
        src.y.data = s.y.data + whole * 16;
        UnpackV210PerSample(width - done, lines, src, rest);
    }
}

void UnpackV210ToSemiPlanar16_SSSE3(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                    uint32_t lines)
{
    UnpackV210Lines<false>(width, s, d, lines);
}

void UnpackV210ToPlanar8_SSSE3(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                               uint32_t lines)
{
    UnpackV210Lines<true>(width, s, d, lines);
}

// ---- 16-bit to 16-bit ---------------------------------------------------------

void CopyLumaLines(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    for (uint32_t i = 0; i < lines; ++i)
        std::memcpy(d.y.data + i * d.pitchY, s.y.data + i * s.pitchY, width * s.stepY);
}

// `count` words a line from `in` to `out`, shifted.
void ShiftWordLines_C(const uint8_t* in, uint64_t inPitch, uint8_t* out, uint64_t outPitch, uint32_t count,
                      uint32_t lines, int shift)
{
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < count; ++j)
            Store16(out + i * outPitch + 2 * j, Rescale16(Load16(in + i * inPitch + 2 * j), shift));
}

void ShiftWordLines_SSE2(const uint8_t* in, uint64_t inPitch, uint8_t* out, uint64_t outPitch, uint32_t count,
                         uint32_t lines, int shift)
{
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < count; j += 8)
            Store(out + i * outPitch + 2 * j, ShiftWords(Load(in + i * inPitch + 2 * j), shift));
}

void ShiftLumaPlane16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    ShiftWordLines_C(s.y.data, s.pitchY, d.y.data, d.pitchY, width, lines, Shift(s, d));
}
void ShiftLumaPlane16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    ShiftWordLines_SSE2(s.y.data, s.pitchY, d.y.data, d.pitchY, width, lines, Shift(s, d));
}
void ShiftChromaPlane16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    ShiftWordLines_C(s.cb.data, s.pitchC, d.cb.data, d.pitchC, width, lines, Shift(s, d));
}
void ShiftChromaPlane16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    ShiftWordLines_SSE2(s.cb.data, s.pitchC, d.cb.data, d.pitchC, width, lines, Shift(s, d));
}

void InterleaveChromaPlanes16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < width / 2; ++j) {
            Store16(d.cb.data + i * d.pitchC + 4 * j, Rescale16(Load16(s.cb.data + i * s.pitchC + 2 * j), shift));
            Store16(d.cb.data + i * d.pitchC + 4 * j + 2, Rescale16(Load16(s.cr.data + i * s.pitchC + 2 * j), shift));
        }
}

void InterleaveChromaPlanes16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                   uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* cb = s.cb.data + i * s.pitchC;
        const uint8_t* cr = s.cr.data + i * s.pitchC;
        uint8_t* out = d.cb.data + i * d.pitchC;
        for (uint32_t j = 0; j < width / 2; j += 8) {
            const __m128i b = ShiftWords(Load(cb + 2 * j), shift);
            const __m128i r = ShiftWords(Load(cr + 2 * j), shift);
            Store(out + 4 * j, _mm_unpacklo_epi16(b, r));
            Store(out + 4 * j + 16, _mm_unpackhi_epi16(b, r));
        }
    }
}

// Packed Cb Y Cr Y words: luma from the odd words, chroma from the even ones.
void SplitUyvy16ToSemiPlanar16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                 uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; ++j) {
            Store16(d.y.data + i * d.pitchY + 2 * j, Rescale16(Load16(in + 4 * j + 2), shift));
            Store16(d.cb.data + i * d.pitchC + 2 * j, Rescale16(Load16(in + 4 * j), shift));
        }
    }
}

void SplitUyvy16ToSemiPlanar16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                    uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; j += 8) {
            const __m128i a = Load(in + 4 * j), b = Load(in + 4 * j + 16);
            Store(d.y.data + i * d.pitchY + 2 * j, ShiftWords(OddWords(a, b), shift));
            Store(d.cb.data + i * d.pitchC + 2 * j, ShiftWords(EvenWords(a, b), shift));
        }
    }
}

// ---- 16-bit to 8-bit ---------------------------------------------------------

void SplitUyvy16ToPlanar8_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; ++j)
            d.y.data[i * d.pitchY + j] = Saturate8(Rescale16(Load16(in + 4 * j + 2), shift));
        for (uint32_t j = 0; j < width / 2; ++j) {
            d.cb.data[i * d.pitchC + j] = Saturate8(Rescale16(Load16(in + 8 * j), shift));
            d.cr.data[i * d.pitchC + j] = Saturate8(Rescale16(Load16(in + 8 * j + 4), shift));
        }
    }
}

// Sixteen bytes alternating Cb Cr into eight Cb bytes (low half) and eight Cr bytes (high half).
__attribute__((target("ssse3"))) inline __m128i SeparateBytePairs(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
}

__attribute__((target("ssse3"))) void SplitUyvy16ToPlanar8_SSSE3(uint32_t width, const PictureDescriptor& s,
                                                                  const PictureDescriptor& d, uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; j += 16) {
            const __m128i v0 = Load(in + 4 * j), v1 = Load(in + 4 * j + 16), v2 = Load(in + 4 * j + 32),
                          v3 = Load(in + 4 * j + 48);
            const __m128i luma = _mm_packus_epi16(ShiftWords(OddWords(v0, v1), shift), ShiftWords(OddWords(v2, v3), shift));
            Store(d.y.data + i * d.pitchY + j, luma);
            const __m128i chroma = SeparateBytePairs(
                _mm_packus_epi16(ShiftWords(EvenWords(v0, v1), shift), ShiftWords(EvenWords(v2, v3), shift)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d.cb.data + i * d.pitchC + j / 2), chroma);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d.cr.data + i * d.pitchC + j / 2), _mm_srli_si128(chroma, 8));
        }
    }
}

void NarrowWordLines_C(const uint8_t* in, uint64_t inPitch, uint8_t* out, uint64_t outPitch, uint32_t count,
                       uint32_t lines, int shift)
{
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < count; ++j)
            out[i * outPitch + j] = Saturate8(Rescale16(Load16(in + i * inPitch + 2 * j), shift));
}

void NarrowWordLines_SSE2(const uint8_t* in, uint64_t inPitch, uint8_t* out, uint64_t outPitch, uint32_t count,
                          uint32_t lines, int shift)
{
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < count; j += 16) {
            const __m128i a = ShiftWords(Load(in + i * inPitch + 2 * j), shift);
            const __m128i b = ShiftWords(Load(in + i * inPitch + 2 * j + 16), shift);
            Store(out + i * outPitch + j, _mm_packus_epi16(a, b));
        }
}

void NarrowLumaPlane16To8_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    NarrowWordLines_C(s.y.data, s.pitchY, d.y.data, d.pitchY, width, lines, Shift(s, d));
}
void NarrowLumaPlane16To8_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    NarrowWordLines_SSE2(s.y.data, s.pitchY, d.y.data, d.pitchY, width, lines, Shift(s, d));
}
void NarrowChromaPlanes16To8_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    NarrowWordLines_C(s.cb.data, s.pitchC, d.cb.data, d.pitchC, width / 2, lines, Shift(s, d));
    NarrowWordLines_C(s.cr.data, s.pitchC, d.cr.data, d.pitchC, width / 2, lines, Shift(s, d));
}
void NarrowChromaPlanes16To8_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                  uint32_t lines)
{
    NarrowWordLines_SSE2(s.cb.data, s.pitchC, d.cb.data, d.pitchC, width / 2, lines, Shift(s, d));
    NarrowWordLines_SSE2(s.cr.data, s.pitchC, d.cr.data, d.pitchC, width / 2, lines, Shift(s, d));
}

void DeinterleaveChroma16To8_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < width / 2; ++j) {
            d.cb.data[i * d.pitchC + j] = Saturate8(Rescale16(Load16(s.cb.data + i * s.pitchC + 4 * j), shift));
            d.cr.data[i * d.pitchC + j] = Saturate8(Rescale16(Load16(s.cb.data + i * s.pitchC + 4 * j + 2), shift));
        }
}

__attribute__((target("ssse3"))) void DeinterleaveChroma16To8_SSSE3(uint32_t width, const PictureDescriptor& s,
                                                                     const PictureDescriptor& d, uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchC;
        for (uint32_t j = 0; j < width; j += 16) { // 16 words: 8 pairs
            const __m128i bytes = _mm_packus_epi16(ShiftWords(Load(in + 2 * j), shift), ShiftWords(Load(in + 2 * j + 16), shift));
            const __m128i separated = SeparateBytePairs(bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d.cb.data + i * d.pitchC + j / 2), separated);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d.cr.data + i * d.pitchC + j / 2), _mm_srli_si128(separated, 8));
        }
    }
}

// ---- 8-bit sources ------------------------------------------------------------

void SplitUyvy8ToPlanar8_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; ++j)
            d.y.data[i * d.pitchY + j] = in[2 * j + 1];
        for (uint32_t j = 0; j < width / 2; ++j) {
            d.cb.data[i * d.pitchC + j] = in[4 * j];
            d.cr.data[i * d.pitchC + j] = in[4 * j + 2];
        }
    }
}

__attribute__((target("ssse3"))) void SplitUyvy8ToPlanar8_SSSE3(uint32_t width, const PictureDescriptor& s,
                                                                 const PictureDescriptor& d, uint32_t lines)
{
    const __m128i split = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 4, 8, 12, 2, 6, 10, 14);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; j += 16) { // 16 pixels, 32 bytes
            const __m128i a = _mm_shuffle_epi8(Load(in + 2 * j), split);      // Y0-7 | Cb0-3 | Cr0-3
            const __m128i b = _mm_shuffle_epi8(Load(in + 2 * j + 16), split); // Y8-15 | Cb4-7 | Cr4-7
            Store(d.y.data + i * d.pitchY + j, _mm_unpacklo_epi64(a, b));
            const __m128i chroma = _mm_unpackhi_epi32(a, b); // Cb0-3 Cb4-7 Cr0-3 Cr4-7
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d.cb.data + i * d.pitchC + j / 2), chroma);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d.cr.data + i * d.pitchC + j / 2), _mm_srli_si128(chroma, 8));
        }
    }
}

void SplitUyvy8ToSemiPlanar16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; ++j) {
            Store16(d.y.data + i * d.pitchY + 2 * j, Rescale16(in[2 * j + 1], shift));
            Store16(d.cb.data + i * d.pitchC + 2 * j, Rescale16(in[2 * j], shift));
        }
    }
}

void SplitUyvy8ToSemiPlanar16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                   uint32_t lines)
{
    const int shift = Shift(s, d);
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = s.cb.data + i * s.pitchY;
        for (uint32_t j = 0; j < width; j += 8) {
            const __m128i v = Load(in + 2 * j);
            Store(d.y.data + i * d.pitchY + 2 * j, ShiftWords(_mm_srli_epi16(v, 8), shift));
            Store(d.cb.data + i * d.pitchC + 2 * j, ShiftWords(_mm_and_si128(v, low), shift));
        }
    }
}

void WidenLumaPlane8To16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < width; ++j)
            Store16(d.y.data + i * d.pitchY + 2 * j, Rescale16(s.y.data[i * s.pitchY + j], shift));
}

void WidenLumaPlane8To16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    const int shift = Shift(s, d);
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < width; j += 16) {
            const __m128i v = Load(s.y.data + i * s.pitchY + j);
            Store(d.y.data + i * d.pitchY + 2 * j, ShiftWords(_mm_unpacklo_epi8(v, zero), shift));
            Store(d.y.data + i * d.pitchY + 2 * j + 16, ShiftWords(_mm_unpackhi_epi8(v, zero), shift));
        }
}

void InterleaveChromaPlanes8To16_C(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                   uint32_t lines)
{
    const int shift = Shift(s, d);
    for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t j = 0; j < width / 2; ++j) {
            Store16(d.cb.data + i * d.pitchC + 4 * j, Rescale16(s.cb.data[i * s.pitchC + j], shift));
            Store16(d.cb.data + i * d.pitchC + 4 * j + 2, Rescale16(s.cr.data[i * s.pitchC + j], shift));
        }
}

void InterleaveChromaPlanes8To16_SSE2(uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d,
                                      uint32_t lines)
{
    const int shift = Shift(s, d);
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t i = 0; i < lines; ++i) {
        uint8_t* out = d.cb.data + i * d.pitchC;
        for (uint32_t j = 0; j < width / 2; j += 16) {
            const __m128i b = Load(s.cb.data + i * s.pitchC + j);
            const __m128i r = Load(s.cr.data + i * s.pitchC + j);
            const __m128i lo = _mm_unpacklo_epi8(b, r), hi = _mm_unpackhi_epi8(b, r); // Cb Cr bytes
            Store(out + 4 * j, ShiftWords(_mm_unpacklo_epi8(lo, zero), shift));
            Store(out + 4 * j + 16, ShiftWords(_mm_unpackhi_epi8(lo, zero), shift));
            Store(out + 4 * j + 32, ShiftWords(_mm_unpacklo_epi8(hi, zero), shift));
            Store(out + 4 * j + 48, ShiftWords(_mm_unpackhi_epi8(hi, zero), shift));
        }
    }
}

// ---- the table ------------------------------------------------------------------

using PP = PathPicture;
const ConversionPathInfo kPaths[] = {
    {"UnpackV210ToSemiPlanar16", PP::V210, PP::Word16SemiPlanar, 1, false, UnpackV210ToSemiPlanar16_C,
     UnpackV210ToSemiPlanar16_SSSE3, "SSSE3"},
    {"UnpackV210ToPlanar8", PP::V210, PP::Byte8Planar, 1, false, UnpackV210ToPlanar8_C, UnpackV210ToPlanar8_SSSE3,
     "SSSE3"},
    {"ShiftLumaPlane16", PP::Word16Planar, PP::Word16SemiPlanar, 8, false, ShiftLumaPlane16_C, ShiftLumaPlane16_SSE2,
     "SSE2"},
    {"ShiftChromaPlane16", PP::Word16SemiPlanar, PP::Word16SemiPlanar, 8, true, ShiftChromaPlane16_C,
     ShiftChromaPlane16_SSE2, "SSE2"},
    {"InterleaveChromaPlanes16", PP::Word16Planar, PP::Word16SemiPlanar, 16, true, InterleaveChromaPlanes16_C,
     InterleaveChromaPlanes16_SSE2, "SSE2"},
    {"SplitUyvy16ToSemiPlanar16", PP::Word16Uyvy, PP::Word16SemiPlanar, 8, false, SplitUyvy16ToSemiPlanar16_C,
     SplitUyvy16ToSemiPlanar16_SSE2, "SSE2"},
    {"SplitUyvy16ToPlanar8", PP::Word16Uyvy, PP::Byte8Planar, 32, false, SplitUyvy16ToPlanar8_C,
     SplitUyvy16ToPlanar8_SSSE3, "SSSE3"},
    {"NarrowLumaPlane16To8", PP::Word16SemiPlanar, PP::Byte8Planar, 16, false, NarrowLumaPlane16To8_C,
     NarrowLumaPlane16To8_SSE2, "SSE2"},
    {"DeinterleaveChroma16To8", PP::Word16SemiPlanar, PP::Byte8Planar, 32, true, DeinterleaveChroma16To8_C,
     DeinterleaveChroma16To8_SSSE3, "SSSE3"},
    {"NarrowChromaPlanes16To8", PP::Word16Planar, PP::Byte8Planar, 32, true, NarrowChromaPlanes16To8_C,
     NarrowChromaPlanes16To8_SSE2, "SSE2"},
    {"SplitUyvy8ToPlanar8", PP::Byte8Uyvy, PP::Byte8Planar, 32, false, SplitUyvy8ToPlanar8_C,
     SplitUyvy8ToPlanar8_SSSE3, "SSSE3"},
    {"SplitUyvy8ToSemiPlanar16", PP::Byte8Uyvy, PP::Word16SemiPlanar, 16, false, SplitUyvy8ToSemiPlanar16_C,
     SplitUyvy8ToSemiPlanar16_SSE2, "SSE2"},
    {"WidenLumaPlane8To16", PP::Byte8Planar, PP::Word16SemiPlanar, 16, false, WidenLumaPlane8To16_C,
     WidenLumaPlane8To16_SSE2, "SSE2"},
    {"InterleaveChromaPlanes8To16", PP::Byte8Planar, PP::Word16SemiPlanar, 32, true, InterleaveChromaPlanes8To16_C,
     InterleaveChromaPlanes8To16_SSE2, "SSE2"},
};
constexpr unsigned kPathCount = sizeof kPaths / sizeof kPaths[0];

enum PathIndex : unsigned {
    kUnpackV210ToSemiPlanar16, kUnpackV210ToPlanar8, kShiftLumaPlane16, kShiftChromaPlane16,
    kInterleaveChromaPlanes16, kSplitUyvy16ToSemiPlanar16, kSplitUyvy16ToPlanar8, kNarrowLumaPlane16To8,
    kDeinterleaveChroma16To8, kNarrowChromaPlanes16To8, kSplitUyvy8ToPlanar8, kSplitUyvy8ToSemiPlanar16,
    kWidenLumaPlane8To16, kInterleaveChromaPlanes8To16,
};

// The variant this processor runs: the vector one when it has the instructions.
void Run(unsigned path, uint32_t width, const PictureDescriptor& s, const PictureDescriptor& d, uint32_t lines)
{
    const ConversionPathInfo& p = kPaths[path];
    const bool vector = p.vector && (std::strcmp(p.instructions, "SSSE3") != 0 || HasSsse3());
    (vector ? p.vector : p.plain)(width, s, d, lines);
}

bool PlanarOrSemi(PlaneLayout l) { return l == PlaneLayout::SemiPlanar || l == PlaneLayout::Planar; }

} // namespace

unsigned ConversionPathCount() { return kPathCount; }

const ConversionPathInfo& ConversionPathAt(unsigned i)
{
    static ConversionPathInfo available[kPathCount];
    static const bool filled = [] {
        for (unsigned k = 0; k < kPathCount; ++k) {
            available[k] = kPaths[k];
            if (std::strcmp(kPaths[k].instructions, "SSSE3") == 0 && !HasSsse3())
                available[k].vector = nullptr;
        }
        return true;
    }();
    (void)filled;
    return available[i];
}

bool RunV210Path(uint32_t width, uint32_t height, const PictureDescriptor& s, const PictureDescriptor& d,
                 PlaneLayout dl)
{
    if (d.container == SampleContainer::Word16 && dl == PlaneLayout::SemiPlanar && d.bitDepth == 10) {
        Run(kUnpackV210ToSemiPlanar16, width, s, d, height);
        return true;
    }
    if (d.container == SampleContainer::Byte8 && dl == PlaneLayout::Planar && d.bitDepth == 8) {
        Run(kUnpackV210ToPlanar8, width, s, d, height);
        return true;
    }
    return false;
}

ConversionPaths RunConversionPaths(uint32_t width, uint32_t height, uint32_t chromaLines,
                                   const PictureDescriptor& s, PlaneLayout sl, const PictureDescriptor& d,
                                   PlaneLayout dl)
{
    ConversionPaths done;
    if (sl == PlaneLayout::Strided || dl == PlaneLayout::Strided)
        return done;
    auto both = [&](unsigned path) {
        Run(path, width, s, d, height);
        done.luma = done.chroma = true;
    };
    const bool w16 = s.container == SampleContainer::Word16, d16 = d.container == SampleContainer::Word16;
    if (w16 && d16) {
        if (sl == PlaneLayout::PackedUYVY && dl == PlaneLayout::SemiPlanar && width % 8 == 0) {
            both(kSplitUyvy16ToSemiPlanar16);
            return done;
        }
        if (PlanarOrSemi(sl) && PlanarOrSemi(dl)) {
            if (s.bitDepth == d.bitDepth) {
                CopyLumaLines(width, s, d, height);
                done.luma = true;
            } else if (width % 8 == 0) {
                Run(kShiftLumaPlane16, width, s, d, height);
                done.luma = true;
            }
        }
        if (sl == PlaneLayout::Planar && dl == PlaneLayout::SemiPlanar && width % 16 == 0) {
            Run(kInterleaveChromaPlanes16, width, s, d, chromaLines);
            done.chroma = true;
        } else if (sl == PlaneLayout::SemiPlanar && dl == PlaneLayout::SemiPlanar && width % 8 == 0) {
            Run(kShiftChromaPlane16, width, s, d, chromaLines);
            done.chroma = true;
        }
    } else if (w16 && !d16) {
        if (sl == PlaneLayout::PackedUYVY && dl == PlaneLayout::Planar && width % 32 == 0) {
            both(kSplitUyvy16ToPlanar8);
            return done;
        }
        if (PlanarOrSemi(sl) && dl == PlaneLayout::Planar && width % 16 == 0) {
            Run(kNarrowLumaPlane16To8, width, s, d, height);
            done.luma = true;
        }
        if (dl == PlaneLayout::Planar && width % 32 == 0) {
            if (sl == PlaneLayout::SemiPlanar) {
                Run(kDeinterleaveChroma16To8, width, s, d, chromaLines);
                done.chroma = true;
            } else if (sl == PlaneLayout::Planar) {
                Run(kNarrowChromaPlanes16To8, width, s, d, chromaLines);
                done.chroma = true;
            }
        }
    } else if (!w16 && d16) {
        if (sl == PlaneLayout::PackedUYVY && dl == PlaneLayout::SemiPlanar && width % 16 == 0) {
            both(kSplitUyvy8ToSemiPlanar16);
            return done;
        }
        if (sl == PlaneLayout::Planar && PlanarOrSemi(dl) && width % 16 == 0) {
            Run(kWidenLumaPlane8To16, width, s, d, height);
            done.luma = true;
        }
        if (sl == PlaneLayout::Planar && dl == PlaneLayout::SemiPlanar && width % 32 == 0) {
            Run(kInterleaveChromaPlanes8To16, width, s, d, chromaLines);
            done.chroma = true;
        }
    } else if (sl == PlaneLayout::PackedUYVY && dl == PlaneLayout::Planar && width % 32 == 0) {
        both(kSplitUyvy8ToPlanar8);
    }
    return done;
}

} // namespace kuvo_xavc_encoder
