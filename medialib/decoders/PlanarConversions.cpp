#include "decoders/PlanarConversions.h"

#include <cstddef>

namespace {

struct Planes
{
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
};

Planes Destination(uint8_t* destination, int32_t width, int32_t height)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t chroma = (w / 2) * (h / 2);
    return Planes{destination, destination + w * h, destination + w * h + chroma};
}

uint8_t Low8(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// The integer BT.601 studio-range equations, low 8 bits kept.
uint8_t LumaOf(int32_t r, int32_t g, int32_t b) { return Low8(((66 * r + 129 * g + 25 * b) >> 8) + 16); }
uint8_t CbOf(int32_t r, int32_t g, int32_t b) { return Low8(((112 * b - 38 * r - 74 * g) >> 8) + 128); }
uint8_t CrOf(int32_t r, int32_t g, int32_t b) { return Low8(((112 * r - 94 * g - 18 * b) >> 8) + 128); }

// Packed 4:2:2 in groups of four rows: rows 0 and 3 give chroma.
void ConvertPacked(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int y0, int y1,
                   int cb, int cr)
{
    if (width <= 1 || height < 4)
        return;
    const Planes out = Destination(destination, width, height);
    const size_t w = static_cast<size_t>(width);
    const size_t pairs = w / 2;
    const size_t rowBytes = pairs * 4;
    for (int32_t group = 0; group < height / 4; ++group)
        for (int r = 0; r < 4; ++r)
        {
            const size_t row = static_cast<size_t>(group) * 4 + static_cast<size_t>(r);
            const uint8_t* s = source + row * rowBytes;
            uint8_t* luma = out.y + row * w;
            const bool chroma = r == 0 || r == 3;
            const size_t chromaRow = static_cast<size_t>(group) * 2 + (r == 3 ? 1 : 0);
            for (size_t p = 0; p < pairs; ++p, s += 4)
            {
                luma[2 * p] = s[y0];
                luma[2 * p + 1] = s[y1];
                if (chroma)
                {
                    out.cb[chromaRow * pairs + p] = s[cb];
                    out.cr[chromaRow * pairs + p] = s[cr];
                }
            }
        }
}

} // namespace

void ConvertUyvyToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    ConvertPacked(source, destination, width, height, 1, 3, 0, 2);
}

void ConvertYuyvToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    ConvertPacked(source, destination, width, height, 0, 2, 1, 3);
}

void ConvertV210ToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const Planes out = Destination(destination, width, height);
    const size_t w = static_cast<size_t>(width);
    const size_t rowBytes = (w + 47) / 48 * 128;
    const size_t chromaWidth = w / 2;
    auto sample = [](const uint8_t* group, int index) {
        // Sample index 0..11 of a 16-byte group: word index / 3, slot index % 3.
        const uint8_t* word = group + 4 * (index / 3);
        const uint32_t v = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                           uint32_t(word[3]) << 24;
        return static_cast<uint8_t>(((v >> (10 * (index % 3))) & 0x3FF) >> 2);
    };
    // Order within a group: Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5.
    static const int lumaAt[6] = {1, 3, 5, 7, 9, 11};
    static const int cbAt[3] = {0, 4, 8};
    static const int crAt[3] = {2, 6, 10};
    auto convertRow = [&](size_t row, bool chroma, size_t chromaRow) {
        const uint8_t* s = source + row * rowBytes;
        uint8_t* luma = out.y + row * w;
        for (size_t x = 0; x < w; ++x)
            luma[x] = sample(s + (x / 6) * 16, lumaAt[x % 6]);
        if (!chroma)
            return;
        for (size_t c = 0; c < chromaWidth; ++c)
        {
            out.cb[chromaRow * chromaWidth + c] = sample(s + (c / 3) * 16, cbAt[c % 3]);
            out.cr[chromaRow * chromaWidth + c] = sample(s + (c / 3) * 16, crAt[c % 3]);
        }
    };
    const size_t groups = static_cast<size_t>(height) / 4;
    for (size_t g = 0; g < groups; ++g)
        for (size_t r = 0; r < 4; ++r)
            convertRow(g * 4 + r, r == 0 || r == 3, g * 2 + (r == 3 ? 1 : 0));
    // The last one to three rows: the first with chroma.
    for (size_t r = groups * 4; r < static_cast<size_t>(height); ++r)
        convertRow(r, r == groups * 4 && r / 2 < static_cast<size_t>(height) / 2, r / 2);
}

