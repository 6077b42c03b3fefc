#include "TsReaderService.h"

#include <new>

#include "decoders/AvcDecoder.h"
#include "decoders/Mpeg2Decoder.h"
#include "fileio/KuResultCodes.h"

HRESULT TsReaderService::Init(std::shared_ptr<IPEVideoDecoderPool> decoderPool)
{
    if (!decoderPool)
        return KU_E_OUTOFMEMORY;
    m_decoderPool = std::move(decoderPool);
    m_table.reset(new (std::nothrow) DemuxerTable());
    m_readers.reset(new (std::nothrow) BufferedFileReaderCache());
    m_probes.reset(new (std::nothrow) TsProbeCache());
    m_event.reset(new (std::nothrow) ipeEvent());
    if (!m_table || !m_readers || !m_probes || !m_event)
        return KU_E_OUTOFMEMORY;
    m_stop = 0;
    HRESULT hr = LoadAvcDecoderLibrary();
    if (hr >= 0)
        hr = LoadMpeg2DecoderLibrary();
    return hr < 0 ? KU_E_MODULE_LOAD : KU_S_OK;
}

void TsReaderService::Shutdown()
{
    m_stop = 1;
    if (m_event)
        m_event->Set();
    m_table.reset();
    m_probes.reset();
    m_readers.reset();
    m_decoderPool.reset();
    m_event.reset();
}

HRESULT TsReaderService::GetReaderCache(BufferedFileReaderCache** cache) const
{
    *cache = m_readers.get();
    return *cache ? KU_S_OK : KU_E_UNEXPECTED;
}

HRESULT TsReaderService::GetProbeCache(TsProbeCache** cache) const
{
    *cache = m_probes.get();
    return *cache ? KU_S_OK : KU_E_UNEXPECTED;
}

HRESULT TsReaderService::GetVideoInfo(const _KuString& path, Mpeg2SequenceHeader* video)
{
    return m_probes ? m_probes->GetVideoInfo(path, video) : KU_E_UNEXPECTED;
}

HRESULT TsReaderService::CreateDecoder(std::unique_ptr<IDecodeVideo>* decoder, const Mpeg2SequenceHeader& video,
                                       const DecoderFormatSettings& settings)
{
    return CreateTsVideoDecoder(video, settings, decoder);
}

void TsReaderService::DeleteDecoder(const Mpeg2SequenceHeader& video, std::unique_ptr<IDecodeVideo>& decoder)
{
    if (video.codecKind == kTsKindMpeg2Video || video.codecKind == kTsKindAvc)
        decoder.reset();
}

HRESULT TsReaderService::ReadVideoFramePooled(const _KuString& path, uint64_t f, uint32_t v,
                                              std::shared_ptr<IImage>* image, DecodedFrameInfo* info)
{
    if (!m_table || !m_probes || !m_event)
        return KU_E_UNEXPECTED;
    TsDemuxer* demuxer = nullptr;
    for (;;)
    {
        const HRESULT hr = m_table->Acquire(path, *m_probes, f, v, &demuxer);
        if (hr < 0)
            return hr;
        if (demuxer)
            break;
        if (m_stop)
            return KU_E_CANCELLED;
        m_event->Wait(5); // a release wakes one waiter; else try again
    }
    const HRESULT read = demuxer->ReadVideoFrame(f, v, image, info);
    const HRESULT released = m_table->Release(demuxer);
    m_event->Set();
    return released < 0 && read == 0 ? released : read;
}

void TsReaderService::ClosePath(const _KuString& path)
{
    if (m_table)
        m_table->ClosePath(path);
}
