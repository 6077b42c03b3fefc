#include "imaging/ImageAttributes.h"

namespace {

uint32_t Fit32(uint64_t value) { return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value); }

// Rounded up to even.
uint64_t Even(int32_t value) { return static_cast<uint64_t>(static_cast<uint32_t>(value) + 1u) & ~uint64_t(1); }

} // namespace

ImageAttributes::ImageAttributes(int32_t width, int32_t height, int32_t displayOffsetY, int32_t displayOffsetX,
                                 int32_t displayWidth, int32_t displayHeight, bool flag, uint32_t pixelType)
    : m_width(width), m_height(height), m_pixelType(pixelType), m_displayOffsetY(displayOffsetY),
      m_displayOffsetX(displayOffsetX), m_displayWidth(displayWidth), m_displayHeight(displayHeight), m_flag(flag)
{
}

ImageAttributes::ImageAttributes(int32_t width, int32_t height, uint32_t pixelType)
    : ImageAttributes(width, height, 0, 0, width, height, (pixelType & 0xF00) != 0x100, pixelType)
{
}

ImageAttributes::ImageAttributes(const IImageAttributes& other)
    : ImageAttributes(other.GetWidth(), other.GetHeight(), other.GetDisplayOffsetY(), other.GetDisplayOffsetX(),
                      other.GetDisplayWidth(), other.GetDisplayHeight(), other.GetFlag(), other.GetPixelType())
{
}

uint32_t ImageAttributes::GetRowBytes() const
{
    // Sizes are unsigned: a negative width counts as a huge one and gives 0.
    const uint64_t w = static_cast<uint32_t>(m_width);
    switch (m_pixelType)
    {
    case 256: case 1029: case 4099: return Fit32(4 * w);
    case 257: case 258: case 259: case 1030: case 1031: case 4100: case 65536: return Fit32(8 * w);
    case 260: return Fit32(16 * w);
    case 1024: case 1025: return Fit32(3 * w);
    case 1026: case 1027: return Fit32(6 * w);
    case 1028: return Fit32(12 * w);
    case 4096: case 4097: return Fit32(2 * w);
    case 4098: return Fit32((w + 47) / 48 * 128);
    default: return 0;
    }
}

uint32_t ImageAttributes::GetImageSize() const
{
    const uint32_t row = GetRowBytes();
    const uint64_t w = static_cast<uint32_t>(m_width), h = static_cast<uint32_t>(m_height);
    if (row != 0)
        return Fit32(uint64_t(row) * h);
    const uint64_t w2 = Even(m_width), h2 = Even(m_height);
    switch (m_pixelType)
    {
    case 512: case 513: return Fit32(h * w * 6);
    case 8192: case 8193: case 8194: {
        const uint64_t p = w2 * h2;
        return Fit32(p + p / 2);
    }
    case 8195: return Fit32(w2 * h * 2);
    case 8196: case 8197: return Fit32(w2 * h2 * 3);
    case 8198: case 8199: return Fit32(w2 * h * 4);
    default: return 0;
    }
}

uint32_t ImageAttributes::GetCLChannelType() const
{
    switch (m_pixelType)
    {
    case 256: return 0x10D2; // CL_UNORM_INT8
    case 257: return 0x10D3; // CL_UNORM_INT16
    case 258: return 0x10D8; // CL_SIGNED_INT16
    case 259: return 0x10DD; // CL_HALF_FLOAT
    case 260: return 0x10DE; // CL_FLOAT
    default: return 0;
    }
}

uint32_t ImageAttributes::GetGLInternalFormat() const
{
    switch (m_pixelType)
    {
    case 256: return 0x8058; // GL_RGBA8
    case 257: case 258: return 0x805B; // GL_RGBA16
    case 259: return 0x881A; // GL_RGBA16F
    case 260: return 0x8814; // GL_RGBA32F
    default: return 0;
    }
}

uint32_t ImageAttributes::GetGLPixelType() const
{
    switch (m_pixelType)
    {
    case 256: return 0x1401; // GL_UNSIGNED_BYTE
    case 257: return 0x1403; // GL_UNSIGNED_SHORT
    case 258: return 0x1402; // GL_SHORT
    case 259: return 0x140B; // GL_HALF_FLOAT
    case 260: return 0x1406; // GL_FLOAT
    default: return 0;
    }
}

std::shared_ptr<IImageAttributes> MakeImageAttributes(int32_t width, int32_t height, uint32_t pixelType)
{
    return std::make_shared<ImageAttributes>(width, height, pixelType);
}

std::shared_ptr<IImageAttributes> MakeImageAttributes(int32_t width, int32_t height, int32_t displayOffsetY,
                                                      int32_t displayOffsetX, int32_t displayWidth,
                                                      int32_t displayHeight, bool flag, uint32_t pixelType)
{
    return std::make_shared<ImageAttributes>(width, height, displayOffsetY, displayOffsetX, displayWidth,
                                             displayHeight, flag, pixelType);
}