void ConvertPlanar422x16ToI420(const uint16_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const Planes out = Destination(destination, width, height);
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), cw = w / 2;
    const uint16_t* cb = source + w * h;
    const uint16_t* cr = cb + cw * h;
    for (size_t row = 0; row < h; ++row)
    {
        for (size_t x = 0; x < w; ++x)
            out.y[row * w + x] = static_cast<uint8_t>(source[row * w + x] >> 2);
        if (row % 2 == 0 && row / 2 < h / 2)
            for (size_t c = 0; c < cw; ++c)
            {
                out.cb[(row / 2) * cw + c] = static_cast<uint8_t>(cb[row * cw + c] >> 2);
                out.cr[(row / 2) * cw + c] = static_cast<uint8_t>(cr[row * cw + c] >> 2);
            }
    }
}

void ConvertBgraToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 1)
        return;
    const Planes out = Destination(destination, width, height);
    const size_t w = static_cast<size_t>(width), cw = w / 2;
    for (size_t pair = 0; pair < static_cast<size_t>(height) / 2; ++pair)
        for (size_t r = 0; r < 2; ++r)
        {
            const size_t row = pair * 2 + r;
            const uint8_t* s = source + row * w * 4;
            for (size_t x = 0; x < w; ++x, s += 4)
            {
                const int32_t b = s[0], g = s[1], red = s[2];
                out.y[row * w + x] = LumaOf(red, g, b);
                if (r == 0 && x % 2 == 0 && x / 2 < cw)
                {
                    out.cb[pair * cw + x / 2] = CbOf(red, g, b);
                    out.cr[pair * cw + x / 2] = CrOf(red, g, b);
                }
            }
        }
}

void ConvertBottomUpBgrToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 1)
        return;
    const Planes out = Destination(destination, width, height);
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), cw = w / 2;
    for (size_t pair = 0; pair < h / 2; ++pair)
        for (size_t r = 0; r < 2; ++r)
        {
            const size_t row = pair * 2 + r;
            const uint8_t* s = source + (h - 1 - row) * w * 3;
            for (size_t x = 0; x < w; ++x, s += 3)
            {
                const int32_t b = s[0], g = s[1], red = s[2];
                out.y[row * w + x] = LumaOf(red, g, b);
                if (r == 0 && x % 2 == 0 && x / 2 < cw)
                {
                    out.cb[pair * cw + x / 2] = CbOf(red, g, b);
                    out.cr[pair * cw + x / 2] = CrOf(red, g, b);
                }
            }
        }
}

namespace {

template <typename Component>
void ConvertRgbPlanes(const uint16_t* first, const uint16_t* second, const uint16_t* third, uint8_t* destination,
                      int32_t width, int32_t height, Component rgb)
{
    const Planes out = Destination(destination, width, height);
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), cw = w / 2;
    for (size_t row = 0; row < h; ++row)
        for (size_t x = 0; x < w; ++x)
        {
            const size_t at = row * w + x;
            int32_t r = 0, g = 0, b = 0;
            rgb(first[at], second[at], third[at], r, g, b);
            out.y[at] = LumaOf(r, g, b);
            if (row % 2 == 0 && row / 2 < h / 2 && x % 2 == 0 && x / 2 < cw)
            {
                out.cb[(row / 2) * cw + x / 2] = CbOf(r, g, b);
                out.cr[(row / 2) * cw + x / 2] = CrOf(r, g, b);
            }
        }
}

} // namespace

void ConvertGbrPlanarToI420(const uint16_t* source, uint8_t* destination, int32_t width, int32_t height,
                            int32_t bitDepth)
{
    if (width <= 0 || height <= 0 || (bitDepth != 10 && bitDepth != 12))
        return;
    const uint16_t mask = bitDepth == 10 ? 1023 : 4095;
    const int shift = bitDepth == 10 ? 2 : 4;
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    ConvertRgbPlanes(source, source + plane, source + 2 * plane, destination, width, height,
                     [&](uint16_t g, uint16_t b, uint16_t r, int32_t& R, int32_t& G, int32_t& B) {
                         R = (r & mask) >> shift, G = (g & mask) >> shift, B = (b & mask) >> shift;
                     });
}

void ConvertRgbPlanar16ToI420(const uint16_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    ConvertRgbPlanes(source, source + plane, source + 2 * plane, destination, width, height,
                     [](uint16_t r, uint16_t g, uint16_t b, int32_t& R, int32_t& G, int32_t& B) {
                         R = r >> 8, G = g >> 8, B = b >> 8;
                     });
}
