#include "model/ReadBitStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);
}

HRESULT ReadBitStream::FetchByte(uint8_t* byte)
{
    if (!m_buffer || m_capacity == 0)
        return KU_E_UNEXPECTED;
    HRESULT hr = KU_S_OK;
    if (m_position >= m_limit)
    {
        uint32_t limit = 0;
        hr = Refill(m_buffer, m_capacity, &limit);
        if (hr == 0)
            m_limit = limit;
        m_position = 0;
        // The memory reader starts over at the buffer's first byte.
        if (hr < 0)
            return hr;
    }
    if (m_position >= m_limit && m_limit == 0)
        return hr == 0 ? KU_E_FAIL : hr;
    *byte = m_buffer[m_position++];
    return hr;
}

HRESULT ReadBitStream::ReadBit(uint8_t* bit)
{
    if (m_bitMask == 0)
    {
        const HRESULT hr = FetchByte(&m_current);
        if (hr < 0)
            return hr;
        m_bitMask = 0x80;
    }
    if (bit)
        *bit = (m_current & m_bitMask) ? 1 : 0;
    m_bitMask >>= 1;
    ++m_bitCounter;
    return KU_S_OK;
}

HRESULT ReadBitStream::ReadBits(uint32_t* value, uint32_t count)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t bit = 0;
        const HRESULT hr = ReadBit(&bit);
        if (hr < 0)
            return hr;
        v = (v << 1) | bit;
    }
    if (value)
        *value = v;
    return KU_S_OK;
}

HRESULT ReadBitStream::SkipBits(uint32_t count) { return ReadBits(nullptr, count); }

HRESULT ReadBitStream::ReadByte(uint8_t* byte)
{
    if (m_bitMask == 0)
    {
        uint8_t b = 0;
        const HRESULT hr = FetchByte(&b);
        if (hr < 0)
            return hr;
        m_bitCounter += 8;
        if (byte)
            *byte = b;
        return KU_S_OK;
    }
    uint32_t v = 0;
    const HRESULT hr = ReadBits(&v, 8);
    if (hr >= 0 && byte)
        *byte = static_cast<uint8_t>(v);
    return hr;
}

HRESULT ReadBitStream::ReadBytes(uint8_t* destination, uint32_t destinationSize, uint32_t count, uint32_t* read)
{
    if (!destination || count == 0)
        return KU_E_INVALIDARG;
    uint32_t done = 0;
    if (m_bitMask == 0 && m_limit >= m_position && m_limit - m_position >= count)
    {
        const uint32_t n = std::min(count, destinationSize);
        std::memcpy(destination, m_buffer + m_position, n);
        m_position += count;
        m_bitCounter += 8ull * count;
        if (read)
            *read = n;
        return KU_S_OK;
    }
    HRESULT hr = KU_S_OK;
    for (; done < count; ++done)
    {
        uint8_t b = 0;
        hr = ReadByte(&b);
        if (hr < 0)
            break;
        if (done < destinationSize)
            destination[done] = b;
    }
    if (read)
        *read = std::min(done, destinationSize);
    return hr;
}

HRESULT ReadBitStream::SkipBytes(uint32_t count)
{
    if (m_bitMask == 0 && m_limit >= m_position && m_limit - m_position >= count)
    {
        m_position += count;
        m_bitCounter += 8ull * count;
        return KU_S_OK;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const HRESULT hr = ReadByte(nullptr);
        if (hr < 0)
            return hr;
    }
    return KU_S_OK;
}

HRESULT ReadBitStream::ByteAlign()
{
    m_bitMask = 0;
    m_bitCounter = (m_bitCounter + 7) & ~uint64_t(7);
    return KU_S_OK;
}

HRESULT ReadBitStream::ReadExpGolomb(uint32_t* value)
{
    uint32_t zeros = 0;
    for (;;)
    {
        uint8_t bit = 0;
        const HRESULT hr = ReadBit(&bit);
        if (hr < 0)
            return hr;
        if (bit)
            break;
        if (++zeros > 31)
            return KU_E_FAIL;
    }
    uint32_t rest = 0;
    const HRESULT hr = ReadBits(&rest, zeros);
    if (hr < 0)
        return hr;
    if (value)
        *value = zeros == 0 ? 0 : (uint32_t(1) << zeros) + rest - 1;
    return KU_S_OK;
}

