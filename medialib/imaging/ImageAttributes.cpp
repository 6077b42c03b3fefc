#include "imaging/ImageAttributes.h"

namespace {

constexpr uint32_t kPixelTypeI420 = 8192;
constexpr uint32_t kPixelTypeV210 = 4098;

} // namespace

uint32_t RowBytesForPixelType(uint32_t width, uint32_t pixelType)
{
    const uint64_t w = width;
    uint64_t bytes = 0;
    switch (pixelType) {
    case 256: case 1029: case 4099:
        bytes = w * 4; break;
    case 257: case 258: case 259: case 1030: case 1031: case 4100: case 65536:
        bytes = w * 8; break;
    case 260:
        bytes = w * 16; break;
    case 1024: case 1025:
        bytes = w * 3; break;
    case 1026: case 1027:
        bytes = w * 6; break;
    case 1028:
        bytes = w * 12; break;
    case 4096: case 4097:
        bytes = w * 2; break;
    case kPixelTypeV210:
        // Six pixels in four 32-bit words, rows padded to 48 pixels.
        bytes = (w + 47) / 48 * 128; break;
    default:
        return 0;
    }
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

ImageAttributes::ImageAttributes(uint32_t width, uint32_t height, uint32_t pixelType)
    : m_width(width), m_height(height), m_pixelType(pixelType),
      m_activeWidth(width), m_activeHeight(height)
{
}

void ImageAttributes::SetActiveArea(uint32_t top, uint32_t left, uint32_t width, uint32_t height)
{
    m_top = top;
    m_left = left;
    m_activeWidth = width;
    m_activeHeight = height;
}

uint32_t ImageAttributes::GetRowBytes() const
{
    return RowBytesForPixelType(m_width, m_pixelType);
}

uint64_t ImageAttributes::GetImageSize() const
{
    if (m_pixelType == kPixelTypeI420) {
        // A full luma plane and two chroma planes of half width and height.
        const uint64_t chroma = (uint64_t(m_width) + 1) / 2 * ((uint64_t(m_height) + 1) / 2);
        return uint64_t(m_width) * m_height + 2 * chroma;
    }
    return uint64_t(GetRowBytes()) * m_height;
}

std::shared_ptr<IImageAttributes> MakeImageAttributes(uint32_t width, uint32_t height, uint32_t pixelType)
{
    return std::make_shared<ImageAttributes>(width, height, pixelType);
}
