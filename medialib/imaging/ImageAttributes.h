// The description of one uncompressed picture: stored size, pixel type, the
// display rectangle inside the stored picture and one flag. Never changes
// once made; byte sizes follow from the stored size and the pixel type.
#pragma once

#include <cstdint>
#include <memory>

class IImageAttributes
{
public:
    virtual ~IImageAttributes() = default;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual uint32_t GetPixelType() const = 0;
    virtual int32_t GetDisplayOffsetY() const = 0;
    virtual int32_t GetDisplayOffsetX() const = 0;
    virtual int32_t GetDisplayWidth() const = 0;
    virtual int32_t GetDisplayHeight() const = 0;
    virtual bool GetFlag() const = 0;
    // Bytes per row; 0 for planar and unknown pixel types.
    virtual uint32_t GetRowBytes() const = 0;
    // Bytes per picture; 0 for unknown pixel types and for pictures whose
    // size does not fit 32 bits.
    virtual uint32_t GetImageSize() const = 0;
};

class ImageAttributes : public IImageAttributes
{
public:
    ImageAttributes(const ImageAttributes&) = default;
    ImageAttributes(int32_t width, int32_t height, int32_t displayOffsetY, int32_t displayOffsetX,
                    int32_t displayWidth, int32_t displayHeight, bool flag, uint32_t pixelType);
    ImageAttributes(int32_t width, int32_t height, uint32_t pixelType);
    // A copy of any attributes through their getters.
    explicit ImageAttributes(const IImageAttributes& other);

    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    uint32_t GetPixelType() const override { return m_pixelType; }
    int32_t GetDisplayOffsetY() const override { return m_displayOffsetY; }
    int32_t GetDisplayOffsetX() const override { return m_displayOffsetX; }
    int32_t GetDisplayWidth() const override { return m_displayWidth; }
    int32_t GetDisplayHeight() const override { return m_displayHeight; }
    bool GetFlag() const override { return m_flag; }
    uint32_t GetRowBytes() const override;
    uint32_t GetImageSize() const override;

    // OpenCL and OpenGL formats of the four-channel pixel types, 0 for the others.
    uint32_t GetCLChannelType() const;
    uint32_t GetGLInternalFormat() const;
    uint32_t GetGLPixelType() const;

private:
    int32_t m_width;
    int32_t m_height;
    uint32_t m_pixelType;
    int32_t m_displayOffsetY;
    int32_t m_displayOffsetX;
    int32_t m_displayWidth;
    int32_t m_displayHeight;
    bool m_flag;
};

// The four-channel group (codes 256 to 260), which GPU images hold.
inline bool IsRgbaPixelType(uint32_t pixelType) { return ((pixelType >> 8) & 0xF) == 1; }

// Display rectangle = the stored picture; flag set outside the RGBA group.
std::shared_ptr<IImageAttributes> MakeImageAttributes(int32_t width, int32_t height, uint32_t pixelType);
std::shared_ptr<IImageAttributes> MakeImageAttributes(int32_t width, int32_t height, int32_t displayOffsetY,
                                                      int32_t displayOffsetX, int32_t displayWidth,
                                                      int32_t displayHeight, bool flag, uint32_t pixelType);
