#include "DemuxerTable.h"

#include <new>

#include "decoders/AvcDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "decoders/MvcDecoder.h"
#include "fileio/KuResultCodes.h"
#include "streams/TsProbeCache.h"

HRESULT CreateTsVideoDecoder(const Mpeg2SequenceHeader& video, const DecoderFormatSettings& settings,
                             std::unique_ptr<IDecodeVideo>* decoder)
{
    IDecodeVideo* made = nullptr;
    if (video.codecKind == kTsKindMpeg2Video)
        made = new (std::nothrow) MPEG2Decoder();
    else if (video.codecKind == kTsKindAvc && video.dependentViewCount > 0)
        made = new (std::nothrow) MVCDecoder();
    else if (video.codecKind == kTsKindAvc)
        made = new (std::nothrow) AVCDecoder();
    else
        return KU_E_FAIL;
    if (!made)
        return KU_E_OUTOFMEMORY;
    decoder->reset(made);
    DecoderFormatSettings copy = settings;
    HRESULT hr = made->Configure(&copy);
    if (hr >= 0)
        hr = made->SetPixelType(video.outputPixelType);
    if (hr < 0)
        decoder->reset();
    return hr < 0 ? hr : KU_S_OK;
}

HRESULT DemuxerTable::Entry::Open(const _KuString& wanted, TsProbeCache& probes)
{
    uint32_t size = 0, count = 0;
    uint8_t prefix = 0;
    Mpeg2SequenceHeader video;
    TsAudioInfo audio;
    HRESULT hr = probes.ProbeTransportStream(wanted, &size, &count, &prefix, &video, &audio);
    if (hr < 0)
        return hr;
    if (demuxer)
    {
        demuxer->CloseFile();
        demuxer->ResetTables();
        if ((hr = demuxer->Open(wanted, size, count, prefix, video, audio)) < 0 ||
            (hr = demuxer->ConnectHandlers()) < 0 || (hr = demuxer->Restart()) < 0)
            return hr;
    }
    else
    {
        auto made = std::make_unique<TsDemuxer>();
        if ((hr = made->CreateHandlers()) < 0 || (hr = made->Open(wanted, size, count, prefix, video, audio)) < 0 ||
            (hr = made->ConnectHandlers()) < 0)
            return hr;
        DecoderFormatSettings settings;
        settings.nativeOutput = 0;
        settings.pixelType = 8192;
        std::unique_ptr<IDecodeVideo> made2;
        if ((hr = CreateTsVideoDecoder(video, settings, &made2)) < 0 || (hr = made->SetDecoder(made2.get())) < 0)
            return hr;
        demuxer = std::move(made);
        decoder = std::move(made2);
    }
    path = wanted;
    return KU_S_OK;
}

uint64_t DemuxerTable::Entry::Distance(uint64_t f, uint32_t v) const
{
    const uint64_t views = demuxer ? demuxer->GetViewCount() : 1;
    return views * (f - frame) + (uint64_t(v) - view);
}

HRESULT DemuxerTable::Entry::GetDemuxer(TsDemuxer** out) const
{
    if (!demuxer)
        return KU_E_UNEXPECTED;
    *out = demuxer.get();
    return KU_S_OK;
}

void DemuxerTable::Entry::Close()
{
    demuxer.reset();
    decoder.reset();
    path.clear();
    frame = 0;
    view = 0;
}

HRESULT DemuxerTable::Acquire(const _KuString& path, TsProbeCache& probes, uint64_t f, uint32_t v,
                              TsDemuxer** demuxer)
{
    *demuxer = nullptr;
    KuCriticalSectionLock lock(m_lock);
    Entry* idle = nullptr;
    Entry* near = nullptr;
    uint64_t nearest = 0;
    for (Entry& e : m_entries)
    {
        if (e.IsIdle() && (!idle || e.GetUseCounter() <= idle->GetUseCounter()))
            idle = &e;
        if (e.ComparePath(path))
        {
            const uint64_t distance = e.Distance(f, v);
            if (distance <= kReuseDistance && (!near || distance <= nearest))
                near = &e, nearest = distance;
        }
    }
    ++m_useCounter;
    Entry* taken = near;
    if (near && !near->IsIdle())
        return KU_S_OK; // the one nearest is in use: wait for it
    if (!taken)
    {
        if (!idle)
            return KU_S_OK;
        if (!idle->ComparePath(path))
            idle->Close();
        const HRESULT hr = idle->Open(path, probes);
        if (hr < 0)
        {
            idle->Close();
            return hr;
        }
        taken = idle;
    }
    taken->SetUseCounter(m_useCounter);
    taken->SetBusy();
    return taken->GetDemuxer(demuxer);
}

HRESULT DemuxerTable::Release(TsDemuxer* demuxer)
{
    KuCriticalSectionLock lock(m_lock);
    for (Entry& e : m_entries)
    {
        if (e.IsNotDemuxer(demuxer))
            continue;
        _KuString path;
        demuxer->GetPath(&path);
        e.SetIdle();
        if (path.empty())
            return KU_E_FAIL;
        e.SetPath(path);
        e.frame = demuxer->NextFrame();
        e.view = demuxer->NextView();
        return KU_S_OK;
    }
    return KU_E_FAIL;
}

void DemuxerTable::ClosePath(const _KuString& path)
{
    KuCriticalSectionLock lock(m_lock);
    for (Entry& e : m_entries)
        if (e.IsIdle() && e.ComparePath(path))
            e.Close();
}
