#include "prores/ProResWriters.h"

#include <emmintrin.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "prores/ProResColour.h"

namespace fmt = prores_format;

namespace {

std::atomic<bool> g_vectorWriters{true};

// One output row of a macroblock gathered from its sample blocks: 16 >> h
// luma samples, and Cb/Cr per pixel (4:4:4) or per pixel pair (4:2:2).
struct MacroblockRow
{
    int16_t y[16];
    int16_t cb[16];
    int16_t cr[16];
};

// Output row r comes from block row r of the top blocks while r < H, else
// from the bottom blocks; the left half of the row from the left blocks.
template <int Chroma, int HS, int VS>
inline void GatherRow(const int16_t* src, int r, MacroblockRow& row)
{
    constexpr int W = 8 >> HS;
    constexpr int H = 8 >> VS;
    constexpr int BS = W * H;
    const int bottom = r >= H ? 1 : 0;
    const int offset = (r - bottom * H) * W;
    const int16_t* left = src + (bottom * 2) * BS + offset;
    const int16_t* right = left + BS;
    for (int x = 0; x < W; ++x) {
        row.y[x] = left[x];
        row.y[W + x] = right[x];
    }
    if (Chroma == 2) {
        const int16_t* cb = src + (4 + bottom * 2) * BS + offset;
        const int16_t* cr = cb + BS;
        for (int c = 0; c < W; ++c) {
            row.cb[c] = cb[c];
            row.cr[c] = cr[c];
        }
    } else {
        // Chroma pairs go down the left column first, then the right.
        const int16_t* cbLeft = src + (4 + bottom * 2) * BS + offset;
        const int16_t* cbRight = src + (8 + bottom * 2) * BS + offset;
        for (int x = 0; x < W; ++x) {
            row.cb[x] = cbLeft[x];
            row.cr[x] = cbLeft[BS + x];
            row.cb[W + x] = cbRight[x];
            row.cr[W + x] = cbRight[BS + x];
        }
    }
}

// Chroma of pixel pair c for the formats that keep one Cb and Cr per pair:
// a 4:4:4 row drops the odd pixels' chroma.
template <int Chroma>
inline int16_t PairCb(const MacroblockRow& row, int c)
{
    return Chroma == 2 ? row.cb[c] : row.cb[2 * c];
}
template <int Chroma>
inline int16_t PairCr(const MacroblockRow& row, int c)
{
    return Chroma == 2 ? row.cr[c] : row.cr[2 * c];
}

inline uint8_t Code8(int16_t s)
{
    return static_cast<uint8_t>(ProResClamp(s + 128, 1, 254));
}

inline void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutBE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    PutLE16(p, v & 0xFFFF);
    PutLE16(p + 2, v >> 16);
}
inline void PutBE32(uint8_t* p, uint32_t v)
{
    PutBE16(p, v >> 16);
    PutBE16(p + 2, v & 0xFFFF);
}

inline uint32_t Word10(int16_t s)
{
    return static_cast<uint32_t>(ProResClamp(s, -508, 507) + 512) * 64;
}
inline uint32_t Word13(int16_t s)
{
    return static_cast<uint32_t>(ProResClamp(s, -4096, 4095) + 4096) * 8;
}

// ---- packers: one gathered row into the bytes of the output row ----

struct Pack2vuy
{
    static constexpr int kBytesPerPixel = 2;
    static constexpr bool kRounding = false;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t*, int32_t, uint8_t* out)
    {
        constexpr int n = 16 >> HS;
        for (int c = 0; c < n / 2; ++c) {
            out[4 * c] = Code8(PairCb<Chroma>(row, c));
            out[4 * c + 1] = Code8(row.y[2 * c]);
            out[4 * c + 2] = Code8(PairCr<Chroma>(row, c));
            out[4 * c + 3] = Code8(row.y[2 * c + 1]);
        }
    }
};

