#include "decoders/AudioDecoders.h"

#include <cstring>

namespace {

SharedCodecModule& AacModule()
{
    static SharedCodecModule module("mc_dec_aac");
    return module;
}

SharedCodecModule& MpaModule()
{
    static SharedCodecModule module("mc_dec_mpa");
    return module;
}

// One AAC frame holds 1024 samples per channel; more than eight channels
// are not decoded here.
constexpr uint32_t kAacFrameSamples = 1024;
constexpr uint32_t kMaxAacChannels = 8;

int16_t ALawSample(uint8_t coded)
{
    // ITU-T G.711: the 13-bit linear value, shifted left by three.
    const uint8_t a = coded ^ 0x55;
    const int segment = (a & 0x70) >> 4;
    int value = (a & 0x0F) << 4;
    if (segment == 0)
        value += 8;
    else
        value = (value + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? value : -value);
}

} // namespace

// ---------------------------------------------------------------------------
// AACDecoder

HRESULT AACDecoder::Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size)
{
    if (!data || size < 2 || !header)
        return KU_E_INVALIDARG;
    if (!m_stream)
    {
        if (!AacModule().Load())
            return KU_E_INVALIDARG;
        auto open = reinterpret_cast<McOpenAudioFn>(AacModule().Entry("open_AACin_Audio_stream"));
        if (!open)
        {
            AacModule().Unload();
            return KU_E_INVALIDARG;
        }
        m_stream.Reset(open());
        if (!m_stream)
            return KU_E_INVALIDARG;
    }
    if (m_stream.Request(0, kMcRestart) != 0 || m_stream.Request(0, kMcAudioReset) != 0)
        return KU_E_INVALIDARG;
    std::memset(m_settings, 0xFF, sizeof m_settings);
    const uint32_t mode = data[0] == 0xFF && data[1] >= 0xF0 ? 0 : 2;
    const uint32_t word68 = 2, word72 = 1;
    std::memcpy(m_settings, &mode, 4);
    std::memcpy(m_settings + 68, &word68, 4);
    std::memcpy(m_settings + 72, &word72, 4);
    if (m_stream.Copy(data, size) == 0 || m_stream.Request(0, kMcEndProbe, m_settings, sizeof m_settings) != 0)
        return KU_E_INVALIDARG;
    const auto* info = static_cast<const McAacInformation*>(m_stream.RecordPointer(kMcAudioInformation));
    if (!info || info->sampleRate == 0 || info->channels == 0 || info->channels > kMaxAacChannels)
        return KU_E_INVALIDARG;
    header->sampleRate = info->sampleRate;
    header->channelCount = info->channels;
    header->bitsPerSample = info->bitsPerSample;
    header->samplesPerFrame = kAacFrameSamples;
    header->frameDuration = static_cast<int64_t>(uint64_t(kAacFrameSamples) * 9000000 / info->sampleRate);
    header->frameSize = info->channels * 2048;
    header->codecKind = 9;
    m_channels = info->channels;
    m_samples.assign(size_t(kAacFrameSamples) * m_channels, 0);
    return KU_S_OK;
}

HRESULT AACDecoder::DecodeInto(int16_t* out, uint32_t room, const uint8_t* data, uint32_t size, uint32_t* produced,
                               uint32_t* taken)
{
    McAudioOutput record{out, room};
    if (m_stream.Request(0, kMcCommitOptions, &record, sizeof record) != 0)
        return kDecCodecFailed;
    const uint32_t copied = m_stream.Copy(data, size);
    if (taken)
        *taken = copied;
    if (copied == 0)
        return kDecCodecFailed;
    const uint32_t answer = m_stream.Request(0, kMcFeedHeaders);
    if (produced)
        *produced = record.bytes;
    if (!(answer & 1))
        return kDecCodecFailed;
    uint8_t ignored[64];
    m_stream.Request(0, kMcAudioInformation, ignored, sizeof ignored);
    return KU_S_OK;
}

