#include "fileio/ConvertAudioStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "audio/convert/SampleTypes.h"
#include "audio/convert/VectorFft.h"
#include "fileio/AudioFormats.h"

namespace {

// Keeps the low n bits; 0 stands for all of them.
uint32_t RestrictMask(uint32_t mask, uint32_t count)
{
    const uint32_t all = count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1);
    mask &= all;
    return mask == 0 ? all : mask;
}

// A mask naming exactly the first n channels is the same as none.
uint32_t NormaliseMask(uint32_t mask, uint32_t count)
{
    const uint32_t all = count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1);
    return (mask & all) == all ? 0 : mask;
}

int BitCount(uint32_t v) { return __builtin_popcount(v); }

void DropHighestBit(uint32_t& v)
{
    if (v)
        v &= ~(0x80000000u >> __builtin_clz(v));
}

HRESULT Convert(const AudioSampleBuffer& from, AudioSampleBuffer& to, float gain)
{
    SampleConvertFn fn = GetSampleConverter(to.type, from.type);
    if (!fn)
        return KU_E_AUDIO_FORMAT;
    if (!to.Prepare(to.type, from.channels, from.frames))
        return KU_E_OUTOFMEMORY;
    const int64_t samples = from.frames * from.channels;
    fn(to.bytes.data(), uint64_t(samples), from.bytes.data(), samples, gain);
    to.frames = from.frames;
    return KU_S_OK;
}


} // namespace