template <uint32_t (*Word)(int16_t)>
struct PackWords422
{
    static constexpr int kBytesPerPixel = 4;
    static constexpr bool kRounding = false;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t*, int32_t, uint8_t* out)
    {
        for (int c = 0; c < 8; ++c) {
            PutLE16(out + 8 * c, Word(PairCb<Chroma>(row, c)));
            PutLE16(out + 8 * c + 2, Word(row.y[2 * c]));
            PutLE16(out + 8 * c + 4, Word(PairCr<Chroma>(row, c)));
            PutLE16(out + 8 * c + 6, Word(row.y[2 * c + 1]));
        }
    }
};
using PackW216 = PackWords422<Word10>;
using PackV216 = PackWords422<Word13>;

template <bool Alpha>
struct PackY416
{
    static constexpr int kBytesPerPixel = 8;
    static constexpr bool kRounding = false;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t* alpha, int32_t, uint8_t* out)
    {
        for (int x = 0; x < 16; ++x) {
            uint32_t cb, cr;
            if (Chroma == 3) {
                cb = Word13(row.cb[x]);
                cr = Word13(row.cr[x]);
            } else if ((x & 1) == 0 || x == 15) {
                // Pixel 15 gets a provisional value; the row conversion
                // replaces it with the mean across the macroblock boundary.
                cb = Word13(row.cb[x / 2]);
                cr = Word13(row.cr[x / 2]);
            } else {
                cb = (Word13(row.cb[x / 2]) + Word13(row.cb[x / 2 + 1]) + 1) >> 1;
                cr = (Word13(row.cr[x / 2]) + Word13(row.cr[x / 2 + 1]) + 1) >> 1;
            }
            const uint32_t a = Alpha ? uint32_t(alpha[2 * x]) | (uint32_t(alpha[2 * x + 1]) << 8) : 65535u;
            PutLE16(out + 8 * x, a);
            PutLE16(out + 8 * x + 2, Word13(row.y[x]));
            PutLE16(out + 8 * x + 4, cb);
            PutLE16(out + 8 * x + 6, cr);
        }
    }
};

template <bool Alpha>
struct PackV408
{
    static constexpr int kBytesPerPixel = 4;
    static constexpr bool kRounding = false;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t* alpha, int32_t, uint8_t* out)
    {
        for (int x = 0; x < 16; ++x) {
            const int c = Chroma == 2 ? x / 2 : x;
            out[4 * x] = Code8(row.cb[c]);
            out[4 * x + 1] = Code8(row.y[x]);
            out[4 * x + 2] = Code8(row.cr[c]);
            out[4 * x + 3] = Alpha ? alpha[x] : 235;
        }
    }
};

// A, Y', Cb, Cr bytes: y408 keeps luma at full range, r408 counts it from
// video black (clamp(y + 112, 0, 239)); 4:2:2 chroma is repeated, alpha is
// point-sampled at reduced sizes.
template <bool FromBlack, bool Alpha>
struct PackA8
{
    static constexpr int kBytesPerPixel = 4;
    static constexpr bool kRounding = false;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t* alpha, int32_t, uint8_t* out)
    {
        constexpr int n = 16 >> HS;
        for (int x = 0; x < n; ++x) {
            const int c = Chroma == 2 ? x >> 1 : x;
            const int32_t y = ProResClamp(row.y[x], -128, 127) + 128;
            out[4 * x] = Alpha ? alpha[x << HS] : 255;
            out[4 * x + 1] = static_cast<uint8_t>(FromBlack ? (y > 16 ? y - 16 : 0) : y);
            out[4 * x + 2] = static_cast<uint8_t>(ProResClamp(row.cb[c], -128, 127) + 128);
            out[4 * x + 3] = static_cast<uint8_t>(ProResClamp(row.cr[c], -128, 127) + 128);
        }
    }
};

