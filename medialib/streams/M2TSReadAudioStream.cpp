#include "M2TSReadAudioStream.h"

#include <algorithm>
#include <new>

#include "core/StreamKindNames.h"
#include "serial/KuPropertyMap.h"
#include "streams/M2TSReadFile.h"
#include "streams/TsDemuxer.h"
#include "streams/TsProbeCache.h"

M2TSReadAudioStream::M2TSReadAudioStream(std::shared_ptr<M2TSReadFile> file, const _KuString& path,
                                         BufferedFileReaderCache* readers, TsProbeCache* probes)
    : m_file(file), m_readers(readers), m_probes(probes), m_path(path)
{
}

M2TSReadAudioStream::~M2TSReadAudioStream() = default;

HRESULT M2TSReadAudioStream::Setup(std::shared_ptr<TsAudioIndex> audioIndex)
{
    // Without a borrowed cache: the demultiplexer keeps a reader of its own.
    m_demuxer.reset(new (std::nothrow) TsDemuxer());
    if (!m_demuxer)
        return KU_E_OUTOFMEMORY;
    HRESULT hr = m_demuxer->CreateHandlers();
    if (hr < 0)
        return hr;
    if (!m_probes)
        return KU_E_UNEXPECTED;
    uint32_t packetSize = 0, packetCount = 0;
    uint8_t prefix = 0;
    Mpeg2SequenceHeader video;
    TsAudioInfo audio;
    if ((hr = m_probes->ProbeTransportStream(m_path, &packetSize, &packetCount, &prefix, &video, &audio)) < 0 ||
        (hr = m_demuxer->Open(m_path, packetSize, packetCount, prefix, video, audio)) < 0 ||
        (hr = m_demuxer->ConnectAudioDecodeHandlers()) < 0)
        return hr;
    m_audioIndex = std::move(audioIndex);
    m_opened = true;
    return KU_S_OK;
}

HRESULT M2TSReadAudioStream::GetAudioInfo(TsAudioInfo* info) const
{
    if (!m_demuxer || !m_opened)
        return KU_E_UNEXPECTED;
    *info = m_demuxer->AudioDescription();
    return KU_S_OK;
}

std::shared_ptr<IKuReadFile> M2TSReadAudioStream::GetFile()
{
    return m_file.lock();
}

int64_t M2TSReadAudioStream::GetDuration()
{
    TsAudioInfo info;
    if (GetAudioInfo(&info) < 0 || info.sampleRate == 0)
        return 0;
    return int64_t(double(info.totalSamples) / info.sampleRate * 10000000.0 + 0.5);
}

int64_t M2TSReadAudioStream::GetSampleCount()
{
    TsAudioInfo info;
    return GetAudioInfo(&info) < 0 ? 0 : info.totalSamples;
}

HRESULT M2TSReadAudioStream::FillFormat(KuAudioStreamDesc* format, bool native) const
{
    TsAudioInfo info;
    const HRESULT hr = GetAudioInfo(&info);
    if (hr < 0)
        return hr;
    if (!format)
        return KU_E_POINTER;
    format->formatId = native ? TsAudioFormatCode(info.codecKind) : kAudioFormatLinearPcm;
    format->formatFlags = native ? 0 : 1;
    format->sampleRate = double(info.sampleRate);
    format->channelCount = info.channelCount;
    format->bitsPerSample = 32;
    format->bytesPerFrame = format->bytesPerPacket = info.channelCount * 4;
    format->framesPerPacket = 1;
    format->channelFlags = 0;
    return hr;
}

HRESULT M2TSReadAudioStream::GetFormat(KuAudioStreamDesc* format)
{
    return FillFormat(format, false);
}

HRESULT M2TSReadAudioStream::GetNativeFormat(KuAudioStreamDesc* format)
{
    return FillFormat(format, true);
}

HRESULT M2TSReadAudioStream::ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered)
{
    if (!destination)
        return KU_E_POINTER;
    auto* out = static_cast<float*>(destination);
    TsAudioInfo info;
    HRESULT r = GetAudioInfo(&info);
    uint64_t total = 0;
    while (frames > 0 && r == 0)
    {
        if ((r = GetAudioInfo(&info)) < 0)
            break;
        const uint32_t channels = info.channelCount;
        if (info.sampleRate == 0 || channels == 0 || start < 0)
        {
            r = KU_E_UNEXPECTED;
            break;
        }
        const uint64_t t = uint64_t(info.startTime) + uint64_t(double(start) * 9000000.0 / info.sampleRate + 0.5);
        // One call takes at most what a 32-bit count of values holds.
        const uint64_t want = std::min<uint64_t>(uint64_t(frames), 0xFFFFFFFFu / channels);
        uint32_t values = 0;
        r = m_demuxer->ReadAudio(t, out, uint32_t(want * channels), &values);
        if (r >= 0)
        {
            const uint64_t got = values / channels;
            total += got;
            if (r == 1 || got == 0)
                break;
            out += got * channels;
            start += int64_t(got);
            frames -= int64_t(got);
        }
        else
        {
            if (total > 0)
                r = KU_S_FALSE;
            break;
        }
    }
    if (delivered)
        *delivered = r < 0 ? 0 : total;
    return r;
}

HRESULT M2TSReadAudioStream::GetStreamInfo(KuPropertyMap* info)
{
    TsAudioInfo audio;
    const HRESULT hr = GetAudioInfo(&audio);
    if (hr < 0)
        return hr;
    if (!info)
        return KU_E_POINTER;
    info->SetUInt(StreamInfoKey::AudioBitRate, audio.bitRate);
    info->SetString(StreamInfoKey::AudioStreamType, StreamKindName(int(audio.codecKind)));
    info->SetUInt(StreamInfoKey::AudioBitDepth, audio.bitsPerSample);
    return KU_S_OK;
}
