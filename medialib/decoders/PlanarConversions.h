// Conversions of a decoder's own picture into planar 4:2:0 (I420) when a
// user asks for that instead: luma and chroma copied from packed and planar
// Y'CbCr sources, RGB sources through the integer BT.601 studio-range
// equations with point-sampled chroma. Sources and destination have no row
// padding, except v210 rows (padded to 48 pixels, located by their row
// bytes). No allocation, no failure.
#pragma once

#include <cstdint>

void ConvertUyvyToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
void ConvertYuyvToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
void ConvertV210ToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
// SR 4:2:2: 16-bit Y plane then Cb and Cr planes of half width.
void ConvertPlanar422x16ToI420(const uint16_t* source, uint8_t* destination, int32_t width, int32_t height);
void ConvertBgraToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
// The last source row is the top of the picture.
void ConvertBottomUpBgrToI420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
// G, B, R planes of 16-bit samples of 10 or 12 bits; other depths write nothing.
void ConvertGbrPlanarToI420(const uint16_t* source, uint8_t* destination, int32_t width, int32_t height,
                            int32_t bitDepth);
// R, G, B planes of little-endian 16-bit samples.
void ConvertRgbPlanar16ToI420(const uint16_t* source, uint8_t* destination, int32_t width, int32_t height);
