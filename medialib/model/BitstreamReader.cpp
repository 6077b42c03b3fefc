#include "model/BitstreamReader.h"

#include <algorithm>

namespace {

constexpr uint32_t kFrequencies[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  7350,  0,     0,     0};

uint32_t Mask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1); }

// The standard rate nearest an explicit frequency.
uint32_t NearestRate(uint32_t f)
{
    if (f > 92016) return 96000;
    if (f > 75131) return 88200;
    if (f > 55425) return 64000;
    if (f > 46008) return 48000;
    if (f > 37565) return 44100;
    if (f > 27712) return 32000;
    if (f > 23003) return 24000;
    if (f > 18782) return 22050;
    if (f > 13855) return 16000;
    if (f >= 11502) return 12000;
    if (f < 9391) return 8000;
    return 11025;
}

} // namespace

BitstreamReader::BitstreamReader(const uint8_t* data, size_t length, bool removeEmulationPrevention)
    : m_data(data), m_bitsAvailable(data ? uint64_t(length) * 8 : 0), m_removeEmulationPrevention(removeEmulationPrevention)
{
}

uint8_t BitstreamReader::GetByte(bool raw)
{
    if (m_bitsAvailable < 8)
        throw kBitstreamOutOfData;
    uint8_t byte = *m_data++;
    if (m_removeEmulationPrevention && !raw && m_history[0] == 0 && m_history[1] == 0 && byte == 3)
    {
        // The skipped byte counts against the buffer like any other.
        m_bitsAvailable -= 8;
        if (m_bitsAvailable < 8)
            throw kBitstreamOutOfData;
        m_history[0] = 3;
        m_history[1] = 0;
        byte = *m_data++;
    }
    m_history[1] = m_history[0];
    m_history[0] = byte;
    return byte;
}

uint32_t BitstreamReader::GetBits(uint32_t n, bool raw)
{
    if (n > 32)
        throw kBitstreamTooManyBits;
    if (m_bitsLeft >= n)
    {
        m_bitsLeft -= n;
        return n ? (uint32_t(m_current) >> m_bitsLeft) & Mask(n) : 0;
    }
    uint64_t value = uint32_t(m_current) & Mask(m_bitsLeft);
    uint32_t needed = n - m_bitsLeft;
    m_bitsLeft = 0;
    while (needed >= 8)
    {
        if (m_bitsAvailable < 8)
            throw kBitstreamOutOfData;
        value = (value << 8) | GetByte(raw);
        m_bitsAvailable -= 8;
        needed -= 8;
    }
    if (needed > 0)
    {
        if (m_bitsAvailable < needed)
            throw kBitstreamOutOfData;
        const uint64_t taken = std::min<uint64_t>(8, m_bitsAvailable);
        m_current = GetByte(raw);
        m_bitsAvailable -= taken;
        m_bitsLeft = static_cast<uint32_t>(taken) - needed;
        value = (value << needed) | ((uint32_t(m_current) >> m_bitsLeft) & Mask(needed));
    }
    return static_cast<uint32_t>(value) & Mask(n);
}

uint32_t BitstreamReader::ReadSamplingFrequency()
{
    const uint32_t index = GetBits(4);
    if (index == 15)
        return NearestRate(GetBits(24));
    return kFrequencies[index];
}

uint16_t BitstreamReader::ReadAudioObjectType()
{
    const uint32_t type = GetBits(5);
    return static_cast<uint16_t>(type == 31 ? 32 + GetBits(6) : type);
}

bool ParseAudioSpecificConfig(const uint8_t* data, size_t length, AacAudioConfig& config)
{
    config = AacAudioConfig();
    BitstreamReader reader(data, length, false);
    try
    {
        config.objectType = reader.ReadAudioObjectType();
        config.samplingFrequency = reader.ReadSamplingFrequency();
        config.channelConfiguration = static_cast<uint16_t>(reader.GetBits(4));
        bool explicitSignalling = false;
        if (config.objectType == 5 || config.objectType == 29)
        {
            explicitSignalling = true;
            config.psPresent = config.objectType == 29;
            config.sbrPresent = true;
            config.extensionSamplingFrequency = reader.ReadSamplingFrequency();
            config.objectType = reader.ReadAudioObjectType();
        }
        switch (config.objectType)
        {
        case 1: case 2: case 3: case 4: case 6: case 7: break;
        default: return false;
        }
        config.frameLength = reader.GetBits(1) ? 960 : 1024;
        if (reader.GetBits(1))
            reader.GetBits(14);
        const bool extension = reader.GetBits(1) != 0;
        if (config.objectType == 6 || config.objectType == 20)
            reader.GetBits(3);
        if (extension)
        {
            if (config.objectType == 22)
                reader.GetBits(16);
            if (config.objectType == 17 || config.objectType == 19 || config.objectType == 20 ||
                config.objectType == 23)
                reader.GetBits(3);
            reader.GetBits(1);
        }
        if (!explicitSignalling && reader.BitsLeft() >= 16 && reader.GetBits(11) == 0x2B7 &&
            reader.ReadAudioObjectType() == 5)
        {
            config.sbrPresent = reader.GetBits(1) != 0;
            if (config.sbrPresent)
            {
                config.extensionSamplingFrequency = reader.ReadSamplingFrequency();
                if (reader.BitsLeft() >= 12 && reader.GetBits(11) == 0x548)
                    config.psPresent = reader.GetBits(1) != 0;
            }
        }
        return true;
    }
    catch (BitstreamErr_t)
    {
        return false;
    }
}
