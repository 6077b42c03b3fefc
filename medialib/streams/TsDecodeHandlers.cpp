#include "TsDecodeHandlers.h"

#include <algorithm>

#include "decoders/VideoDecoder.h"
#include "fileio/KuResultCodes.h"
#include "streams/TsInfoHandlers.h"
#include "streams/TsStreamEvents.h"

HRESULT DecodeVideoEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    m_path = path;
    m_kind = kind;
    m_pid = pid;
    return KU_S_OK;
}

HRESULT DecodeVideoEventHandler::OnPayload(uint32_t, bool, const uint8_t* data, uint32_t size)
{
    if (!m_decoder)
        return KU_E_UNEXPECTED;
    int32_t used = 0;
    if (m_carry.empty())
    {
        if (size == 0)
            return KU_S_FALSE;
        const HRESULT hr = m_decoder->PutData(data, size, &used);
        if (used >= 0 && uint32_t(used) < size)
            m_carry.assign(data + used, data + size);
        return hr;
    }
    // What the decoder left over goes first; no byte is given twice.
    const HRESULT hr = m_decoder->PutData(m_carry.data(), uint32_t(m_carry.size()), &used);
    if (used >= 0 && size_t(used) < m_carry.size())
    {
        m_carry.erase(m_carry.begin(), m_carry.begin() + used);
        m_carry.insert(m_carry.end(), data, data + size);
    }
    else
        m_carry.assign(data, data + size);
    return hr;
}

HRESULT DecodeVideoEventHandler::OnEndOfStream() { return KU_E_NOTIMPL; }

HRESULT DecodeVideoEventHandler::Reset()
{
    m_carry.clear();
    return m_decoder ? m_decoder->ApplyOptions() : KU_S_OK;
}

HRESULT DecodeVideoEventHandler::SkipPicture()
{
    if (!m_decoder)
        return KU_E_FAIL;
    uint8_t ready = 0;
    const HRESULT hr = m_decoder->QueryStatus(&ready);
    if (hr < 0)
        return hr;
    return ready ? m_decoder->SkipFrame() : KU_S_FALSE;
}

HRESULT DecodeVideoEventHandler::Flush()
{
    int32_t held = 0;
    const HRESULT hr = m_decoder->PutData(nullptr, 0, &held);
    if (hr < 0)
        return hr;
    if (held == 0)
    {
        m_carry.clear();
        return KU_S_FALSE;
    }
    return KU_S_OK;
}

HRESULT DecodeVideoEventHandler::SkipPictureAtEnd()
{
    if (!m_decoder)
        return KU_E_FAIL;
    const HRESULT hr = Flush();
    return hr != 0 ? hr : SkipPicture();
}

HRESULT DecodeVideoEventHandler::GetPicture(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info)
{
    if (!m_decoder)
        return KU_E_FAIL;
    uint8_t ready = 0;
    HRESULT hr = m_decoder->QueryStatus(&ready);
    if (hr < 0)
        return hr;
    if (!ready)
        return KU_S_FALSE;
    DecodedFrameInfo picture;
    hr = m_decoder->GetDecodedFrame(buffer, &picture);
    if (hr >= 0 && info)
        *info = picture;
    return hr;
}

HRESULT DecodeVideoEventHandler::GetPictureAtEnd(std::shared_ptr<IImage>* buffer, DecodedFrameInfo* info)
{
    if (!m_decoder)
        return KU_E_FAIL;
    const HRESULT hr = Flush();
    return hr != 0 ? hr : GetPicture(buffer, info);
}

HRESULT DecodeVideoEventHandler::SetDecoder(IDecodeVideo* decoder)
{
    m_decoder = decoder;
    return KU_S_OK;
}

HRESULT DecodeVideoEventHandler::ClearDecoder()
{
    m_decoder = nullptr;
    return KU_S_OK;
}

HRESULT DecodeAudioEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    m_path = path;
    m_kind = kind;
    m_pid = pid;
    return m_decoder ? KU_S_OK : CreateTsAudioDecoder(kind, &m_decoder);
}

HRESULT DecodeAudioEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    // A packet without announced length ends at the next start.
    if (m_state == 3)
    {
        const HRESULT hr = Decode();
        if (hr < 0)
            return hr;
    }
    m_gathered = 0;
    if (m_state == 0)
        m_state = 1;
    uint64_t units = 1;
    if (m_initialised && m_info->frameSize && info.pesPayloadLength >= m_info->frameSize)
        units = info.pesPayloadLength / m_info->frameSize;
    // Before the first unit is read its duration is unknown: the packet is
    // taken, and the unit for the wanted time chosen when it is decoded.
    if (info.ptsFlag && (!m_initialised || m_wantedTime < info.pts + units * uint64_t(m_info->frameDuration)))
    {
        m_unitTime = m_pesTime = info.pts;
        m_pesPayloadLength = info.pesPayloadLength;
        m_state = 2;
    }
    return KU_S_OK;
}

