#include "TsTables.h"

#include <algorithm>
#include <cstring>

#include "fileio/KuResultCodes.h"
#include "model/ReadBitStream.h"

HRESULT ProgramSpecificTable::ProcessPacket(bool unitStart, ReadBitStream& reader)
{
    return unitStart ? Start(reader) : Continue(reader);
}

void ProgramSpecificTable::Reset()
{
    std::memset(m_section, 0, sizeof m_section);
    m_collected = 0;
    m_sectionLength = 0;
}

HRESULT ProgramSpecificTable::Start(ReadBitStream& reader)
{
    // The section is taken to begin right after the pointer field.
    HRESULT hr = reader.SkipBytes(1);
    if (hr < 0)
        return hr;
    hr = reader.ExpectByte(uint32_t(m_tableId));
    if (hr < 0)
        return kBitsUnexpectedByte;
    uint16_t word = 0;
    if (reader.ReadUInt16BE(&word) < 0 || !(word & 0x8000))
        return KU_E_FAIL;
    const uint32_t length = word & 0x3FF;
    if (length > kMaxSectionLength)
        return KU_E_FAIL;
    m_sectionLength = length;
    uint32_t left = 0;
    if (reader.GetRemainingBytes(&left) < 0)
        left = 0;
    if (left >= length)
    {
        m_collected = 0;
        return ParseSection(reader, length);
    }
    std::memset(m_section, 0, sizeof m_section);
    m_collected = 0;
    if (left == 0)
        return KU_E_FAIL;
    uint32_t copied = 0;
    hr = reader.ReadBytes(m_section, sizeof m_section, left, &copied);
    if (hr < 0 || copied != left)
        return KU_E_FAIL;
    m_collected = copied;
    return KU_S_OK;
}

HRESULT ProgramSpecificTable::Continue(ReadBitStream& reader)
{
    if (m_collected == 0)
        return KU_E_FAIL;
    uint32_t left = 0;
    if (reader.GetRemainingBytes(&left) < 0)
        left = 0;
    const uint32_t want = std::min(m_sectionLength - std::min(m_collected, m_sectionLength), left);
    if (want == 0)
        return KU_E_FAIL;
    uint32_t copied = 0;
    const HRESULT hr = reader.ReadBytes(m_section + m_collected, sizeof m_section - m_collected, want, &copied);
    if (hr < 0 || copied != want)
        return KU_E_FAIL;
    m_collected += copied;
    if (m_collected < m_sectionLength)
        return KU_S_OK;
    MemoryReadBitStream section;
    if (section.Attach(m_section, m_sectionLength) < 0)
        return KU_E_FAIL;
    return ParseSection(section, m_sectionLength);
}

HRESULT ProgramAssociationTable::ParseSection(ReadBitStream& reader, uint32_t sectionLength)
{
    HRESULT hr = reader.SkipBytes(5);
    if (hr < 0)
        return hr;
    if (sectionLength < 10 || (sectionLength - 9) % 4 != 0)
        return KU_E_FAIL;
    const uint32_t count = (sectionLength - 9) / 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t program = 0, word = 0;
        if ((hr = reader.ReadUInt16BE(&program)) < 0 || (hr = reader.ReadUInt16BE(&word)) < 0)
            return hr;
        if ((word & 0xE000) != 0xE000)
            return KU_E_FAIL;
        if (program != 0)
            m_programs.emplace(uint16_t(word & 0x1FFF), program);
    }
    return KU_S_OK;
}

HRESULT ProgramMapTable::GetStreamType(uint16_t pid, uint8_t* streamType) const
{
    const auto it = m_streams.find(pid);
    if (it == m_streams.end())
        return KU_E_FAIL;
    if (streamType)
        *streamType = it->second;
    return KU_S_OK;
}

HRESULT ProgramMapTable::ParseSection(ReadBitStream& reader, uint32_t sectionLength)
{
    HRESULT hr = reader.SkipBytes(7);
    uint16_t word = 0;
    if (hr < 0 || (hr = reader.ReadUInt16BE(&word)) < 0)
        return hr < 0 ? hr : KU_E_FAIL;
    const uint32_t infoLength = word & 0xFFF;
    if (infoLength + 13 >= sectionLength)
        return KU_E_FAIL;
    if ((hr = reader.SkipBytes(infoLength)) < 0)
        return hr;
    uint32_t loop = sectionLength - 13 - infoLength;
    uint32_t available = 0;
    if (reader.GetRemainingBytes(&available) < 0 || available < loop)
        return KU_E_FAIL;
    while (loop >= 5)
    {
        uint32_t streamType = 0;
        uint16_t pidWord = 0, esWord = 0;
        if ((hr = reader.ReadBits(&streamType, 8)) < 0 || (hr = reader.ReadUInt16BE(&pidWord)) < 0 ||
            (hr = reader.ReadUInt16BE(&esWord)) < 0)
            return hr;
        if ((pidWord & 0xE000) != 0xE000)
            return KU_E_FAIL;
        const uint32_t esInfo = esWord & 0xFFF;
        // Descriptors that run past the loop belong to no stream.
        if (esInfo > loop - 5)
            return KU_E_FAIL;
        if ((hr = reader.SkipBytes(esInfo)) < 0)
            return hr;
        m_streams.emplace(uint16_t(pidWord & 0x1FFF), uint8_t(streamType));
        loop -= 5 + esInfo;
    }
    return KU_S_OK;
}