// Four floats per pixel: A, Y', Cb, Cr, from 13-bit samples.
template <bool Alpha>
struct PackR4fl
{
    static constexpr int kBytesPerPixel = 16;
    static constexpr bool kRounding = false;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t* alpha, int32_t, uint8_t* out)
    {
        const float scale = 1.0f / 8160.0f;
        float chroma[2][16];
        for (int x = 0; x < 16; ++x) {
            const int c = Chroma == 2 ? x >> 1 : x;
            chroma[0][x] = static_cast<float>(static_cast<int16_t>(ProResClamp(row.cb[c], -4096, 4064) + 4096)) * scale;
            chroma[1][x] = static_cast<float>(static_cast<int16_t>(ProResClamp(row.cr[c], -4096, 4064) + 4096)) * scale;
        }
        if (Chroma == 2)
            for (int k = 0; k < 7; ++k)
                for (auto& plane : chroma)
                    plane[2 * k + 1] = (plane[2 * k] + plane[2 * k + 2]) * 0.5f;
        for (int x = 0; x < 16; ++x) {
            float a = 1.0f;
            if (Alpha)
                std::memcpy(&a, alpha + 4 * x, 4);
            const float y =
                static_cast<float>(static_cast<int16_t>(ProResClamp(row.y[x], -4096, 4064) + 3584)) * scale;
            const float pixel[4] = {a, y, chroma[0][x], chroma[1][x]};
            std::memcpy(out + 16 * x, pixel, 16);
        }
    }
};

// RGB from 4:4:4 samples at 13 bits, full-range output.
enum class RgbLayout { kArgb, kBgra, kN302, kR10k, kR210, kB64a };

template <RgbLayout Layout, bool Alpha>
struct PackRgb444
{
    static constexpr int kBytesPerPixel = Layout == RgbLayout::kB64a ? 8 : 4;
    static constexpr bool kRounding = true;
    template <int Chroma, int HS>
    static void Pack(const MacroblockRow& row, const uint8_t* alpha, int32_t matrix, uint8_t* out)
    {
        const double maxCode = Layout == RgbLayout::kB64a ? 65535.0
                               : (Layout == RgbLayout::kArgb || Layout == RgbLayout::kBgra) ? 255.0
                                                                                             : 1023.0;
        const ProResRgbCoefficients k = ProResCoefficientsFor(matrix, maxCode, 219.0 * 32, 224.0 * 32);
        for (int x = 0; x < 16; ++x) {
            const float y = static_cast<float>(static_cast<int16_t>(row.y[x] + 3584));
            const float cb = row.cb[x];
            const float cr = row.cr[x];
            const float t = k.kY * y;
            const float rf = k.kRCr * cr + t;
            const float gf = (k.kGCb * cb + t) + k.kGCr * cr;
            const float bf = t + k.kBCb * cb;
            int32_t r = ProResRoundToInt(rf), g = ProResRoundToInt(gf), b = ProResRoundToInt(bf);
            uint8_t* p = out + kBytesPerPixel * x;
            if (Layout == RgbLayout::kB64a) {
                r = ProResClamp(r, 0, 65535);
                g = ProResClamp(g, 0, 65535);
                b = ProResClamp(b, 0, 65535);
                const uint32_t a = Alpha ? uint32_t(alpha[2 * x]) | (uint32_t(alpha[2 * x + 1]) << 8) : 65535u;
                PutBE16(p, a);
                PutBE16(p + 2, r);
                PutBE16(p + 4, g);
                PutBE16(p + 6, b);
                continue;
            }
            const int32_t top = (Layout == RgbLayout::kArgb || Layout == RgbLayout::kBgra) ? 255 : 1023;
            r = ProResClamp(ProResSaturate16(r), 0, top);
            g = ProResClamp(ProResSaturate16(g), 0, top);
            b = ProResClamp(ProResSaturate16(b), 0, top);
            switch (Layout) {
            case RgbLayout::kArgb:
                p[0] = Alpha ? alpha[x] : 255;
                p[1] = static_cast<uint8_t>(r);
                p[2] = static_cast<uint8_t>(g);
                p[3] = static_cast<uint8_t>(b);
                break;
            case RgbLayout::kBgra:
                p[0] = static_cast<uint8_t>(b);
                p[1] = static_cast<uint8_t>(g);
                p[2] = static_cast<uint8_t>(r);
                p[3] = Alpha ? alpha[x] : 255;
                break;
            case RgbLayout::kN302: PutLE32(p, (uint32_t(r) << 22) | (uint32_t(g) << 12) | (uint32_t(b) << 2)); break;
            case RgbLayout::kR10k: PutBE32(p, (uint32_t(r) << 22) | (uint32_t(g) << 12) | (uint32_t(b) << 2)); break;
            default: PutBE32(p, (uint32_t(r) << 20) | (uint32_t(g) << 10) | uint32_t(b)); break;
            }
        }
    }
};