HRESULT AACDecoder::DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size, uint32_t* count)
{
    if (!out || !length || *length == 0 || !data || size == 0)
        return KU_E_INVALIDARG;
    if (!m_stream)
        return kDecCodecFailed;
    // A room too small for one decoded frame is refused.
    if (*length < kAacFrameSamples * m_channels * 2)
        return KU_E_INVALIDARG;
    uint32_t produced = 0;
    const HRESULT hr = DecodeInto(out, *length, data, size, &produced, count);
    if (hr >= 0)
        *length = produced;
    return hr;
}

HRESULT AACDecoder::Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed)
{
    if (!out || capacity == 0 || !data || size == 0)
        return KU_E_INVALIDARG;
    if (!m_stream)
        return kDecCodecFailed;
    uint32_t produced = 0;
    const HRESULT hr = DecodeInto(m_samples.data(), static_cast<uint32_t>(m_samples.size() * 2), data, size,
                                  &produced, consumed);
    if (hr < 0)
        return kDecCodecFailed;
    const uint32_t n = std::min<uint32_t>(produced / 2, capacity);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = m_samples[i] / 32768.0;
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// ALawDecoder

int16_t ALawDecoder::Expand(uint8_t coded) { return ALawSample(coded); }

HRESULT ALawDecoder::DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size, uint32_t* count)
{
    if (!out || !length || *length == 0 || !data || size == 0)
    {
        if (length)
            *length = 0;
        if (count)
            *count = 0;
        return KU_E_INVALIDARG;
    }
    // Two bytes of room per coded byte; what does not fit is left.
    const uint32_t n = std::min(size, *length / 2);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = ALawSample(data[i]);
    *length = 2 * n;
    if (count)
        *count = n;
    return KU_S_OK;
}

HRESULT ALawDecoder::Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed)
{
    if (!out || capacity == 0 || !data || size == 0)
        return KU_E_INVALIDARG;
    const uint32_t n = std::min(capacity / 8, size);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = ALawSample(data[i]) / 32768.0;
    if (consumed)
        *consumed = n;
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// DvAudioDecoder

DvAudioDecoder::~DvAudioDecoder() { m_library.Unload(); }

HRESULT DvAudioDecoder::LoadModule()
{
    if (m_library.IsLoaded())
        return KU_S_OK;
    std::string message;
    if (!m_library.Load("mc_demux_dv", message))
        return kDecModuleMissing;
    m_getInfo = reinterpret_cast<DvGetAudioInfoFn>(m_library.GetSymbol("dv_getaudioinfo"));
    m_demux = reinterpret_cast<DvDemuxAudioFn>(m_library.GetSymbol("dv_demuxaudio"));
    if (m_getInfo && m_demux)
        return KU_S_OK;
    m_library.Unload();
    return kDecModuleMissing;
}

HRESULT DvAudioDecoder::Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size)
{
    if (!m_getInfo || !header)
        return kDecModuleMissing;
    m_info = DvAudioInformation{};
    m_info.size = sizeof m_info;
    if (m_getInfo(data, size, &m_info) != 0)
        return kDecCodecFailed;
    *header = AudioCodecHeader();
    header->sampleRate = m_info.sampleRate;
    header->channelCount = m_info.channels;
    header->bitsPerSample = m_info.bitsPerSample;
    return KU_S_OK;
}

HRESULT DvAudioDecoder::DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size,
                                    uint32_t* count)
{
    if (!m_demux || !out)
        return kDecCodecFailed;
    // The module writes a whole frame: at most 1944 samples of each channel.
    if (length && *length < 1944u * 2 * std::max<uint32_t>(m_info.channels, 2))
        return KU_E_INVALIDARG;
    uint32_t samples = 0;
    if (m_demux(data, size, out, &samples, &m_info, 0) != 0)
        return kDecCodecFailed;
    if (count)
        *count = m_info.bitsPerSample * m_info.channels * samples / 8;
    return KU_S_OK;
}

