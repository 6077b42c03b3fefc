#include "imaging/ImageBuffers.h"

void MappingLock::Lock(bool write)
{
    if (write) {
        m_mutex.Lock();
        m_writer.store(true);
    } else {
        m_mutex.LockShared();
    }
}

void MappingLock::Unlock()
{
    if (m_writer.exchange(false))
        m_mutex.Unlock();
    else
        m_mutex.UnlockShared();
}

Image::Image(std::shared_ptr<IImageAttributes> attributes)
    : m_attributes(std::move(attributes))
{
    m_memory.resize(m_attributes->GetImageSize());
}

uint8_t* Image::Map(int32_t mode)
{
    if (m_memory.empty())
        return nullptr;
    m_lock.Lock(mode == kMapWrite);
    m_rowBytes.store(m_attributes->GetRowBytes());
    return m_memory.data();
}

void Image::Unmap()
{
    if (!m_memory.empty())
        m_lock.Unlock();
}

uint8_t* Buffer::Map(int32_t mode)
{
    m_lock.Lock(mode != kMapRead);
    return m_memory.data();
}

void Buffer::Unmap()
{
    m_lock.Unlock();
}