// ---- stores: how a packed row reaches the output ----

struct StorePlain
{
    static void Put(uint8_t* dst, const uint8_t* row, int bytes) { std::memcpy(dst, row, bytes); }
};
struct StoreAligned
{
    static void Put(uint8_t* dst, const uint8_t* row, int bytes)
    {
        for (int i = 0; i < bytes; i += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(row + i)));
    }
};
struct StoreStream4
{
    static void Put(uint8_t* dst, const uint8_t* row, int bytes)
    {
        for (int i = 0; i < bytes; i += 4) {
            int32_t word;
            std::memcpy(&word, row + i, 4);
            _mm_stream_si32(reinterpret_cast<int*>(dst + i), word);
        }
    }
};
struct StoreStream16
{
    static void Put(uint8_t* dst, const uint8_t* row, int bytes)
    {
        for (int i = 0; i < bytes; i += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(row + i)));
    }
};

template <int Chroma, int HS, int VS, class Packer, class Store>
void WriteMacroblock(uint8_t* dst, const int16_t* src, int32_t stride, int32_t rows, const uint8_t* alpha,
                     int32_t alphaStride, int32_t matrix, const uint8_t*)
{
    if (rows <= 0)
        return;
    alignas(16) uint8_t out[16 * 16];
    MacroblockRow row;
    constexpr int bytes = Packer::kBytesPerPixel * (16 >> HS);
    auto body = [&]() {
        for (int r = 0; r < rows; ++r) {
            GatherRow<Chroma, HS, VS>(src, r, row);
            const uint8_t* a = alpha ? alpha + static_cast<ptrdiff_t>(r << VS) * alphaStride : nullptr;
            Packer::template Pack<Chroma, HS>(row, a, matrix, out);
            Store::Put(dst + static_cast<ptrdiff_t>(r) * stride, out, bytes);
        }
    };
    if (Packer::kRounding) {
        ProResRoundingScope nearest;
        body();
    } else {
        body();
    }
}

// ---- 2vuy from 4:2:2 with SSE2: 16 samples at a time, no per-pixel branch ----

