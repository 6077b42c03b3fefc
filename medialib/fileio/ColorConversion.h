// Converters of decoded pictures to 8-bit BGRA for callers that asked for
// it: 16-bit ARGB and v210 are converted here, I420 by the image scaler
// module. Every converter writes rows of width x 4 bytes, bottom row first.
#pragma once

#include <cstdint>
#include <memory>

#include "core/KuSharedLibrary.h"
#include "fileio/ScalerRecords.h"

namespace ku_fileio {

class IColorConv
{
public:
    virtual ~IColorConv() = default;
    virtual bool Init() = 0;
    virtual bool Convert(const ScalerPictureFormat& input, const ScalerPictureFormat& output,
                         const ScalerTransform& transform, const uint8_t* source, uint8_t* destination) = 0;
};

// I420 through the image scaler module.
class ColorConv : public IColorConv
{
public:
    // False when the module or one of its entry points is missing.
    bool Init() override;
    bool Convert(const ScalerPictureFormat& input, const ScalerPictureFormat& output, const ScalerTransform& transform,
                 const uint8_t* source, uint8_t* destination) override;

private:
    KuSharedLibrary m_module;
    CreateIScalerFn m_create = nullptr;
    ISConfigInputFn m_configInput = nullptr;
    ISConfigOutputFn m_configOutput = nullptr;
    ISConfigTransformFn m_configTransform = nullptr;
    ISTransformFn m_transform = nullptr;
    DeleteIScalerFn m_delete = nullptr;
};

class ColorConvARGB16 : public IColorConv
{
public:
    bool Init() override { return true; }
    bool Convert(const ScalerPictureFormat& input, const ScalerPictureFormat& output, const ScalerTransform& transform,
                 const uint8_t* source, uint8_t* destination) override;
};

class ColorConvV210 : public IColorConv
{
public:
    bool Init() override { return true; }
    bool Convert(const ScalerPictureFormat& input, const ScalerPictureFormat& output, const ScalerTransform& transform,
                 const uint8_t* source, uint8_t* destination) override;
};

} // namespace ku_fileio

// The library pixel type of an instance pixel format code; 0 when the code
// is not one of them.
int32_t PixelTypeFromFileIoFormat(int32_t code);

// 16-bit big-endian ARGB rows of width x 8 bytes, top first, to BGRA.
bool ConvertARGB16ToBGRA(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height);
bool ConvertARGB16ToBGRA_Plain(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height);
bool ConvertARGB16ToBGRA_SSE2(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height);
// v210 rows (stride ceil(width / 48) x 128), top first, to BGRA; false for
// an odd width.
bool ConvertV210ToBGRA(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height);
bool ConvertV210ToBGRA_Plain(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height);
bool ConvertV210ToBGRA_SSE2(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height);
// Whether the processor runs the SSE2 variants.
bool HasSse2();
