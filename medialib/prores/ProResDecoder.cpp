#include "prores/ProResDecoder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoders/PlanarConversions.h"
#include "imaging/ImageBuffers.h"
#include "prores/ProResFrameDecoder.h"

namespace fmt = prores_format;

ProResDecoder::~ProResDecoder()
{
    std::free(m_picture);
    ProResFrameDecoderClose(m_frameDecoder);
}

bool ProResDecoder::FormatFor(int32_t pixelType, uint32_t* format, uint8_t* discard) const
{
    switch (pixelType) {
    case kPixelV210:
        *format = fmt::kV210;
        *discard = 1;
        return true;
    case kPixelR10k:
        *format = fmt::kR10k;
        *discard = 1;
        return true;
    case kPixelArgb16:
        *format = fmt::kB64a;
        *discard = 0;
        return true;
    case kPixelI420:
        *format = fmt::k2vuy;
        *discard = 1;
        return true;
    default: return false;
    }
}

HRESULT ProResDecoder::AllocatePicture()
{
    std::free(m_picture);
    m_picture = nullptr;
    const uint32_t rowBytes = ProResBytesPerRow(m_width, m_buffer.pixelFormat, m_downscale);
    const size_t bytes = size_t(rowBytes) * static_cast<size_t>(m_height);
    m_buffer.rowBytes = static_cast<int32_t>(rowBytes);
    m_buffer.width = m_width;
    m_buffer.height = m_height;
    m_buffer.base = nullptr;
    if (bytes == 0)
        return KU_E_INVALIDARG;
    void* memory = nullptr;
    if (posix_memalign(&memory, 32, bytes) != 0)
        return kDecOutOfMemory;
    std::memset(memory, 0, bytes);
    m_picture = static_cast<uint8_t*>(memory);
    m_buffer.base = m_picture;
    return KU_S_OK;
}

HRESULT ProResDecoder::Open(const DecoderFormatSettings*, GpuDecodeContext*, const std::shared_ptr<IParameterList>*,
                            const uint8_t*, uint32_t, const uint8_t* firstFrame, int32_t firstFrameLength)
{
    m_ready = 0;
    // The header fields read below lie in the first 26 bytes.
    if (!firstFrame || firstFrameLength < kHeaderBytes || std::memcmp(firstFrame + 4, "icpf", 4) != 0)
        return kDecNotProRes;
    m_width = (firstFrame[16] << 8) | firstFrame[17];
    m_height = (firstFrame[18] << 8) | firstFrame[19];
    m_chromaKind = (firstFrame[20] & 0xC0) == 0xC0 ? 4 : 2;
    m_alphaCoded = (firstFrame[25] & 2) ? 1 : 0;
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxDecodedSide || m_height > kMaxDecodedSide)
        return kDecNotProRes;
    if (m_alphaCoded) {
        m_discardAlpha = 0;
        m_pixelType = kPixelArgb16;
    } else {
        m_discardAlpha = 1;
        m_pixelType = m_chromaKind == 4 ? kPixelR10k : kPixelV210;
    }
    if (!m_frameDecoder) {
        m_frameDecoder = ProResFrameDecoderOpen(0, nullptr);
        if (!m_frameDecoder)
            return kDecOutOfMemory;
    }
    uint32_t format = 0;
    if (!FormatFor(m_pixelType, &format, &m_discardAlpha))
        return kDecPixelTypeUnsupported;
    m_buffer.pixelFormat = format;
    // A buffer of another picture size is replaced, never written past.
    if (!m_picture || m_buffer.width != m_width || m_buffer.height != m_height ||
        m_buffer.rowBytes != static_cast<int32_t>(ProResBytesPerRow(m_width, format, m_downscale)))
        return AllocatePicture();
    return KU_S_OK;
}

HRESULT ProResDecoder::SetPixelType(int32_t pixelType)
{
    uint32_t format = 0;
    uint8_t discard = 1;
    if (!FormatFor(pixelType, &format, &discard))
        return kDecPixelTypeUnsupported;
    if (pixelType == m_pixelType)
        return KU_S_OK;
    m_pixelType = pixelType;
    m_buffer.pixelFormat = format;
    m_discardAlpha = discard;
    m_ready = 0;
    return AllocatePicture();
}

HRESULT ProResDecoder::QueryStatus(uint8_t* ready)
{
    if (ready)
        *ready = m_ready;
    return KU_S_OK;
}

HRESULT ProResDecoder::SkipFrame()
{
    m_ready = 0;
    return KU_S_OK;
}

HRESULT ProResDecoder::PutData(const uint8_t* data, uint32_t length, int32_t* consumed)
{
    int32_t result = -1;
    if (data && m_frameDecoder && m_picture) {
        const int32_t size = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(length);
        result = ProResFrameDecoderDecode(m_frameDecoder, data, size, &m_buffer, m_downscale, m_discardAlpha);
    }
    if (result >= 0) {
        if (consumed)
            *consumed = result;
        m_ready = 1;
        return KU_S_OK;
    }
    if (consumed)
        *consumed = 0;
    m_ready = 0;
    return result == kProResOutOfMemory ? kDecOutOfMemory : kDecFrameRejected;
}

HRESULT ProResDecoder::GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo*)
{
    m_ready = 0;
    if (!image || !*image)
        return KU_S_OK; // the picture is dropped
    if (!m_picture)
        return KU_S_OK;
    IImage& target = **image;
    const int32_t type = static_cast<int32_t>(target.GetPixelType());
    const bool packed = type == kPixelV210 || type == kPixelR10k || type == kPixelUYVY || type == kPixelArgb16;
    if (!packed && type != kPixelI420)
        return KU_S_OK;
    if (target.GetWidth() != m_width || target.GetHeight() != m_height)
        return KU_E_INVALIDARG; // another picture size is refused, never block-copied
    auto* memory = static_cast<uint8_t*>(target.Map(kMapWrite));
    if (!memory) {
        target.Unmap();
        return KU_E_INVALIDARG;
    }
    HRESULT result = KU_S_OK;
    const size_t rows = static_cast<size_t>(m_height);
    const size_t ours = static_cast<size_t>(m_buffer.rowBytes);
    if (packed) {
        const size_t theirs = target.GetRowBytes();
        const size_t used = ours < theirs ? ours : theirs;
        if (theirs == 0 || target.GetSize() < theirs * rows)
            result = KU_E_INVALIDARG;
        else if (theirs == ours)
            std::memcpy(memory, m_picture, ours * rows);
        else
            for (size_t r = 0; r < rows; ++r)
                std::memcpy(memory + r * theirs, m_picture + r * ours, used);
    } else {
        const size_t needed = size_t(m_width) * rows + 2 * ((size_t(m_width) + 1) / 2) * ((rows + 1) / 2);
        if (m_buffer.pixelFormat != fmt::k2vuy || target.GetSize() < needed) {
            result = KU_E_INVALIDARG;
        } else if (ours == size_t(m_width) * 2) {
            ConvertUyvyToI420(m_picture, memory, m_width, m_height);
        } else {
            std::vector<uint8_t> compact(size_t(m_width) * 2 * rows);
            for (size_t r = 0; r < rows; ++r)
                std::memcpy(compact.data() + r * size_t(m_width) * 2, m_picture + r * ours, size_t(m_width) * 2);
            ConvertUyvyToI420(compact.data(), memory, m_width, m_height);
        }
    }
    target.Unmap();
    return result;
}

HRESULT ProResDecoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return (m_width == 0 || m_height == 0) ? kDecCodecFailed : KU_S_OK;
}
