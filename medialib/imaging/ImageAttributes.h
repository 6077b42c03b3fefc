// Size, pixel type and active area of a picture.
#pragma once

#include <cstdint>
#include <memory>

class IImageAttributes
{
public:
    virtual ~IImageAttributes() = default;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual uint32_t GetPixelType() const = 0;
    // The active area; the full picture unless a reader narrowed it.
    virtual uint32_t GetActiveTop() const = 0;
    virtual uint32_t GetActiveLeft() const = 0;
    virtual uint32_t GetActiveWidth() const = 0;
    virtual uint32_t GetActiveHeight() const = 0;
    virtual void SetActiveArea(uint32_t top, uint32_t left, uint32_t width, uint32_t height) = 0;
    // Bytes per row of a packed picture; 0 for planar and unknown types.
    virtual uint32_t GetRowBytes() const = 0;
    // Bytes of memory a picture of these attributes takes; 0 when the
    // layout is not known.
    virtual uint64_t GetImageSize() const = 0;
};

class ImageAttributes : public IImageAttributes
{
public:
    ImageAttributes(uint32_t width, uint32_t height, uint32_t pixelType);

    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    uint32_t GetPixelType() const override { return m_pixelType; }
    uint32_t GetActiveTop() const override { return m_top; }
    uint32_t GetActiveLeft() const override { return m_left; }
    uint32_t GetActiveWidth() const override { return m_activeWidth; }
    uint32_t GetActiveHeight() const override { return m_activeHeight; }
    void SetActiveArea(uint32_t top, uint32_t left, uint32_t width, uint32_t height) override;
    uint32_t GetRowBytes() const override;
    uint64_t GetImageSize() const override;

private:
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_pixelType;
    uint32_t m_top = 0;
    uint32_t m_left = 0;
    uint32_t m_activeWidth;
    uint32_t m_activeHeight;
};

// Bytes per row of a picture of this width and library pixel type.
uint32_t RowBytesForPixelType(uint32_t width, uint32_t pixelType);

std::shared_ptr<IImageAttributes> MakeImageAttributes(uint32_t width, uint32_t height, uint32_t pixelType);