HRESULT DecodeAudioEventHandler::OnEndOfStream() { return m_state == 3 ? Decode() : KU_S_OK; }

uint32_t DecodeAudioEventHandler::ExpectedPayload() const
{
    const uint32_t unit = m_info->frameSize;
    if (m_pesPayloadLength == 0)
        return 0; // known at the next start
    return m_pesPayloadLength >= unit ? m_pesPayloadLength / unit * unit : unit;
}

HRESULT DecodeAudioEventHandler::OnPayload(uint32_t, bool, const uint8_t* data, uint32_t size)
{
    if (!m_decoder)
        return KU_E_UNEXPECTED;
    HRESULT result = KU_S_OK;
    if (!m_initialised)
    {
        result = m_decoder->Initialize(m_info, data, size);
        if (result < 0)
            return result;
        // Sizes from the stream are capped before anything is allocated.
        const uint64_t values = uint64_t(m_info->samplesPerFrame) * m_info->channelCount;
        if (values == 0 || values > (1u << 20) || m_info->frameSize == 0 || m_info->frameSize > (1u << 20) ||
            m_info->frameDuration <= 0)
            return KU_E_FAIL;
        m_samples.assign(size_t(values), 0.0);
        m_payload.reserve(3840);
        m_initialised = true;
    }
    if (m_state == 2)
    {
        m_payload.clear();
        m_state = 3;
    }
    if (m_state != 3)
        return result;
    if (size > MuxStreamEventHandler::kMaxUnitSize - m_payload.size())
        return KU_E_FAIL;
    m_payload.insert(m_payload.end(), data, data + size);
    m_gathered += size;
    const uint32_t expected = ExpectedPayload();
    if (expected == 0 || m_gathered < expected)
        return result;
    return Decode();
}

HRESULT DecodeAudioEventHandler::Decode()
{
    m_state = 4;
    const uint32_t unit = m_info->frameSize;
    const uint64_t duration = uint64_t(m_info->frameDuration);
    const uint64_t count = m_payload.size() >= unit ? m_payload.size() / unit : 1;
    uint64_t k = m_wantedTime > m_pesTime ? (m_wantedTime - m_pesTime) / duration : 0;
    k = std::min(k, count - 1);
    const uint32_t offset = uint32_t(k * unit);
    const uint32_t length = m_payload.size() >= unit ? unit : uint32_t(m_payload.size());
    if (length == 0)
        return KU_E_FAIL;
    uint32_t consumed = 0;
    const HRESULT hr = m_decoder->Decode(m_samples.data(), uint32_t(m_samples.size()), m_payload.data() + offset,
                                         length, &consumed);
    if (hr < 0)
        return hr;
    if (consumed != length)
        return KU_E_FAIL;
    m_unitTime = m_pesTime + k * duration;
    m_state = 5;
    return KU_S_OK;
}

HRESULT DecodeAudioEventHandler::GetSamples(uint64_t t, float* out, uint32_t capacity, uint32_t* delivered)
{
    m_wantedTime = t;
    const uint64_t duration = uint64_t(m_info->frameDuration);
    // A later unit of the same PES packet is decoded from what is held.
    if (m_state == 5 && duration && t >= m_unitTime + duration && m_info->frameSize &&
        (t - m_pesTime) / duration < m_payload.size() / m_info->frameSize)
    {
        const HRESULT hr = Decode();
        if (hr < 0)
            return hr;
    }
    if (m_state != 5 || t < m_unitTime || t >= m_unitTime + duration || duration == 0)
        return KU_S_FALSE;
    const uint64_t perUnit = m_info->samplesPerFrame, channels = m_info->channelCount;
    // Whole samples only, so that the values start on the first channel.
    const uint64_t firstSample = (t - m_unitTime) * perUnit / duration;
    const uint64_t first = channels * firstSample;
    uint64_t values = channels * (perUnit - std::min(firstSample, perUnit));
    values = std::min<uint64_t>({values, capacity / std::max<uint64_t>(channels, 1) * channels,
                                 m_samples.size() - std::min<uint64_t>(first, m_samples.size())});
    for (uint64_t i = 0; i < values; ++i)
        out[i] = float(m_samples[size_t(first + i)]);
    if (delivered)
        *delivered = uint32_t(values);
    return KU_S_OK;
}

HRESULT DecodeAudioEventHandler::Reset()
{
    m_state = 0;
    m_payload.clear();
    return KU_S_OK;
}
