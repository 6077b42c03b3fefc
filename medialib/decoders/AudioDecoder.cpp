#include "decoders/AudioDecoder.h"

#include "model/ReadBitStream.h"

namespace {

struct ChannelRow
{
    uint32_t channels;
    uint32_t mask;
};

const ChannelRow kLpcmChannels[12] = {{0, 0},     {1, 0x4},   {0, 0},     {2, 0x3},   {3, 0x7},    {3, 0x103},
                                      {4, 0x107}, {4, 0x33}, {5, 0x37}, {6, 0x3F}, {7, 0xFF}, {8, 0xFF}};

} // namespace

HRESULT LPCMDecoder::Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size)
{
    if (!header)
        return KU_E_INVALIDARG;
    MemoryReadBitStream bits;
    HRESULT hr = bits.Attach(data, size);
    if (hr < 0)
        return hr;
    uint32_t payload = 0, assignment = 0, frequency = 0, sampleSize = 0;
    if ((hr = bits.ReadBits(&payload, 16)) < 0)
        return hr;
    header->frameSize = payload;
    if ((hr = bits.ReadBits(&assignment, 4)) < 0)
        return hr;
    if (assignment >= 12)
        return KU_E_FAIL;
    header->channelCount = kLpcmChannels[assignment].channels;
    header->channelMask = kLpcmChannels[assignment].mask;
    if (header->channelCount == 0 || header->channelMask == 0)
        return KU_E_FAIL;
    if ((hr = bits.ReadBits(&frequency, 4)) < 0)
        return hr;
    switch (frequency)
    {
    case 1: header->sampleRate = 48000; break;
    case 4: header->sampleRate = 96000; break;
    case 5: header->sampleRate = 192000; break;
    default: return KU_E_FAIL;
    }
    if ((hr = bits.ReadBits(&sampleSize, 2)) < 0)
        return hr;
    switch (sampleSize)
    {
    case 1: header->bitsPerSample = 16; break;
    case 2: header->bitsPerSample = 20; break;
    case 3: header->bitsPerSample = 24; break;
    default: return KU_E_FAIL;
    }
    if ((hr = bits.SkipBits(6)) < 0)
        return hr;
    header->bitRate = header->sampleRate * header->channelCount * header->bitsPerSample / 1000;
    uint32_t samples = header->frameSize / header->channelCount;
    samples = header->bitsPerSample == 16 ? samples / 2 : samples / 3;
    header->samplesPerFrame = samples;
    header->frameDuration = static_cast<int64_t>(uint64_t(samples) * 9000000 / header->sampleRate);
    header->codecKind = 8;
    m_header = *header;
    return KU_S_OK;
}

HRESULT LPCMDecoder::Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed)
{
    if (m_header.bitsPerSample == 20 || m_header.bitsPerSample == 24)
        return KU_E_NOTIMPL;
    if (m_header.bitsPerSample != 16)
        return KU_E_FAIL;
    // At least the header, and no more samples than the caller's room.
    if (!out || !data || size < 4)
        return KU_E_INVALIDARG;
    const uint32_t samples = (size - 4) / 2;
    if (samples > capacity)
        return KU_E_INVALIDARG;
    for (uint32_t i = 0; i < samples; ++i)
    {
        const auto v = static_cast<int16_t>(uint16_t(data[4 + 2 * i]) << 8 | data[5 + 2 * i]);
        out[i] = v / 32768.0;
    }
    if (consumed)
        *consumed = size;
    return KU_S_OK;
}
