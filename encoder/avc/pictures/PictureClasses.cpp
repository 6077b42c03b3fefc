#include "PictureClasses.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tvcore {

void* MpxAlignedAlloc(uint64_t n)
{
    auto* raw = static_cast<uint8_t*>(std::malloc(size_t(n) + 32));
    if (!raw)
        return nullptr;
    const size_t distance = 32 - (reinterpret_cast<uintptr_t>(raw) & 31);
    uint8_t* aligned = raw + distance;
    aligned[-1] = uint8_t(distance);
    return aligned;
}

void MpxAlignedFree(void* p)
{
    if (!p)
        return;
    auto* aligned = static_cast<uint8_t*>(p);
    std::free(aligned - aligned[-1]);
}

namespace frames {

namespace {
uint8_t* Align32(uint8_t* p) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31)); }
} // namespace

void* CFrameData::operator new(std::size_t n)
{
    void* p = MpxAlignedAlloc(n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* CFrameData::operator new(std::size_t n, const std::nothrow_t&) noexcept { return MpxAlignedAlloc(n); }

void CFrameData::operator delete(void* p) { MpxAlignedFree(p); }

CFrameData::~CFrameData() { CFrameData::FreeStorage(); }

void CFrameData::FreeStorage()
{
    if (m_pBuffer)
        MpxAlignedFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_pData = nullptr;
    m_nCapacity = 0;
    m_bBorrowed = 0;
}

uint32_t CFrameData::AttachBuffer(void* p, uint32_t size)
{
    auto* base = static_cast<uint8_t*>(p);
    m_pData = Align32(base);
    m_bBorrowed = 1;
    m_nCapacity = uint32_t(base + size - m_pData);
    return status;
}

CCommonFrame::~CCommonFrame() { ClearGeometry(); }

void CCommonFrame::ClearGeometry()
{
    m_nAlignedWidth = m_nAlignedHeight = m_nChromaWidth = m_nChromaHeight = 0;
    m_nPadX = m_nPadY = m_nChromaPadX = m_nChromaPadY = 0;
    m_nChromaFormat = kChroma420;
}

void CCommonFrame::ClearPlanes()
{
    m_pLuma = m_pCb = m_pCr = nullptr;
    m_nLumaPitch = m_nChromaPitch = 0;
    m_bFieldView = m_bBottomField = 0;
    m_nWidth = m_nHeight = 0;
}

void CCommonFrame::FreeStorage()
{
    ClearGeometry();
    CFrameData::FreeStorage();
}

void CCommonFrame::SetGeometry(int width, int height, int padX, int padY, uint32_t format)
{
    m_nAlignedWidth = uint16_t((width + 15) & 0xFFF0);
    m_nAlignedHeight = uint16_t((height + 15) & 0xFFF0);
    switch (format) {
    case kChroma420:
        m_nChromaWidth = uint16_t(m_nAlignedWidth >> 1);
        m_nChromaHeight = uint16_t(m_nAlignedHeight >> 1);
        m_nChromaPadX = uint16_t(padX >> 1);
        m_nChromaPadY = uint16_t(padY >> 1);
        break;
    case kChroma422:
        m_nChromaWidth = uint16_t(m_nAlignedWidth >> 1);
        m_nChromaHeight = m_nAlignedHeight;
        m_nChromaPadX = uint16_t(padX >> 1);
        m_nChromaPadY = uint16_t(padY);
        break;
    case kChroma444:
        m_nChromaWidth = m_nAlignedWidth;
        m_nChromaHeight = m_nAlignedHeight;
        m_nChromaPadX = uint16_t(padX);
        m_nChromaPadY = uint16_t(padY);
        break;
    case kChroma400:
        m_nChromaWidth = m_nChromaHeight = m_nChromaPadX = m_nChromaPadY = 0;
        break;
    default:
        status |= kStatusErrorState;
        break;
    }
    m_nPadX = uint16_t(padX);
    m_nPadY = uint16_t(padY);
    m_nChromaFormat = format;
}

uint32_t CCommonFrame::CopyGeometry(const CCommonFrame& source)
{
    m_bBorrowed = 1;
    m_pData = Align32(source.m_pData);
    m_nCapacity = uint32_t(source.m_pData + source.m_nCapacity - m_pData);
    SetGeometry(source.m_nAlignedWidth, source.m_nAlignedHeight, source.m_nPadX, source.m_nPadY,
                source.m_nChromaFormat);
    m_nWidth = source.m_nWidth;
    m_nHeight = source.m_nHeight;
    m_pLuma = source.m_pLuma;
    m_pCb = source.m_pCb;
    m_pCr = source.m_pCr;
    m_nLumaPitch = source.m_nLumaPitch;
    m_nChromaPitch = source.m_nChromaPitch;
    m_bFieldView = source.m_bFieldView;
    m_bBottomField = source.m_bBottomField;
    return status;
}

uint32_t CCommonFrame::SetAsField(const CCommonFrame& source, int kind)
{
    if (kind == 3)
        return CopyGeometry(source);
    if (kind != 1 && kind != 2)
        return status;
    AttachBuffer(source.m_pData, uint32_t(source.m_nCapacity));
    SetGeometry(source.m_nAlignedWidth, source.m_nAlignedHeight >> 1, source.m_nPadX, source.m_nPadY >> 1,
                source.m_nChromaFormat);
    m_nWidth = source.m_nWidth;
    m_nHeight = int16_t(source.m_nHeight / 2);
    const int bottom = kind == 2;
    m_pLuma = static_cast<uint8_t*>(source.m_pLuma) + (bottom ? source.m_nLumaPitch : 0);
    m_pCb = source.m_pCb ? static_cast<uint8_t*>(source.m_pCb) + (bottom ? source.m_nChromaPitch : 0) : nullptr;
    m_pCr = source.m_pCr ? static_cast<uint8_t*>(source.m_pCr) + (bottom ? source.m_nChromaPitch : 0) : nullptr;
    m_bBottomField = int16_t(bottom);
    m_nLumaPitch = int16_t(2 * source.m_nLumaPitch);
    m_nChromaPitch = int16_t(2 * source.m_nChromaPitch);
    m_bFieldView = 1;
    return status;
}

CFrame::~CFrame() { ClearPlanes(); }

void CFrame::FreeStorage()
{
    ClearPlanes();
    CCommonFrame::FreeStorage();
}

uint32_t CFrame::SetLayout(int width, int height, int padX, int padY, uint32_t format)
{
    SetGeometry(width, height, padX, padY, format);
    m_bFieldView = m_bBottomField = 0;
    m_nWidth = int16_t(width);
    m_nHeight = int16_t(height);
    const int64_t lumaPitch = (m_nAlignedWidth + 2 * padX + 31) & ~31;
    const int64_t chromaPitch = (m_nChromaWidth + 2 * m_nChromaPadX + 31) & ~31;
    m_nLumaPitch = int16_t(lumaPitch);
    m_nChromaPitch = int16_t(chromaPitch);
    const int64_t h32 = (m_nAlignedHeight + 31) & ~31;
    const int64_t lumaBytes = (h32 + 2 * padY) * lumaPitch;
    int64_t chromaBytes = 0;
    if (format == kChroma420)
        chromaBytes = chromaPitch * (h32 / 2 + 2 * m_nChromaPadY) + 32;
    else if (format == kChroma422)
        chromaBytes = chromaPitch * (h32 + 2 * m_nChromaPadY) + 32;
    else if (format != kChroma400) {
        status |= kStatusAllocFailed;
        return status;
    }
    if (uint64_t(lumaBytes + 32 + 2 * chromaBytes) > m_nCapacity) {
        FreeStorage();
        status |= kStatusAllocFailed;
        return status;
    }
    m_pLuma = m_pData + ((padX + padY * lumaPitch + 31) & ~int64_t(31));
    if (format == kChroma400) {
        m_pCb = m_pCr = nullptr;
        return status;
    }
    uint8_t* cbStart = m_pData + lumaBytes + 32;
    uint8_t* crStart = cbStart + chromaBytes;
    const int64_t r = format == kChroma420 ? padY / 2 : padY;
    const int64_t offset = ((padX / 2) + r * chromaPitch + 31) & ~int64_t(31);
    m_pCb = cbStart + offset;
    m_pCr = crStart + offset;
    return status;
}

CP16Frame::~CP16Frame() { ClearPlanes(); }

void CP16Frame::FreeStorage()
{
    ClearPlanes();
    m_nMbHeightC = 8;
    CCommonFrame::FreeStorage();
}

uint32_t CP16Frame::SetLayout(int width, int height, int padX, int padY, uint32_t format)
{
    SetGeometry(width, height, padX, padY, format);
    m_nWidth = int16_t(width);
    m_nHeight = int16_t(height);
    m_bFieldView = m_bBottomField = 0;
    const int64_t pitch = m_nAlignedWidth + 2 * padX;
    m_nLumaPitch = int16_t(pitch);
    const int64_t h32 = (m_nAlignedHeight + 31) & ~31;
    const int64_t lumaBytes = 2 * (h32 + 2 * padY) * pitch;
    int64_t chromaBytes = 0;
    switch (format) {
    case kChroma420: chromaBytes = lumaBytes / 2; m_nChromaPitch = int16_t(pitch); m_nMbHeightC = 8; break;
    case kChroma422: chromaBytes = lumaBytes; m_nChromaPitch = int16_t(pitch); m_nMbHeightC = 16; break;
    case kChroma400: m_nChromaPitch = 0; m_nMbHeightC = 0; break;
    default:
        m_nChromaPitch = int16_t(pitch);
        status |= kStatusAllocFailed;
        return status;
    }
    if (uint64_t(lumaBytes + chromaBytes) > m_nCapacity) {
        FreeStorage();
        status |= kStatusAllocFailed;
        return status;
    }
    m_pLuma = m_pData + 2 * (padX + padY * pitch);
    if (format == kChroma400) {
        m_pCb = m_pCr = nullptr;
        return status;
    }
    uint8_t* chromaStart = m_pData + lumaBytes;
    const int64_t r = format == kChroma420 ? padY / 2 : padY;
    const int64_t offset = (padX & ~1) + r * m_nChromaPitch;
    m_pCb = chromaStart + 2 * offset;
    m_pCr = static_cast<uint8_t*>(m_pCb) + 2;
    return status;
}

uint32_t CP16Frame::SetAsField(const CP16Frame& source, int kind)
{
    if (kind < 1 || kind > 3)
        return status;
    CCommonFrame::SetAsField(source, kind);
    if (kind != 3) {
        // Bottom-field planes start one row of 16-bit samples down.
        const int bottom = kind == 2;
        m_pLuma = source.Luma() + (bottom ? source.m_nLumaPitch : 0);
        m_pCb = source.m_pCb ? source.Cb() + (bottom ? source.m_nChromaPitch : 0) : nullptr;
        m_pCr = source.m_pCr ? static_cast<uint16_t*>(source.m_pCr) + (bottom ? source.m_nChromaPitch : 0) : nullptr;
    }
    m_nMbHeightC = source.m_nMbHeightC;
    return status;
}

uint64_t CMpxFrame::RequiredBufferSize(int width, int height, int padX, int padY, uint32_t format)
{
    const int64_t w16 = (width + 15) & ~15;
    const int64_t h32 = (height + 31) & ~31;
    const int64_t pl = (w16 + 2 * padX + 31) & ~31;
    const int64_t pc = ((padX / 2) * 2 + w16 / 2 + 31) & ~31;
    int64_t c = pl;
    if (format == kChroma420)
        c = ((padY / 2) * 2 + h32 / 2) * pc + 32;
    else if (format == kChroma422)
        c = (h32 + 2 * padY) * pc + 32;
    else if (format == kChroma400)
        c = 0;
    return uint64_t(2 * c + (h32 + 2 * padY) * pl + 32) + 32;
}

uint32_t CMpxFrame::Allocate(int width, int height, int padX, int padY, uint32_t format)
{
    if (!m_bBorrowed && width == m_nAlignedWidth && height == m_nAlignedHeight && padX == m_nPadX &&
        padY == m_nPadY && format == m_nChromaFormat)
        return status;
    const uint64_t n = RequiredBufferSize(width, height, padX, padY, format) - 32;
    if (m_nCapacity < n) {
        if (m_bBorrowed) {
            status |= kStatusAllocFailed;
        } else {
            MpxAlignedFree(m_pBuffer);
            m_pBuffer = static_cast<uint8_t*>(MpxAlignedAlloc(n + 32));
            if (!m_pBuffer) {
                status |= kStatusAllocFailed;
            } else if (status) {
                MpxAlignedFree(m_pBuffer);
                m_pBuffer = nullptr;
            }
            m_bBorrowed = 0;
            m_pData = m_pBuffer ? Align32(m_pBuffer) : nullptr;
            m_nCapacity = m_pBuffer ? n + 32 - uint64_t(m_pData - m_pBuffer) : 0;
        }
    }
    if (status == 0)
        SetLayout(width, height, padX, padY, format);
    return status;
}

uint64_t CMpxP16Frame::RequiredBufferSize(int width, int height, int padX, int padY, uint32_t format)
{
    const int64_t pitch = ((width + 15) & ~15) + 2 * padX;
    const int64_t lumaBytes = 2 * (((((height + 15) & ~15) + 31) & ~31) + 2 * padY) * pitch;
    const int64_t chroma = format == kChroma420 ? lumaBytes / 2 : format == kChroma422 ? lumaBytes : 0;
    return uint64_t(lumaBytes + chroma) + 32;
}

uint32_t CMpxP16Frame::Allocate(int width, int height, int padX, int padY, uint32_t format)
{
    const uint64_t n = RequiredBufferSize(width, height, padX, padY, format);
    if (m_nCapacity < n - 32) {
        if (m_bBorrowed) {
            status |= kStatusAllocFailed;
            return status;
        }
        MpxAlignedFree(m_pBuffer);
        m_pBuffer = static_cast<uint8_t*>(MpxAlignedAlloc(n));
        if (!m_pBuffer) {
            m_pData = nullptr;
            m_nCapacity = 0;
            status |= kStatusAllocFailed;
            return status;
        }
        m_bBorrowed = 0;
        m_pData = Align32(m_pBuffer);
        m_nCapacity = n - uint64_t(m_pData - m_pBuffer);
    }
    return SetLayout(width, height, padX, padY, format);
}

} // namespace frames
} // namespace tvcore