template <int HS, int VS, bool Aligned>
void Write2vuy422Sse2(uint8_t* dst, const int16_t* src, int32_t stride, int32_t rows, const uint8_t*, int32_t,
                      int32_t, const uint8_t*)
{
    constexpr int W = 8 >> HS;
    constexpr int H = 8 >> VS;
    constexpr int BS = W * H;
    const __m128i offset = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i high = _mm_set1_epi8(static_cast<char>(254));
    const __m128i low = _mm_set1_epi8(1);
    for (int r = 0; r < rows; ++r) {
        const int bottom = r >= H ? 1 : 0;
        const int at = (r - bottom * H) * W;
        const int16_t* yl = src + bottom * 2 * BS + at;
        const int16_t* cb = src + (4 + bottom * 2) * BS + at;
        __m128i y, c;
        if (W == 8) {
            y = _mm_packs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(yl)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(yl + BS)));
            c = _mm_packs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(cb)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(cb + BS)));
        } else {
            y = _mm_packs_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yl)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yl + BS))),
                                _mm_setzero_si128());
            c = _mm_packs_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + BS))),
                                _mm_setzero_si128());
        }
        y = _mm_max_epu8(_mm_min_epu8(_mm_add_epi8(y, offset), high), low);
        c = _mm_max_epu8(_mm_min_epu8(_mm_add_epi8(c, offset), high), low);
        const __m128i cbcr = _mm_unpacklo_epi8(c, _mm_srli_si128(c, W));
        __m128i* out = reinterpret_cast<__m128i*>(dst + static_cast<ptrdiff_t>(r) * stride);
        const __m128i first = _mm_unpacklo_epi8(cbcr, y);
        if (Aligned)
            _mm_store_si128(out, first);
        else
            _mm_storeu_si128(out, first);
        if (W == 8) {
            const __m128i second = _mm_unpackhi_epi8(cbcr, y);
            if (Aligned)
                _mm_store_si128(out + 1, second);
            else
                _mm_storeu_si128(out + 1, second);
        }
    }
}

// w216 and v216 from 4:2:2 with SSE2: clamp, shift and offset eight
// samples at a time, interleaved into Cb Y' Cr Y' words.
enum class WordStore { kUnaligned, kAligned, kStream4, kStream16 };

template <int Low, int High, int Shift, WordStore Store>
void WriteWords422Sse2(uint8_t* dst, const int16_t* src, int32_t stride, int32_t rows, const uint8_t*, int32_t,
                       int32_t, const uint8_t*)
{
    const __m128i low = _mm_set1_epi16(Low), high = _mm_set1_epi16(High);
    const __m128i offset = _mm_set1_epi16(static_cast<short>(0x8000));
    const auto word = [&](const int16_t* p) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_add_epi16(_mm_slli_epi16(_mm_max_epi16(_mm_min_epi16(v, high), low), Shift), offset);
    };
    for (int r = 0; r < rows; ++r) {
        const int bottom = r >= 8 ? 1 : 0;
        const int at = (r - bottom * 8) * 8;
        const int16_t* yl = src + bottom * 2 * 64 + at;
        const int16_t* cb = src + (4 + bottom * 2) * 64 + at;
        const __m128i left = word(yl), right = word(yl + 64), u = word(cb), v = word(cb + 64);
        const __m128i lowPairs = _mm_unpacklo_epi16(u, v), highPairs = _mm_unpackhi_epi16(u, v);
        const __m128i out[4] = {_mm_unpacklo_epi16(lowPairs, left), _mm_unpackhi_epi16(lowPairs, left),
                                _mm_unpacklo_epi16(highPairs, right), _mm_unpackhi_epi16(highPairs, right)};
        uint8_t* row = dst + static_cast<ptrdiff_t>(r) * stride;
        for (int i = 0; i < 4; ++i) {
            __m128i* place = reinterpret_cast<__m128i*>(row + 16 * i);
            switch (Store) {
            case WordStore::kUnaligned: _mm_storeu_si128(place, out[i]); break;
            case WordStore::kAligned: _mm_store_si128(place, out[i]); break;
            case WordStore::kStream16: _mm_stream_si128(place, out[i]); break;
            case WordStore::kStream4: {
                alignas(16) int32_t words[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(words), out[i]);
                for (int k = 0; k < 4; ++k)
                    _mm_stream_si32(reinterpret_cast<int*>(row + 16 * i + 4 * k), words[k]);
                break;
            }
            }
        }
    }
}

struct Pair
{
    ProResRowWriter first;
    ProResRowWriter second;
};

