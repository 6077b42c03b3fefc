// The records the image scaler module reads: a picture description and a
// transform, every field a 32-bit little-endian word, zeroed before use.
#pragma once

#include <cstdint>

struct ScalerPictureFormat
{
    // Four characters in memory order ("I420", "BGRA").
    uint32_t fourcc;
    uint32_t rowBytes;
    // Output 1: bottom row first.
    uint32_t flags;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(ScalerPictureFormat) == 20, "the module reads five words");

struct ScalerTransform
{
    uint32_t cropOn;
    uint32_t scaleOn;
    uint32_t word2;
    uint32_t sourceLeft;
    uint32_t sourceTop;
    uint32_t sourceRight;
    uint32_t sourceBottom;
    uint32_t targetWidth;
    uint32_t targetHeight;
    uint32_t borderLeft;
    uint32_t borderTop;
    uint32_t borderRight;
    uint32_t borderBottom;
    uint32_t word13;
    uint32_t word14;
    uint32_t word15;
    uint32_t words16to25[10];
};
static_assert(sizeof(ScalerTransform) == 104, "the module reads 26 words");

constexpr uint32_t ScalerFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Entry points of the module, as it exports them.
extern "C" {
typedef void* (*CreateIScalerFn)(int32_t);
typedef int32_t (*ISConfigInputFn)(void*, const ScalerPictureFormat*, int32_t);
typedef int32_t (*ISConfigOutputFn)(void*, const ScalerPictureFormat*, int32_t);
typedef int32_t (*ISConfigTransformFn)(void*, const ScalerTransform*, int32_t);
typedef int32_t (*ISTransformFn)(void*, const uint8_t*, uint8_t*);
typedef void (*DeleteIScalerFn)(void*);
}