HRESULT DvAudioDecoder::Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* count)
{
    if (!m_demux || !out)
        return kDecCodecFailed;
    std::vector<int16_t> buffer(std::max<uint32_t>(capacity, 1944u * 2 * 8) / 2);
    uint32_t samples = 0;
    if (m_demux(data, size, buffer.data(), &samples, &m_info, 0) != 0)
        return kDecCodecFailed;
    const uint32_t values = std::min<uint32_t>(samples * m_info.channels, capacity / 8);
    for (uint32_t i = 0; i < values; ++i)
        out[i] = buffer[i] / 32768.0;
    if (count)
        *count = values * 8;
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// MP2Decoder

HRESULT MP2Decoder::Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size)
{
    if (!data || size == 0)
        return KU_E_INVALIDARG;
    if (!m_stream)
    {
        if (!MpaModule().Load())
            return kDecCodecFailed;
        auto open = reinterpret_cast<McOpenVideoFn>(MpaModule().Entry("open_MPEGin_Audio_stream_ex"));
        if (!open)
        {
            MpaModule().Unload();
            return kDecCodecFailed;
        }
        m_stream.Reset(open(&CodecResourceCallback, 0, 0));
        if (!m_stream)
            return kDecCodecFailed;
    }
    if (m_stream.Request(0, kMcRestart) != 0 || m_stream.Request(0, kMcAudioReset) != 0 ||
        m_stream.Copy(data, size) == 0 || !(m_stream.Request(0, kMcFeedHeaders) & 1))
        return kDecCodecFailed;
    const auto* format = static_cast<const McMpaInformation*>(m_stream.RecordPointer(kMcAudioInformation));
    if (!format || format->sampleRate == 0)
        return kDecCodecFailed;
    m_format = *format;
    // Sizes from the stream are capped before anything is allocated.
    if (m_format.samplesPerFrame == 0 || m_format.samplesPerFrame > 4608 || m_format.sampleCountFactor == 0 ||
        m_format.sampleCountFactor > 8)
        return kDecCodecFailed;
    if (header)
    {
        header->sampleRate = m_format.sampleRate;
        header->channelCount = m_format.channels;
        header->samplesPerFrame = m_format.samplesPerFrame;
        header->frameSize = m_format.frameSize;
        header->bitRate = m_format.bitRate;
        header->bitsPerSample = m_format.bitsPerSample;
        header->codecKind = 7;
        header->frameDuration = static_cast<int64_t>(uint64_t(m_format.samplesPerFrame) * 9000000 / m_format.sampleRate);
    }
    m_pcm.assign(size_t(m_format.samplesPerFrame) * m_format.sampleCountFactor, 0);
    return m_stream.Request(0, kMcEndProbe) == 0 ? KU_S_OK : kDecCodecFailed;
}

HRESULT MP2Decoder::Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed)
{
    if (!out || capacity == 0 || !data || size == 0)
        return KU_E_INVALIDARG;
    if (!m_stream || m_pcm.empty())
        return kDecCodecFailed;
    // The caller's room must hold the whole PCM buffer.
    if (capacity < m_pcm.size())
        return KU_E_INVALIDARG;
    McAudioOutput record{m_pcm.data(), static_cast<uint32_t>(m_pcm.size() * 2)};
    if (m_stream.Request(0, kMcCommitOptions, &record, sizeof record) != 0)
        return kDecCodecFailed;
    const uint32_t taken = m_stream.Copy(data, size);
    if (consumed)
        *consumed = taken;
    if (taken == 0 || !(m_stream.Request(0, kMcFeedHeaders) & 1))
        return kDecCodecFailed;
    if ((m_format.bitsPerSample & ~7u) != 16)
        return kDecCodecFailed;
    for (size_t i = 0; i < m_pcm.size(); ++i)
        out[i] = m_pcm[i] / 32768.0;
    return KU_S_OK;
}