HRESULT ReadBitStream::ReadUInt16BE(uint16_t* value)
{
    if (m_bitMask != 0 || m_position > m_limit || m_limit - m_position < 2)
        return KU_E_FAIL;
    const uint8_t* p = m_buffer + m_position;
    if (value)
        *value = static_cast<uint16_t>(p[0] << 8 | p[1]);
    m_position += 2;
    m_bitCounter += 16;
    return KU_S_OK;
}

HRESULT ReadBitStream::ReadUInt32BE(uint32_t* value)
{
    if (m_bitMask != 0 || m_position > m_limit || m_limit - m_position < 4)
        return KU_E_FAIL;
    const uint8_t* p = m_buffer + m_position;
    if (value)
        *value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    m_position += 4;
    m_bitCounter += 32;
    return KU_S_OK;
}

HRESULT ReadBitStream::ReadPesTimestamp(uint64_t* value)
{
    if (m_bitMask != 0 || m_position > m_limit || m_limit - m_position < 5)
        return KU_E_FAIL;
    const uint8_t* b = m_buffer + m_position;
    const uint64_t t = (uint64_t(b[0] >> 1) & 7) << 30 | uint64_t(b[1]) << 22 | uint64_t(b[2] >> 1) << 15 |
                       uint64_t(b[3]) << 7 | uint64_t(b[4] >> 1);
    if (value)
        *value = t * 9000000 / 90000;
    m_position += 5;
    m_bitCounter += 40;
    return KU_S_OK;
}

HRESULT ReadBitStream::ExpectByte(uint32_t value)
{
    if (m_bitMask != 0 || m_position >= m_limit)
        return kBitsUnexpectedByte;
    const uint8_t b = m_buffer[m_position++];
    m_bitCounter += 8;
    return b == static_cast<uint8_t>(value) ? KU_S_OK : kBitsUnexpectedByte;
}

HRESULT ReadBitStream::ExpectSyncByte() { return ExpectByte(0x47); }

HRESULT ReadBitStream::ExpectBytes(const uint8_t* expected, uint32_t length)
{
    if (!expected)
        return KU_E_INVALIDARG;
    if (m_bitMask == 0 && m_limit >= m_position && m_limit - m_position >= length)
    {
        const bool same = std::memcmp(m_buffer + m_position, expected, length) == 0;
        m_position += length;
        m_bitCounter += 8ull * length;
        return same ? KU_S_OK : KU_E_FAIL;
    }
    for (uint32_t i = 0; i < length; ++i)
    {
        uint8_t b = 0;
        const HRESULT hr = ReadByte(&b);
        if (hr < 0)
            return hr;
        if (b != expected[i])
            return KU_E_FAIL;
    }
    return KU_S_OK;
}

HRESULT ReadBitStream::GetRemainingBytes(uint32_t* count) const
{
    if (m_position > m_limit)
    {
        if (count)
            *count = 0;
        return KU_E_FAIL;
    }
    if (count)
        *count = m_limit - m_position;
    return KU_S_OK;
}

HRESULT ReadBitStream::GetRemainingBuffer(const uint8_t** data, uint32_t* length) const
{
    if (!m_buffer)
        return KU_E_FAIL;
    if (m_position >= m_limit)
        return kBitsNoData;
    if (data)
        *data = m_buffer + m_position;
    if (length)
        *length = m_limit - m_position;
    return KU_S_OK;
}