template <int Chroma, int HS, int VS, class Packer>
Pair PlainPair()
{
    return {WriteMacroblock<Chroma, HS, VS, Packer, StorePlain>, WriteMacroblock<Chroma, HS, VS, Packer, StoreAligned>};
}
template <int Chroma, class Packer>
Pair StreamingPair()
{
    return {WriteMacroblock<Chroma, 0, 0, Packer, StoreStream4>, WriteMacroblock<Chroma, 0, 0, Packer, StoreStream16>};
}

template <int Chroma>
Pair Pair2vuy(int hshift, int vshift, bool plain)
{
    if (Chroma == 2 && !plain) {
        switch (hshift * 2 + vshift) {
        case 0: return {Write2vuy422Sse2<0, 0, false>, Write2vuy422Sse2<0, 0, true>};
        case 1: return {Write2vuy422Sse2<0, 1, false>, Write2vuy422Sse2<0, 1, true>};
        case 2: return {Write2vuy422Sse2<1, 0, false>, Write2vuy422Sse2<1, 0, true>};
        default: return {Write2vuy422Sse2<1, 1, false>, Write2vuy422Sse2<1, 1, true>};
        }
    }
    switch (hshift * 2 + vshift) {
    case 0: return PlainPair<Chroma, 0, 0, Pack2vuy>();
    case 1: return PlainPair<Chroma, 0, 1, Pack2vuy>();
    case 2: return PlainPair<Chroma, 1, 0, Pack2vuy>();
    default: return PlainPair<Chroma, 1, 1, Pack2vuy>();
    }
}

template <int Chroma, class Opaque, class WithAlpha>
Pair GeometryPair(int hshift, int vshift, bool alpha)
{
    switch (hshift * 2 + vshift) {
    case 0: return alpha ? PlainPair<Chroma, 0, 0, WithAlpha>() : PlainPair<Chroma, 0, 0, Opaque>();
    case 1: return alpha ? PlainPair<Chroma, 0, 1, WithAlpha>() : PlainPair<Chroma, 0, 1, Opaque>();
    case 2: return alpha ? PlainPair<Chroma, 1, 0, WithAlpha>() : PlainPair<Chroma, 1, 0, Opaque>();
    default: return alpha ? PlainPair<Chroma, 1, 1, WithAlpha>() : PlainPair<Chroma, 1, 1, Opaque>();
    }
}

