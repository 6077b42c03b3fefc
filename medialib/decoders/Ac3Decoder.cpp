#include "decoders/Ac3Decoder.h"

#include <algorithm>
#include <cstring>

#include "decoders/Ac3Tables.h"
#include "model/ReadBitStream.h"

namespace {

// Masks without and with LFE, by acmod.
const uint32_t kMasks[8][2] = {{0x3, 0xB},     {0x4, 0xC},     {0x3, 0xB},   {0x7, 0xF},
                               {0x103, 0x10B}, {0x107, 0x10F}, {0x33, 0x3B}, {0x37, 0x3F}};

struct LayoutRow
{
    uint32_t mask;
    uint32_t channels;
    // Interleave position of the slots L, C, R, Ls/S, Rs, LFE; -1 discarded.
    int position[6];
};

const LayoutRow kLayouts[] = {
    {0x4, 1, {-1, 0, -1, -1, -1, -1}},  {0xC, 2, {-1, 0, -1, -1, -1, 1}},  {0x3, 2, {0, -1, 1, -1, -1, -1}},
    {0xB, 3, {0, -1, 1, -1, -1, 2}},    {0x7, 3, {0, 2, 1, -1, -1, -1}},   {0xF, 4, {0, 2, 1, -1, -1, 3}},
    {0x103, 3, {0, -1, 1, 2, -1, -1}},  {0x10B, 4, {0, -1, 1, 3, -1, 2}},  {0x107, 4, {0, 2, 1, 3, -1, -1}},
    {0x10F, 5, {0, 2, 1, 4, -1, 3}},    {0x33, 4, {0, -1, 1, 2, 3, -1}},   {0x3B, 5, {0, -1, 1, 3, 4, 2}},
    {0x37, 5, {0, 2, 1, 3, 4, -1}},     {0x3F, 6, {0, 2, 1, 4, 5, 3}},
};

uint32_t BitCount(uint32_t v)
{
    uint32_t n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

uint16_t Swap(uint16_t w)
{
    return static_cast<uint16_t>((w >> 8) | (w << 8));
}

} // namespace

uint32_t AC3Decoder::ChannelMask(uint32_t acmod, bool lfe)
{
    return kMasks[acmod & 7][lfe ? 1 : 0];
}

int AC3Decoder::OutputModeForMask(uint32_t mask)
{
    for (int acmod = 0; acmod < 8; ++acmod)
        for (int lfe = 0; lfe < 2; ++lfe)
            if (kMasks[acmod][lfe] == mask)
                return acmod;
    return -1;
}

HRESULT AC3Decoder::Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size)
{
    if (!header)
        return KU_E_INVALIDARG;
    AudioCodecHeader copy = *header;
    // A frame stored with the bytes of each word exchanged is read from a
    // swapped copy; the caller's bytes stay as they are.
    std::vector<uint8_t> swapped;
    if (data && size >= 2 && data[0] == 0x77 && data[1] == 0x0B)
    {
        swapped.assign(data, data + size);
        for (uint32_t i = 0; i + 1 < size; i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        data = swapped.data();
    }
    MemoryReadBitStream bits;
    HRESULT hr = bits.Attach(data, size);
    if (hr < 0)
        return hr;
    auto read = [&](uint32_t count, uint32_t* value) { return bits.ReadBits(value, count); };
    uint32_t sync = 0, fscod = 0, frmsizecod = 0, acmod = 0, skip = 0, lfeon = 0;
    // The header's fields lie in the first seven bytes; a shorter buffer
    // would have the reader wrap around into the frame's start.
    if (size < 7)
        return kBitsNoData;
    if ((hr = read(16, &sync)) < 0)
        return hr;
    if (sync != 0x0B77)
        return KU_E_FAIL;
    if ((hr = bits.SkipBits(16)) < 0 || (hr = read(2, &fscod)) < 0 || (hr = read(6, &frmsizecod)) < 0)
        return hr;
    if (fscod == 3 || frmsizecod >= ac3::kFrameSizeCodes)
        return KU_E_INVALIDARG;
    if ((hr = bits.SkipBits(8)) < 0 || (hr = read(3, &acmod)) < 0)
        return hr;
    if ((acmod & 1) && acmod != 1 && (hr = read(2, &skip)) < 0)
        return hr;
    if ((acmod & 4) && (hr = read(2, &skip)) < 0)
        return hr;
    if (acmod == 2 && (hr = read(2, &skip)) < 0)
        return hr;
    if ((hr = read(1, &lfeon)) < 0)
        return hr;

    static const uint32_t kRates[3] = {48000, 44100, 32000};
    copy.sampleRate = kRates[fscod];
    copy.bitRate = ac3::BitRateKbps(frmsizecod);
    copy.frameSize = ac3::FrameWords(frmsizecod, fscod) * 2;
    copy.channelMask = ChannelMask(acmod, lfeon != 0);
    copy.channelCount = BitCount(copy.channelMask);
    copy.frameDuration = static_cast<int64_t>(uint64_t(1536) * 9000000 / copy.sampleRate);
    copy.samplesPerFrame = 1536;
    copy.bitsPerSample = copy.bitRate <= 640 ? 16 : 24;
    copy.codecKind = 6;
    m_header = copy;
    *header = copy;
    return KU_S_OK;
}

bool AC3Decoder::DecodeFrame(double* out, const uint8_t* data, uint32_t size)
{
    if (!data || size < 6)
        return false;
    // Host-order words; a frame in stream byte order (0B 77) is exchanged.
    const uint16_t first = static_cast<uint16_t>(data[0] | (data[1] << 8));
    if (first != 0x0B77 && first != 0x770B)
        return false;
    const uint32_t words = size / 2;
    m_words.resize(words);
    std::memcpy(m_words.data(), data, words * 2);
    if (first == 0x770B)
        for (uint16_t& w : m_words)
            w = Swap(w);

    // The frame's own size code must be in the table and its words present.
    const uint32_t fscod = m_words[2] >> 14, frmsizecod = (m_words[2] >> 8) & 0x3F;
    const uint32_t frameWords = ac3::FrameWords(frmsizecod, fscod);
    if (frameWords == 0 || frameWords > words)
        return false;

    const LayoutRow* layout = nullptr;
    for (const LayoutRow& row : kLayouts)
        if (row.mask == m_header.channelMask && row.channels == m_header.channelCount)
            layout = &row;
    if (!layout)
        return false;
    double* slots[6];
    int16_t strides[6];
    const int16_t zeros[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        const int pos = layout->position[i];
        slots[i] = pos >= 0 ? out + pos : &m_discard;
        strides[i] = static_cast<int16_t>(pos >= 0 ? layout->channels : 0);
    }
    const int mode = OutputModeForMask(m_header.channelMask);
    const uint16_t control = static_cast<uint16_t>(0x2000 + ((m_header.channelMask & 0x8) ? 8 : 0) + mode);

    // CRCs over words in stream byte order (most significant byte first).
    auto crc = [&](uint16_t start, uint32_t from, uint32_t to) {
        uint16_t value = start;
        for (uint32_t i = from; i < to; ++i)
        {
            const uint8_t bytes[2] = {static_cast<uint8_t>(m_words[i] >> 8), static_cast<uint8_t>(m_words[i])};
            value = ac3::Crc16(value, bytes, 2);
        }
        return value;
    };
    const uint32_t fiveEighths = (frameWords >> 1) + (frameWords >> 3);
    bool bad = false;
    uint16_t remainder = 0;
    for (uint16_t block = 0; block < 6; ++block)
    {
        if (block == 0)
        {
            remainder = crc(0, 1, fiveEighths);
            bad = bad || remainder != 0;
        }
        else if (block == 2)
            bad = bad || crc(remainder, fiveEighths, frameWords) != 0;
        if (block > 0)
            for (int i = 0; i < 6; ++i)
                slots[i] += strides[i] * 256;
        ac3::Ac3Settings settings;
        settings.frame = m_words.data();
        settings.outputs = slots;
        settings.strides = strides;
        settings.third = zeros;
        settings.control = control;
        settings.block = block;
        ac3::Ac3CallRecord call;
        call.errorIndicator = static_cast<int16_t>(bad ? -1 : 0);
        call.settings = &settings;
        ac3::Ac3BlockResult result;
        ac3::ac3_dec(&result, m_core.State(), &call);
        if (result.errorState != 0)
            return false;
    }
    return true;
}

HRESULT AC3Decoder::Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed)
{
    if (out)
        std::fill(out, out + capacity, 0.0);
    // A frame needs room for all its samples; anything less is answered with silence.
    const bool room = out && uint64_t(capacity) >= uint64_t(1536) * m_header.channelCount;
    if (room && !DecodeFrame(out, data, size))
        std::fill(out, out + capacity, 0.0);
    if (consumed)
        *consumed = size;
    return KU_S_OK;
}
