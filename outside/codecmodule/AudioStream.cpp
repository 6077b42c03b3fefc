#include "AudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace codecmodule {

namespace {

int16_t ToInt16(float v)
{
    const long s = std::lrintf(v * 32768.0f);
    return static_cast<int16_t>(std::min<long>(std::max<long>(s, -32768), 32767));
}

// Sampling frequency of an ADTS header, 0 for a reserved index.
uint32_t AdtsRate(uint8_t index)
{
    static const uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    return index < 13 ? rates[index] : 0;
}

} // namespace

AudioStream::AudioStream(AVCodecID codec) : m_codecId(codec)
{
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    OpenDecoder({});
}

AudioStream::~AudioStream()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool AudioStream::OpenDecoder(const std::vector<uint8_t>& extradata)
{
    avcodec_free_context(&m_context);
    const AVCodec* codec = avcodec_find_decoder(m_codecId);
    if (!codec)
        return false;
    m_context = avcodec_alloc_context3(codec);
    if (!m_context)
        return false;
    if (!extradata.empty())
    {
        m_context->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(m_context->extradata, extradata.data(), extradata.size());
        m_context->extradata_size = static_cast<int>(extradata.size());
    }
    if (avcodec_open2(m_context, codec, nullptr) < 0)
    {
        avcodec_free_context(&m_context);
        return false;
    }
    return true;
}

uint32_t MpegAudioFrameLength(const uint8_t* h, size_t size)
{
    if (size < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = 4 - ((h[1] >> 1) & 3); // 1, 2, 3
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int kRates[3] = {44100, 48000, 32000};
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const bool mpeg1 = version == 3;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    if (layer == 1)
        return uint32_t((12 * bitrate / rate + padding) * 4);
    const int factor = (layer == 3 && !mpeg1) ? 72 : 144;
    return uint32_t(factor * bitrate / rate + padding);
}

uint32_t AudioStream::Copy(const uint8_t* data, uint32_t length)
{
    if (!data || length == 0)
        return 0;
    m_pending.insert(m_pending.end(), data, data + length);
    return length;
}

bool AudioStream::Decode()
{
    if (!m_context || m_pending.empty())
        return false;
    std::vector<uint8_t> bytes(m_pending);
    bytes.resize(m_pending.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = bytes.data();
    m_packet->size = static_cast<int>(m_pending.size());
    m_lastPacketBytes = static_cast<uint32_t>(m_pending.size());
    // MPEG audio frames say their own length; a packet may hold several.
    if (const uint32_t frame = MpegAudioFrameLength(m_pending.data(), m_pending.size()))
        m_lastPacketBytes = frame;
    m_pending.clear();
    if (avcodec_send_packet(m_context, m_packet) < 0)
        return false;
    if (avcodec_receive_frame(m_context, m_frame) < 0)
        return false;
    // Interleaved 16-bit samples into the caller's record, as many as fit.
    const int channels = m_frame->ch_layout.nb_channels;
    const int samples = m_frame->nb_samples;
    auto* out = static_cast<int16_t*>(m_output.samples);
    const uint32_t room = out ? m_output.bytes / 2 : 0;
    uint32_t written = 0;
    const auto format = static_cast<AVSampleFormat>(m_frame->format);
    for (int s = 0; s < samples; ++s)
        for (int c = 0; c < channels; ++c)
        {
            if (written >= room)
                break;
            int16_t v = 0;
            switch (format)
            {
            case AV_SAMPLE_FMT_FLTP: v = ToInt16(reinterpret_cast<const float*>(m_frame->extended_data[c])[s]); break;
            case AV_SAMPLE_FMT_FLT: v = ToInt16(reinterpret_cast<const float*>(m_frame->data[0])[s * channels + c]); break;
            case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(m_frame->extended_data[c])[s]; break;
            case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(m_frame->data[0])[s * channels + c]; break;
            default: break;
            }
            out[written++] = v;
        }
    if (m_outputRecord)
        m_outputRecord->bytes = written * 2;
    Describe();
    return true;
}

void AudioStream::Describe()
{
    const int channels = m_context->ch_layout.nb_channels;
    m_aac.sampleRate = static_cast<uint32_t>(m_context->sample_rate);
    m_aac.bitsPerSample = 16;
    m_aac.channels = static_cast<uint32_t>(channels);
    m_mpa.sampleRate = static_cast<uint32_t>(m_context->sample_rate);
    m_mpa.bitsPerSample = 16;
    m_mpa.bitRate = static_cast<uint32_t>(m_context->bit_rate);
    m_mpa.sampleCountFactor = static_cast<uint32_t>(channels);
    m_mpa.channels = static_cast<uint32_t>(channels);
    m_mpa.samplesPerFrame = m_frame && m_frame->nb_samples > 0 ? static_cast<uint32_t>(m_frame->nb_samples)
                                                                : static_cast<uint32_t>(m_context->frame_size);
    m_mpa.frameSize = m_lastPacketBytes;
}

uint32_t AudioStream::Request(uint64_t value, uint32_t request, void* pointer, uint32_t size)
{
    switch (request)
    {
    case kMcRestart:
    case kMcAudioReset:
        m_pending.clear();
        if (m_context)
            avcodec_flush_buffers(m_context);
        return m_context ? 0 : 1;
    case kMcEndProbe: {
        // With a settings record: 0 in its first word for ADTS frames, 2 for
        // an audio specific configuration, which the decoder opens with.
        // Without a record: the probe's decoding leaves no state behind.
        if (!pointer || size < 4)
        {
            if (m_context)
                avcodec_flush_buffers(m_context);
            return 0;
        }
        uint32_t mode = 0;
        std::memcpy(&mode, pointer, 4);
        const std::vector<uint8_t> config = m_pending;
        m_pending.clear();
        if (mode == 2)
        {
            if (config.size() < 2 || !OpenDecoder(config))
                return 1;
            // Object type (5 bits), sampling index (4), channel layout (4).
            const uint8_t index = uint8_t((config[0] & 7) << 1 | config[1] >> 7);
            m_aac.sampleRate = index == 15 ? 0 : AdtsRate(index);
            m_aac.channels = (config[1] >> 3) & 0xF;
            m_aac.bitsPerSample = 16;
            return 0;
        }
        if (config.size() >= 4 && config[0] == 0xFF && (config[1] & 0xF0) == 0xF0)
        {
            m_aac.sampleRate = AdtsRate((config[2] >> 2) & 0xF);
            m_aac.channels = ((config[2] & 1u) << 2) | (config[3] >> 6);
            m_aac.bitsPerSample = 16;
        }
        return 0;
    }
    case kMcAudioInformation:
        if (!m_context)
            return 1;
        if (m_codecId == AV_CODEC_ID_AAC)
            return m_aac.sampleRate ? AnswerRecord(&m_aac, sizeof m_aac, pointer, size) : 1;
        return m_mpa.sampleRate ? AnswerRecord(&m_mpa, sizeof m_mpa, pointer, size) : 1;
    case kMcCommitOptions:
        if (!pointer || size < sizeof(McAudioOutput))
            return 1;
        std::memcpy(&m_output, pointer, sizeof m_output);
        // The count of bytes produced goes back into the caller's record.
        m_outputRecord = static_cast<McAudioOutput*>(pointer);
        return 0;
    case kMcFeedHeaders: {
        const bool decoded = Decode();
        // An output record serves one decode.
        m_output = McAudioOutput{};
        m_outputRecord = nullptr;
        // The caller learns the bytes produced through its record.
        return decoded ? 1 : 0;
    }
    default: (void)value; return 0;
    }
}

} // namespace codecmodule
