// The picture classes of the encoder: where the sample memory comes from
// (CFrameData), the geometry (CCommonFrame) and the plane layout (CFrame:
// 8-bit planar; CP16Frame: 16-bit samples with one interleaved Cb/Cr plane).
// They live in tvcore::frames because the picture pool's plain descriptor
// already uses the name CMpxP16Frame in tvcore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "CVBNObject.h"

namespace tvcore {

// n + 32 bytes from the heap, the result 32-byte aligned with the distance
// back to the allocation in the byte before it.
void* MpxAlignedAlloc(uint64_t n);
void MpxAlignedFree(void* p);

namespace frames {

enum : uint32_t { kChroma420 = 1, kChroma422 = 2, kChroma400 = 4, kChroma444 = 8 };

class CFrameData : public CVBNObject {
public:
    ~CFrameData() override;
    virtual void FreeStorage();
    virtual uint32_t AttachBuffer(void* p, uint32_t size);

    static void* operator new(std::size_t n);
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);

    uint8_t* m_pBuffer = nullptr;
    uint8_t* m_pData = nullptr;
    uint32_t m_bBorrowed = 0;
    uint64_t m_nCapacity = 0;
};

class CCommonFrame : public CFrameData {
public:
    ~CCommonFrame() override;
    void FreeStorage() override;
    virtual uint32_t SetLayout(int width, int height, int padX, int padY, uint32_t chromaFormat) = 0;

    void SetGeometry(int width, int height, int padX, int padY, uint32_t format);
    uint32_t SetAsField(const CCommonFrame& source, int kind);
    uint32_t CopyGeometry(const CCommonFrame& source);

    uint16_t m_nAlignedWidth = 0, m_nAlignedHeight = 0;
    uint16_t m_nChromaWidth = 0, m_nChromaHeight = 0;
    uint16_t m_nPadX = 0, m_nPadY = 0, m_nChromaPadX = 0, m_nChromaPadY = 0;
    uint32_t m_nChromaFormat = kChroma420;
    void* m_pLuma = nullptr;
    void* m_pCb = nullptr;
    void* m_pCr = nullptr;
    int16_t m_nLumaPitch = 0, m_nChromaPitch = 0;
    int16_t m_bFieldView = 0, m_bBottomField = 0;
    int16_t m_nWidth = 0, m_nHeight = 0;

protected:
    void ClearGeometry();
    void ClearPlanes();
};

// 8-bit planar picture: pitches in bytes, 32-byte guards between planes.
class CFrame : public CCommonFrame {
public:
    ~CFrame() override;
    void FreeStorage() override;
    uint32_t SetLayout(int width, int height, int padX, int padY, uint32_t chromaFormat) override;
};

// 16-bit picture: pitches in samples, Cb and Cr interleaved in one plane.
class CP16Frame : public CCommonFrame {
public:
    ~CP16Frame() override;
    void FreeStorage() override;
    uint32_t SetLayout(int width, int height, int padX, int padY, uint32_t chromaFormat) override;
    uint32_t SetAsField(const CP16Frame& source, int kind);

    uint16_t* Luma() const { return static_cast<uint16_t*>(m_pLuma); }
    uint16_t* Cb() const { return static_cast<uint16_t*>(m_pCb); }

    int16_t m_nMbHeightC = 8;
};

class CMpxFrame : public CFrame {
public:
    CMpxFrame() : m_pSelf(this) {}
    uint32_t Allocate(int width, int height, int padX, int padY, uint32_t chromaFormat);
    static uint64_t RequiredBufferSize(int width, int height, int padX, int padY, uint32_t chromaFormat);

    uint32_t m_nTag[4] = {};
    CMpxFrame* m_pSelf;
};

class CMpxP16Frame : public CP16Frame {
public:
    CMpxP16Frame() : m_pSelf(this) {}
    // Owned storage sized for the 16-bit layout, then the layout.
    uint32_t Allocate(int width, int height, int padX, int padY, uint32_t chromaFormat);
    static uint64_t RequiredBufferSize(int width, int height, int padX, int padY, uint32_t chromaFormat);

    // Plane origins: luma x, luma y, chroma pair x, chroma row of the
    // samples m_pLuma and m_pCb address (a window of a larger picture).
    uint32_t m_nTag[4] = {};
    CMpxP16Frame* m_pSelf;
};

} // namespace frames
} // namespace tvcore
