// Types shared by the parts of the ProRes frame decoder: pixel-format codes,
// the caller's pixel buffer, the row-writer signature and the converter
// record chosen once per frame.
#pragma once

#include <cstdint>

constexpr uint32_t ProResFourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

namespace prores_format {
constexpr uint32_t k2vuy = ProResFourCC("2vuy");
constexpr uint32_t kYuvs = ProResFourCC("yuvs");
constexpr uint32_t kV210 = ProResFourCC("v210");
constexpr uint32_t kW216 = ProResFourCC("w216");
constexpr uint32_t kV216 = ProResFourCC("v216");
constexpr uint32_t kV408 = ProResFourCC("v408");
constexpr uint32_t kY408 = ProResFourCC("y408");
constexpr uint32_t kR408 = ProResFourCC("r408");
constexpr uint32_t kY416 = ProResFourCC("y416");
constexpr uint32_t kR4fl = ProResFourCC("r4fl");
constexpr uint32_t kArgb = 32;
constexpr uint32_t kBgra = ProResFourCC("BGRA");
constexpr uint32_t kB64a = ProResFourCC("b64a");
constexpr uint32_t kR10k = ProResFourCC("R10k");
constexpr uint32_t kR210 = ProResFourCC("r210");
constexpr uint32_t kN302 = ProResFourCC("n302");
constexpr uint32_t kL302 = ProResFourCC("l302");
} // namespace prores_format

// The caller's picture.
struct ProResPixelBuffer
{
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    uint32_t pixelFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One macroblock into its output rows (see the writer files for layouts).
using ProResRowWriter = void (*)(uint8_t* dst, const int16_t* src, int32_t dstStride, int32_t rows,
                                 const uint8_t* alpha, int32_t alphaStride, int32_t matrix, const uint8_t* table);

struct ProResOutputConverter
{
    const ProResPixelBuffer* buffer = nullptr;
    int32_t chromaFormat = 0; // 2 = 4:2:2, 3 = 4:4:4
    uint8_t hasAlpha = 0;
    uint8_t direct = 0;
    uint32_t workingFormat = 0;
    uint32_t bytesPerMacroblock = 0;
    ProResRowWriter first = nullptr;  // any alignment
    ProResRowWriter second = nullptr; // 16-byte aligned rows
    uint32_t streaming = 0;
};

// Colour matrix codes.
constexpr int32_t kProResMatrix709 = 1;
constexpr int32_t kProResMatrix601 = 6;
constexpr int32_t kProResMatrix2020 = 9;
