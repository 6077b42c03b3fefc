#include "TsPacketFile.h"

#include <algorithm>

#include "model/BufferedFileReader.h"

HRESULT TsPacketFile::Open(const _KuString& path)
{
    if (!m_cache)
        return KU_E_UNEXPECTED;
    Close();
    HRESULT hr = m_cache->Acquire(&m_reader, path);
    if (hr < 0)
    {
        m_reader = nullptr;
        return hr;
    }
    hr = Detect();
    if (hr < 0)
        Close();
    return hr;
}

HRESULT TsPacketFile::Reopen(const _KuString& path, uint32_t packetSize, uint32_t packetCount, uint8_t prefix)
{
    if (!m_cache || (packetSize != 188 && packetSize != 192))
        return KU_E_INVALIDARG;
    Close();
    const HRESULT hr = m_cache->Acquire(&m_reader, path);
    if (hr < 0)
    {
        m_reader = nullptr;
        return hr;
    }
    m_packetSize = packetSize;
    m_packetCount = packetCount;
    m_prefix = prefix;
    return KU_S_OK;
}

HRESULT TsPacketFile::ReadAt(uint64_t position, uint8_t* buffer, uint32_t size)
{
    uint32_t read = 0;
    const HRESULT hr = m_reader->ReadAt(position, buffer, size, &read);
    if (hr < 0)
        return hr;
    return read == size ? KU_S_OK : KU_E_FAIL;
}

HRESULT TsPacketFile::Detect()
{
    KuCriticalSectionLock lock(m_lock);
    if (!m_reader)
        return KU_E_UNEXPECTED;
    uint8_t head[188];
    if (ReadAt(0, head, sizeof head) < 0)
        return KU_E_FAIL;
    // Both bytes 0 and 4 being sync bytes says nothing about the layout.
    if (head[0] == 0x47)
    {
        if (head[4] != 0x47)
        {
            m_packetSize = 188;
            m_prefix = 0;
        }
    }
    else if (head[4] == 0x47)
    {
        uint8_t next[4];
        if (ReadAt(188, next, sizeof next) < 0)
            return KU_E_FAIL;
        m_packetSize = 192;
        m_prefix = 1;
    }
    if (m_packetSize == 0)
        return KU_E_FAIL;
    uint64_t fileSize = 0;
    HRESULT hr = m_reader->GetFileSize(&fileSize);
    if (hr < 0)
        return hr;
    const uint64_t count = fileSize / m_packetSize;
    if (count > 0xFFFFFFFFull || count == 0)
        return KU_E_FAIL;
    m_packetCount = uint32_t(count);
    uint32_t last = 0;
    if ((hr = FindLastPacket(&last)) < 0)
        return hr;
    m_packetCount = last + 1;
    return KU_S_OK;
}

HRESULT TsPacketFile::FindLastPacket(uint32_t* result)
{
    KuCriticalSectionLock lock(m_lock);
    if (!m_reader || m_packetSize == 0 || m_packetCount == 0)
        return KU_E_UNEXPECTED;
    // Halving steps towards the last packet with a sync byte, for files
    // whose tail is reserved space (a file still being written).
    const int64_t last = int64_t(m_packetCount) - 1;
    int64_t index = last;
    int64_t step = m_packetCount;
    bool found = false;
    const uint32_t syncAt = m_prefix ? 4 : 0;
    while (step > 0)
    {
        uint8_t packet[kMaxPacketSize];
        const HRESULT hr = ReadPacket(uint32_t(index), packet);
        if (hr < 0)
            return hr;
        step /= 2;
        if (packet[syncAt] == 0x47)
        {
            found = true;
            if (index == last)
                break;
            index = std::min(last, index + step);
        }
        else
        {
            found = false;
            index = std::max<int64_t>(0, index - step);
        }
    }
    if (!found && index > 0)
        --index;
    if (result)
        *result = uint32_t(index);
    return KU_S_OK;
}

HRESULT TsPacketFile::ReadPacket(uint32_t index, uint8_t* buffer)
{
    if (!m_reader || m_packetSize == 0)
        return KU_E_UNEXPECTED;
    if (index >= m_packetCount)
        return KU_E_INVALIDARG;
    return ReadAt(uint64_t(index) * m_packetSize, buffer, m_packetSize);
}

HRESULT TsPacketFile::GetPacketSize(uint32_t* size) const
{
    if (size)
        *size = m_packetSize;
    return m_packetSize ? KU_S_OK : KU_E_FAIL;
}

HRESULT TsPacketFile::GetPacketCount(uint32_t* count) const
{
    if (count)
        *count = m_packetCount;
    return m_packetCount ? KU_S_OK : KU_E_FAIL;
}

HRESULT TsPacketFile::Close()
{
    if (m_reader)
        m_reader->Release();
    m_reader = nullptr;
    return KU_S_OK;
}
