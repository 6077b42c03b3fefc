#include "fileio/FileIoBuffers.h"

CKuFileIoBuf::CKuFileIoBuf(std::shared_ptr<IImage> image, const uint8_t* pixels)
    : m_image(std::move(image)), m_data(pixels)
{
    m_desc.buffer = this;
    m_desc.data = pixels;
    if (m_image) {
        m_desc.width = m_image->GetWidth();
        m_desc.height = m_image->GetHeight();
        m_desc.pixelType = m_image->GetPixelType();
        m_desc.rowBytes = m_image->GetRowBytes();
        m_desc.byteSize = static_cast<uint32_t>(m_image->GetSize());
    }
}

CKuFileIoBuf::~CKuFileIoBuf()
{
    try {
        KuCriticalSectionLock lock(m_section);
        if (m_image && m_data) {
            m_image->Unmap();
            m_data = nullptr;
        }
        m_image.reset();
    } catch (...) {
        // Destruction completes whatever the picture does.
    }
}

int CKuFileIoBuf::GetDesc(ku_fileio::KuFileIoFrameDesc* desc)
{
    if (!desc)
        return -1;
    *desc = m_desc;
    return 0;
}

CKuFileIo_BufferPtr::~CKuFileIo_BufferPtr()
{
    if (m_buffer && m_data)
        m_buffer->Unmap();
}

const uint8_t* CKuFileIo_BufferPtr::GetData(uint64_t* size)
{
    if (!m_buffer) {
        if (size)
            *size = 0;
        return nullptr;
    }
    if (size)
        *size = m_buffer->GetSize();
    if (!m_data)
        m_data = static_cast<const uint8_t*>(m_buffer->Map(kMapRead));
    return m_data;
}
