// What the file I/O instance hands out: a frame mapped for reading, and the
// stored data of an audio range. Each holds its own reference and is freed
// by its Release.
#pragma once

#include <memory>

#include "KuFileIo.h"
#include "core/KuCriticalSection.h"
#include "imaging/ImageBuffers.h"

class CKuFileIoBuf : public ku_fileio::IKuFileIoBuf
{
public:
    // pixels: the image already mapped for reading by the maker.
    CKuFileIoBuf(std::shared_ptr<IImage> image, const uint8_t* pixels);
    ~CKuFileIoBuf() override;

    void Release() override { delete this; }
    int GetDesc(ku_fileio::KuFileIoFrameDesc* desc) override;

private:
    std::shared_ptr<IImage> m_image;
    const uint8_t* m_data;
    ku_fileio::KuFileIoFrameDesc m_desc{};
    KuCriticalSection m_section{"CKuFileIoBuf"};
};

class CKuFileIo_BufferPtr : public ku_fileio::IKuFileIo_BufferPtr
{
public:
    ~CKuFileIo_BufferPtr() override;

    void Release() override { delete this; }
    const uint8_t* GetData(uint64_t* size) override;
    // The holder a read stream fills.
    std::shared_ptr<IBuffer>* Holder() { return &m_buffer; }

private:
    std::shared_ptr<IBuffer> m_buffer;
    const uint8_t* m_data = nullptr;
};