template <int Chroma>
Pair FamilyPair(ProResWriterKind kind, int hshift, int vshift, bool alpha, bool plain)
{
    if (kind == ProResWriterKind::kY408 || kind == ProResWriterKind::kR408) {
        if (hshift > 1 || vshift > 1)
            return {nullptr, nullptr};
        return kind == ProResWriterKind::kY408 ? GeometryPair<Chroma, PackA8<false, false>, PackA8<false, true>>(hshift, vshift, alpha)
                                               : GeometryPair<Chroma, PackA8<true, false>, PackA8<true, true>>(hshift, vshift, alpha);
    }
    if (kind == ProResWriterKind::k2vuy)
        return (hshift <= 1 && vshift <= 1) ? Pair2vuy<Chroma>(hshift, vshift, plain) : Pair{nullptr, nullptr};
    // The other families write full-size macroblocks only.
    if (hshift != 0 || vshift != 0)
        return {nullptr, nullptr};
    if (Chroma == 2 && !plain) {
        switch (kind) {
        case ProResWriterKind::kW216:
            return {WriteWords422Sse2<-508, 507, 6, WordStore::kUnaligned>,
                    WriteWords422Sse2<-508, 507, 6, WordStore::kAligned>};
        case ProResWriterKind::kV216:
            return {WriteWords422Sse2<-4096, 4095, 3, WordStore::kUnaligned>,
                    WriteWords422Sse2<-4096, 4095, 3, WordStore::kAligned>};
        case ProResWriterKind::kV216Streaming:
            return {WriteWords422Sse2<-4096, 4095, 3, WordStore::kStream4>,
                    WriteWords422Sse2<-4096, 4095, 3, WordStore::kStream16>};
        default: break;
        }
    }
    switch (kind) {
    case ProResWriterKind::kW216: return PlainPair<Chroma, 0, 0, PackW216>();
    case ProResWriterKind::kV216: return PlainPair<Chroma, 0, 0, PackV216>();
    case ProResWriterKind::kV216Streaming: return StreamingPair<Chroma, PackV216>();
    case ProResWriterKind::kY416:
        return alpha ? StreamingPair<Chroma, PackY416<true>>() : StreamingPair<Chroma, PackY416<false>>();
    case ProResWriterKind::kV408:
        return alpha ? PlainPair<Chroma, 0, 0, PackV408<true>>() : PlainPair<Chroma, 0, 0, PackV408<false>>();
    case ProResWriterKind::kR4fl:
        return alpha ? StreamingPair<Chroma, PackR4fl<true>>() : StreamingPair<Chroma, PackR4fl<false>>();
    default: break;
    }
    if (Chroma != 3)
        return {nullptr, nullptr};
    switch (kind) {
    case ProResWriterKind::kArgb:
        return alpha ? StreamingPair<3, PackRgb444<RgbLayout::kArgb, true>>()
                     : StreamingPair<3, PackRgb444<RgbLayout::kArgb, false>>();
    case ProResWriterKind::kBgra:
        return alpha ? StreamingPair<3, PackRgb444<RgbLayout::kBgra, true>>()
                     : StreamingPair<3, PackRgb444<RgbLayout::kBgra, false>>();
    case ProResWriterKind::kN302: return StreamingPair<3, PackRgb444<RgbLayout::kN302, false>>();
    case ProResWriterKind::kR10k: return StreamingPair<3, PackRgb444<RgbLayout::kR10k, false>>();
    case ProResWriterKind::kR210: return StreamingPair<3, PackRgb444<RgbLayout::kR210, false>>();
    case ProResWriterKind::kB64a:
        return alpha ? StreamingPair<3, PackRgb444<RgbLayout::kB64a, true>>()
                     : StreamingPair<3, PackRgb444<RgbLayout::kB64a, false>>();
    default: return {nullptr, nullptr};
    }
}

} // namespace

void ProResSetVectorWriters(bool enabled)
{
    g_vectorWriters.store(enabled && __builtin_cpu_supports("sse2"));
}

bool ProResVectorWritersEnabled()
{
    return g_vectorWriters.load() && __builtin_cpu_supports("sse2");
}

void ProResWriterPair(ProResWriterKind kind, int chromaFormat, int hshift, int vshift, bool alpha, bool plainTwin,
                      ProResRowWriter* first, ProResRowWriter* second)
{
    Pair pair{nullptr, nullptr};
    if (chromaFormat == 2)
        pair = FamilyPair<2>(kind, hshift, vshift, alpha, plainTwin);
    else if (chromaFormat == 3)
        pair = FamilyPair<3>(kind, hshift, vshift, alpha, plainTwin);
    *first = pair.first;
    *second = pair.second;
}

uint32_t ProResBytesPerPixel(uint32_t code)
{
    switch (code) {
    case fmt::k2vuy:
    case fmt::kYuvs: return 2;
    case fmt::kArgb:
    case fmt::kBgra:
    case fmt::kR10k:
    case fmt::kL302:
    case fmt::kN302:
    case fmt::kR210:
    case fmt::kR408:
    case fmt::kV216:
    case fmt::kV408:
    case fmt::kW216:
    case fmt::kY408: return 4;
    case fmt::kB64a:
    case fmt::kY416: return 8;
    case fmt::kR4fl: return 16;
    default: return 0;
    }
}