bool AudioSampleBuffer::Prepare(uint32_t sampleType, uint32_t channelCount, int64_t capacityFrames)
{
    type = sampleType;
    channels = channelCount;
    const size_t needed = size_t(capacityFrames) * FrameBytes();
    if (needed > bytes.size()) {
        try {
            bytes.resize(needed);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

size_t AudioSampleBuffer::FrameBytes() const { return size_t(SampleBytes(type)) * channels; }

int64_t AudioSampleBuffer::CapacityFrames() const
{
    const size_t frame = FrameBytes();
    return frame ? int64_t(bytes.size() / frame) : 0;
}

std::vector<int32_t> ComputeChannelMap(uint32_t ms, uint32_t ns, uint32_t mt, uint32_t nt)
{
    ms = RestrictMask(ms, ns);
    mt = RestrictMask(mt, nt);
    int ks = BitCount(ms), kt = BitCount(mt);
    if (ks > 1) {
        while (ks < kt) {
            DropHighestBit(mt);
            kt = BitCount(mt);
        }
        while (ks > kt) {
            DropHighestBit(ms);
            ks = BitCount(ms);
        }
    }
    std::vector<int32_t> map(nt, -1);
    for (uint32_t bit = 0; bit < 32 && bit < nt; ++bit) {
        if (!(mt & (1u << bit)) || ms == 0)
            continue;
        const int32_t source = __builtin_ctz(ms);
        map[bit] = source;
        if (ks >= 2)
            ms &= ms - 1;
    }
    return map;
}

HRESULT ConvertReadAudioStream::Init(std::shared_ptr<IKuReadAudioStream> wrapped, const KuAudioStreamDesc& target)
{
    if (!wrapped)
        return KU_E_POINTER;
    m_wrapped = std::move(wrapped);
    m_target = target;
    m_initialised = true;
    m_sourcePosition = m_windowStart = 0;
    for (Stage& stage : m_stages)
        stage.on = false;
    m_end = false;
    m_targetType = SampleTypeOfDesc(target);
    m_targetFrameBytes = size_t(SampleBytes(m_targetType)) * target.channelCount;

    static std::once_flag dispatch;
    std::call_once(dispatch, [] { InitVectorDispatch(); });

    KuAudioStreamDesc s;
    HRESULT r = m_wrapped->GetFormat(&s);
    if (r < 0)
        return r;
    const uint32_t sourceType = SampleTypeOfDesc(s);
    if (sourceType == 0 || m_targetType == 0 || s.channelCount == 0 || target.channelCount == 0 ||
        !(s.sampleRate > 0) || !(target.sampleRate > 0)) {
        m_initialised = false;
        return KU_E_AUDIO_FORMAT;
    }
    m_chunkLength = int64_t(s.sampleRate + 0.5);
    m_capacity = std::max(int64_t(target.sampleRate + 1.5), m_chunkLength);
    if (!m_output.Prepare(m_targetType, target.channelCount, m_capacity))
        return KU_E_OUTOFMEMORY;
    m_output.frames = 0;

    uint32_t currentType = sourceType, currentChannels = s.channelCount, currentMask = s.channelFlags;
    if (s.sampleRate != target.sampleRate) {
        if (currentType != kDouble) {
            m_stages[kToDouble].on = true;
            if (!m_stages[kToDouble].input.Prepare(currentType, currentChannels, m_chunkLength))
                return KU_E_OUTOFMEMORY;
            currentType = kDouble;
        }
        m_stages[kRate].on = true;
        if (!m_stages[kRate].input.Prepare(currentType, currentChannels, m_chunkLength))
            return KU_E_OUTOFMEMORY;
        r = m_rate.SetRatio(target.sampleRate / s.sampleRate);
        if (r < 0)
            return r;
    }
    if (currentType != m_targetType) {
        m_stages[kFormat].on = true;
        if (!m_stages[kFormat].input.Prepare(currentType, currentChannels, m_capacity))
            return KU_E_OUTOFMEMORY;
        currentType = m_targetType;
    }
    currentMask = NormaliseMask(currentMask, currentChannels);
    m_target.channelFlags = NormaliseMask(m_target.channelFlags, m_target.channelCount);
    if (currentChannels != m_target.channelCount || currentMask != m_target.channelFlags) {
        m_stages[kChannels].on = true;
        if (!m_stages[kChannels].input.Prepare(currentType, currentChannels, m_capacity))
            return KU_E_OUTOFMEMORY;
        m_channelMap = ComputeChannelMap(currentMask, currentChannels, m_target.channelFlags, m_target.channelCount);
    }
    return KU_S_OK;
}

AudioSampleBuffer& ConvertReadAudioStream::FirstBuffer()
{
    for (Stage& stage : m_stages)
        if (stage.on)
            return stage.input;
    return m_output;
}

AudioSampleBuffer& ConvertReadAudioStream::NextBuffer(int stage)
{
    for (int next = stage + 1; next < 4; ++next)
        if (m_stages[next].on)
            return m_stages[next].input;
    return m_output;
}

int64_t ConvertReadAudioStream::GetSampleCount()
{
    KuAudioStreamDesc s;
    if (!m_wrapped || m_wrapped->GetFormat(&s) < 0 || !(s.sampleRate > 0))
        return 0;
    return int64_t(m_target.sampleRate / s.sampleRate * double(m_wrapped->GetSampleCount()));
}

HRESULT ConvertReadAudioStream::GetFormat(KuAudioStreamDesc* format)
{
    if (!format)
        return KU_E_POINTER;
    *format = m_target;
    return KU_S_OK;
}

void ConvertReadAudioStream::Restart()
{
    m_rate.Reset(true);
    m_sourcePosition = 0;
    m_windowStart = 0;
    m_end = false;
    m_output.frames = 0;
}

HRESULT ConvertReadAudioStream::ReadSamples(int64_t start, void* destination, int64_t count, uint64_t* delivered)
{
    if (!m_initialised)
        return KU_E_FAIL;
    if (start == 0)
        Restart();
    if (delivered)
        *delivered = 0;
    const int64_t total = GetSampleCount();
    if (start >= total || start < m_windowStart)
        return KU_S_FALSE;
    if (!destination)
        return KU_E_POINTER;
    count = std::min(count, total - start);
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        if (start >= m_windowStart && start < m_windowStart + m_output.frames) {
            const int64_t n = std::min(count, m_windowStart + m_output.frames - start);
            std::memcpy(out, m_output.bytes.data() + size_t(start - m_windowStart) * m_targetFrameBytes,
                        size_t(n) * m_targetFrameBytes);
            out += size_t(n) * m_targetFrameBytes;
            start += n;
            count -= n;
            if (delivered)
                *delivered += uint64_t(n);
            continue;
        }
        if (m_end)
            return KU_S_FALSE;
        const HRESULT r = Refill();
        if (r < 0)
            return r;
        if (m_output.frames == 0)
            return KU_S_FALSE;
    }
    return KU_S_OK;
}

HRESULT ConvertReadAudioStream::Refill()
{
    m_windowStart += m_output.frames;
    m_output.frames = 0;
    AudioSampleBuffer& first = FirstBuffer();
    uint64_t read = 0;
    const HRESULT readResult = m_wrapped->ReadSamples(m_sourcePosition, first.bytes.data(), m_chunkLength, &read);
    m_sourcePosition += int64_t(read);
    first.frames = int64_t(read);
    if (readResult < 0)
        return readResult;

    if (m_stages[kToDouble].on) {
        const HRESULT r = Convert(m_stages[kToDouble].input, NextBuffer(kToDouble), 0.9f);
        if (r < 0)
            return r;
    }
    if (m_stages[kRate].on) {
        AudioSampleBuffer& in = m_stages[kRate].input;
        AudioSampleBuffer& next = NextBuffer(kRate);
        int64_t frames = in.frames;
        if (frames > 0) {
            m_rateScratch.assign(reinterpret_cast<const double*>(in.bytes.data()),
                                 reinterpret_cast<const double*>(in.bytes.data()) + size_t(frames) * in.channels);
        } else { // the source is exhausted: flush the converter with silence
            m_end = true;
            frames = in.CapacityFrames();
            m_rateScratch.assign(size_t(frames) * in.channels, 0.0);
        }
        HRESULT r = m_rate.Process(m_rateScratch, in.channels, frames);
        if (r < 0)
            return r;
        if (!next.Prepare(kDouble, in.channels, frames))
            return KU_E_OUTOFMEMORY;
        std::memcpy(next.bytes.data(), m_rateScratch.data(), size_t(frames) * in.channels * sizeof(double));
        next.frames = frames;
    }
    if (m_stages[kFormat].on) {
        const HRESULT r = Convert(m_stages[kFormat].input, NextBuffer(kFormat), 1.0f);
        if (r < 0)
            return r;
    }
    if (m_stages[kChannels].on) {
        AudioSampleBuffer& in = m_stages[kChannels].input;
        AudioSampleBuffer& next = NextBuffer(kChannels);
        if (!next.Prepare(next.type, uint32_t(m_channelMap.size()), in.frames))
            return KU_E_OUTOFMEMORY;
        const size_t sampleBytes = SampleBytes(in.type);
        const size_t inFrame = in.FrameBytes(), outFrame = next.FrameBytes();
        const int silence = next.type == kPcm8Unsigned ? 128 : 0;
        for (int64_t f = 0; f < in.frames; ++f) {
            const uint8_t* src = in.bytes.data() + size_t(f) * inFrame;
            uint8_t* dst = next.bytes.data() + size_t(f) * outFrame;
            for (size_t c = 0; c < m_channelMap.size(); ++c) {
                if (m_channelMap[c] < 0)
                    std::memset(dst + c * sampleBytes, silence, sampleBytes);
                else
                    std::memcpy(dst + c * sampleBytes, src + size_t(m_channelMap[c]) * sampleBytes, sampleBytes);
            }
        }
        next.frames = in.frames;
    }
    return KU_S_OK;
}

bool CanConvertAudioStream(const std::shared_ptr<IKuReadAudioStream>& stream, const SettingsList& settings)
{
    KuAudioStreamDesc source, target;
    return stream && stream->GetFormat(&source) >= 0 && ParamGetAudioFormat(settings, &target) >= 0;
}

HRESULT MakeConvertAudioStreams(const std::shared_ptr<IKuReadAudioStream>& stream,
                                const std::vector<SettingsList>& settings,
                                std::vector<std::shared_ptr<IKuReadAudioStream>>* out)
{
    if (!out)
        return KU_E_POINTER;
    HRESULT status = KU_S_OK;
    for (const SettingsList& list : settings) {
        auto converted = std::make_shared<ConvertReadAudioStream>();
        KuAudioStreamDesc target, source;
        status = ParamGetAudioFormat(list, &target);
        if (status < 0)
            continue;
        status = stream ? stream->GetFormat(&source) : KU_E_POINTER;
        if (status < 0)
            continue;
        target.formatId = source.formatId;
        status = converted->Init(stream, target);
        if (status >= 0)
            out->push_back(std::move(converted));
    }
    return status;
}