HRESULT ReadBitStream::FindStartCode(uint32_t* skipped)
{
    if (skipped)
        *skipped = 0;
    for (;;)
    {
        for (uint32_t i = m_position; i + 3 <= m_limit; ++i)
            if (m_buffer[i] == 0 && m_buffer[i + 1] == 0 && m_buffer[i + 2] == 1)
            {
                if (skipped)
                    *skipped += i - m_position;
                m_position = i;
                return KU_S_OK;
            }
        if (!m_buffer || m_capacity == 0)
            return KU_E_UNEXPECTED;
        const uint32_t valid = m_limit > m_position ? m_limit - m_position : 0;
        const uint32_t keep = std::min<uint32_t>(2, valid);
        if (skipped)
            *skipped += valid - keep;
        std::memmove(m_buffer, m_buffer + m_limit - keep, keep);
        uint32_t filled = 0;
        const HRESULT hr = Refill(m_buffer + keep, m_capacity - keep, &filled);
        m_limit = (hr == 0 ? filled : 0) + keep;
        m_position = 0;
        if (hr != 0)
            return hr;
    }
}

HRESULT ReadBitStream::SkipStartCode(uint32_t* skipped)
{
    const HRESULT hr = FindStartCode(skipped);
    if (hr != 0)
        return hr;
    const HRESULT skip = SkipBytes(3);
    if (skipped)
        *skipped += 3;
    return skip;
}

HRESULT ReadBitStream::PeekBuffer(const uint8_t** data, uint32_t* count)
{
    if (m_position >= m_limit && m_buffer && m_capacity)
    {
        uint32_t filled = 0;
        if (Refill(m_buffer, m_capacity, &filled) == 0)
            m_limit = filled;
        m_position = 0;
    }
    if (m_buffer && m_position < m_limit)
    {
        if (data)
            *data = m_buffer + m_position;
        if (count)
            *count = m_limit - m_position;
    }
    return KU_S_OK;
}

HRESULT ReadBitStream::Compact()
{
    const uint32_t unread = m_limit > m_position ? m_limit - m_position : 0;
    if (!m_buffer || unread >= m_capacity / 2)
        return KU_S_OK;
    std::memmove(m_buffer, m_buffer + m_position, unread);
    uint32_t filled = 0;
    const HRESULT hr = Refill(m_buffer + unread, m_capacity - unread, &filled);
    m_position = 0;
    m_limit = unread + (hr == 0 ? filled : 0);
    return hr;
}

HRESULT MemoryReadBitStream::Attach(const uint8_t* data, uint32_t size)
{
    if (!data || size == 0)
        return KU_E_INVALIDARG;
    SetBuffer(data, size, size);
    return KU_S_OK;
}

HRESULT AttachSubStream(MemoryReadBitStream& target, ReadBitStream& source, uint32_t offset, uint32_t length)
{
    const uint8_t* data = nullptr;
    uint32_t unread = 0;
    const HRESULT hr = source.GetRemainingBuffer(&data, &unread);
    if (hr < 0)
        return hr;
    if (offset >= unread || unread - offset < length)
        return KU_E_FAIL;
    return target.Attach(data + offset, length);
}

HRESULT FindStartCodeOffset(const uint8_t* data, uint32_t length, uint32_t* offset)
{
    if (!data || length <= 2)
        return 1;
    for (uint32_t i = 0; i + 3 <= length; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
        {
            if (offset)
                *offset = i;
            return KU_S_OK;
        }
    return 1;
}

const uint8_t* ScanStartCode(const uint8_t* begin, const uint8_t* end, uint32_t& state)
{
    const uint8_t* p = begin;
    if (p >= end)
        return end;
    // Up to three bytes complete a code begun in the state.
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t shifted = state << 8;
        state = shifted + *p++;
        if (shifted == 0x100 || p == end)
            return p;
    }
    // Skip positions that cannot end a 00 00 01 prefix.
    while (p < end)
    {
        if (p[-1] > 1)
            p += 3;
        else if (p[-2] != 0)
            p += 2;
        else if (p[-3] != 0 || p[-1] != 1)
            p += 1;
        else
        {
            ++p;
            break;
        }
    }
    p = std::min(p, end) - 4;
    state = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return p + 4;
}

HRESULT GrowByteArray(uint8_t*& array, uint32_t used, uint32_t newSize)
{
    if (!array || newSize == 0 || newSize < used)
        return KU_E_INVALIDARG;
    auto* grown = new (std::nothrow) uint8_t[newSize];
    if (!grown)
        return kOutOfMemory;
    std::memcpy(grown, array, used);
    delete[] array;
    array = grown;
    return KU_S_OK;
}
