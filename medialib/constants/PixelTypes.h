// Pixel type codes: the library's names for in-memory picture layouts,
// their display names and the four-character codes exchanged with outside
// codec modules. A four-character code holds its first character in the
// lowest byte ("I420" is 0x30323449).
#pragma once

#include <cstdint>
#include <string>

// Empty for a code that has no name.
std::string PixelTypeName(int32_t pixelType);
// Exact, case-sensitive; 0 ("UNKNWN") for a name that is not known.
int32_t PixelTypeFromName(const std::string& name);
// 0 when the layout has no four-character code.
uint32_t FourCCFromPixelType(int32_t pixelType);
// 0 for a four-character code that is not known.
int32_t PixelTypeFromFourCC(uint32_t fourCC);

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// The frame layout an encoder or decoder module expects for a four-character
// code: the frame size in bytes (0 for an unknown code), the row stride
// (negative for bottom-up storage) and the offset of the first displayed
// row. Null outputs are skipped; all arithmetic is signed 32-bit.
int32_t GetFourCCFrameLayout(int32_t width, int32_t height, uint32_t fourCC, int32_t* stride = nullptr,
                             int32_t* firstRowOffset = nullptr);
