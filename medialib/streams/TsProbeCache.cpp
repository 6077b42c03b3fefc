#include "TsProbeCache.h"

#include <new>

#include "fileio/KuResultCodes.h"
#include "fs/KuFileOperations.h"

TsProbeResult::TsProbeResult(const _KuString& path, uint32_t packetSize, uint32_t packetCount, uint8_t prefix,
                             const Mpeg2SequenceHeader& video, const TsAudioInfo& audio)
    : path(path), packetSize(packetSize), packetCount(packetCount), prefix(prefix), video(video), audio(audio),
      lastWriteTime(KuLastWriteTimeOrZero(path))
{
}

bool TsProbeCache::CopyCached(const _KuString& path, const int64_t* lastWriteTime, uint32_t* packetSize,
                              uint32_t* packetCount, uint8_t* prefix, Mpeg2SequenceHeader* video, TsAudioInfo* audio)
{
    KuCriticalSectionLock lock(m_lock);
    const auto found = m_results.find(path);
    if (found == m_results.end())
        return false;
    const TsProbeResult& r = *found->second;
    // A changed file is analysed afresh.
    if (lastWriteTime && r.lastWriteTime != *lastWriteTime)
    {
        m_results.erase(found);
        return false;
    }
    if (packetSize)
        *packetSize = r.packetSize;
    if (packetCount)
        *packetCount = r.packetCount;
    if (prefix)
        *prefix = r.prefix;
    if (video)
        *video = r.video;
    if (audio)
        *audio = r.audio;
    return true;
}

HRESULT TsProbeCache::ProbeTransportStream(const _KuString& path, uint32_t* packetSize, uint32_t* packetCount,
                                           uint8_t* prefix, Mpeg2SequenceHeader* video, TsAudioInfo* audio)
{
    const int64_t lastWriteTime = KuLastWriteTimeOrZero(path);
    if (CopyCached(path, &lastWriteTime, packetSize, packetCount, prefix, video, audio))
        return KU_S_OK;
    // Analysed without the lock: two threads may probe one file at once.
    return ProbeNow(path, packetSize, packetCount, prefix, video, audio);
}

HRESULT TsProbeCache::ProbeNow(const _KuString& path, uint32_t* packetSize, uint32_t* packetCount, uint8_t* prefix,
                               Mpeg2SequenceHeader* video, TsAudioInfo* audio)
{
    auto demuxer = std::make_unique<TsDemuxer>();
    HRESULT hr = demuxer->CreateHandlers();
    if (hr >= 0)
        hr = demuxer->OpenDetect(path);
    if (hr >= 0)
        hr = demuxer->Analyse();
    if (hr < 0)
        return hr;
    uint32_t size = 0, count = 0;
    uint8_t prefixed = 0;
    demuxer->GetPacketLayout(&size, &count, &prefixed);
    if (packetSize)
        *packetSize = size;
    if (packetCount)
        *packetCount = count;
    if (prefix)
        *prefix = prefixed;
    if (video)
        *video = demuxer->VideoDescription();
    if (audio)
        *audio = demuxer->AudioDescription();
    std::unique_ptr<TsProbeResult> result(new (std::nothrow) TsProbeResult(
        path, size, count, prefixed, demuxer->VideoDescription(), demuxer->AudioDescription()));
    if (!result)
        return KU_E_OUTOFMEMORY;
    result->metadata = demuxer->Metadata();
    KuCriticalSectionLock lock(m_lock);
    m_results.emplace(path, std::move(result)); // an earlier insertion stays
    return KU_S_OK;
}

HRESULT TsProbeCache::GetVideoInfo(const _KuString& path, Mpeg2SequenceHeader* video)
{
    if (CopyCached(path, nullptr, nullptr, nullptr, nullptr, video, nullptr))
        return KU_S_OK;
    return ProbeNow(path, nullptr, nullptr, nullptr, video, nullptr);
}

HRESULT TsProbeCache::GetAudioInfo(const _KuString& path, TsAudioInfo* audio)
{
    if (CopyCached(path, nullptr, nullptr, nullptr, nullptr, nullptr, audio))
        return KU_S_OK;
    return ProbeNow(path, nullptr, nullptr, nullptr, nullptr, audio);
}

std::shared_ptr<IParameterList> TsProbeCache::GetMetadata(const _KuString& path)
{
    KuCriticalSectionLock lock(m_lock);
    const auto found = m_results.find(path);
    return found == m_results.end() ? nullptr : found->second->metadata;
}