int ProResPrecision(uint32_t workingFormat)
{
    switch (workingFormat) {
    case fmt::k2vuy:
    case fmt::kV408:
    case fmt::kY408:
    case fmt::kR408: return 8;
    case fmt::kW216:
    case fmt::kV210: return 10;
    case fmt::kV216:
    case fmt::kY416:
    case fmt::kR4fl:
    case fmt::kArgb:
    case fmt::kBgra:
    case fmt::kB64a:
    case fmt::kR10k:
    case fmt::kR210:
    case fmt::kN302:
    case fmt::kL302: return 13;
    default: return 0;
    }
}

void ProResSelectConverter(ProResOutputConverter& converter, const ProResPixelBuffer* buffer, int chromaFormat,
                           int hshift, int vshift, bool hasAlpha)
{
    converter = ProResOutputConverter();
    converter.buffer = buffer;
    converter.chromaFormat = chromaFormat;
    converter.hasAlpha = hasAlpha ? 1 : 0;
    converter.direct = 1;
    const uint32_t requested = buffer ? buffer->pixelFormat : 0;
    converter.workingFormat = requested;
    uint32_t bytesPerPixel;
    const bool rgb422 = chromaFormat == 2 && (requested == fmt::kArgb || requested == fmt::kBgra ||
                                              requested == fmt::kR10k || requested == fmt::kB64a ||
                                              requested == fmt::kN302 || requested == fmt::kR210);
    if (requested == fmt::kV210) {
        converter.workingFormat = fmt::kW216;
        converter.direct = 0;
        bytesPerPixel = 4;
    } else if (rgb422) {
        converter.workingFormat = fmt::kV216;
        converter.direct = 0;
        bytesPerPixel = 4;
    } else {
        bytesPerPixel = ProResBytesPerPixel(requested);
    }
    converter.bytesPerMacroblock = bytesPerPixel * (16u >> hshift);
    if (chromaFormat != 2 && chromaFormat != 3)
        return;

    const bool plain = !ProResVectorWritersEnabled();
    ProResWriterKind kind;
    bool streaming = false;
    switch (requested) {
    case fmt::k2vuy: kind = ProResWriterKind::k2vuy; break;
    case fmt::kV210:
    case fmt::kW216: kind = ProResWriterKind::kW216; break;
    case fmt::kV216:
        kind = ProResWriterKind::kV216Streaming;
        streaming = true;
        break;
    case fmt::kY416:
        kind = ProResWriterKind::kY416;
        streaming = true;
        break;
    case fmt::kV408: kind = ProResWriterKind::kV408; break;
    case fmt::kY408: kind = ProResWriterKind::kY408; break;
    case fmt::kR408: kind = ProResWriterKind::kR408; break;
    case fmt::kR4fl:
        kind = ProResWriterKind::kR4fl;
        streaming = true;
        break;
    case fmt::kArgb: kind = ProResWriterKind::kArgb; break;
    case fmt::kBgra: kind = ProResWriterKind::kBgra; break;
    case fmt::kN302: kind = ProResWriterKind::kN302; break;
    case fmt::kR10k: kind = ProResWriterKind::kR10k; break;
    case fmt::kR210: kind = ProResWriterKind::kR210; break;
    case fmt::kB64a: kind = ProResWriterKind::kB64a; break;
    default: return; // yuvs, l302 (no layout), formats without writers here, unknown codes
    }
    if (rgb422) {
        kind = ProResWriterKind::kV216;
        streaming = false;
    } else if (chromaFormat == 3 && (kind == ProResWriterKind::kArgb || kind == ProResWriterKind::kBgra ||
                                     kind == ProResWriterKind::kN302 || kind == ProResWriterKind::kR10k ||
                                     kind == ProResWriterKind::kR210 || kind == ProResWriterKind::kB64a)) {
        streaming = true;
    }
    ProResWriterPair(kind, chromaFormat, hshift, vshift, hasAlpha, plain, &converter.first, &converter.second);
    converter.streaming = converter.first ? (streaming ? 1u : 0u) : 0u;
}
