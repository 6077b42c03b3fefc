// What every transport-stream reader of the class shares: the probe cache,
// a buffered reader cache, the demultiplexer table and the video decoders
// of its streams.
#pragma once

#include <atomic>
#include <memory>

#include "IpeEvent.h"
#include "model/BufferedFileReader.h"
#include "streams/DemuxerTable.h"
#include "streams/TsProbeCache.h"

class IPEVideoDecoderPool;

class TsReaderService
{
public:
    TsReaderService() = default;
    ~TsReaderService() { Shutdown(); }
    TsReaderService(const TsReaderService&) = delete;
    TsReaderService& operator=(const TsReaderService&) = delete;

    // The pool is only kept; both decoder modules must load.
    HRESULT Init(std::shared_ptr<IPEVideoDecoderPool> decoderPool);
    void Shutdown();

    HRESULT GetReaderCache(BufferedFileReaderCache** cache) const;
    HRESULT GetProbeCache(TsProbeCache** cache) const;
    HRESULT GetVideoInfo(const _KuString& path, Mpeg2SequenceHeader* video);
    HRESULT CreateDecoder(std::unique_ptr<IDecodeVideo>* decoder, const Mpeg2SequenceHeader& video,
                          const DecoderFormatSettings& settings);
    void DeleteDecoder(const Mpeg2SequenceHeader& video, std::unique_ptr<IDecodeVideo>& decoder);
    // A frame through one of the shared demultiplexers; waits (in steps of
    // 5 ms, or until a release) while none can be had.
    HRESULT ReadVideoFramePooled(const _KuString& path, uint64_t f, uint32_t v, std::shared_ptr<IImage>* image,
                                 DecodedFrameInfo* info);
    void ClosePath(const _KuString& path);
    DemuxerTable* Table() const { return m_table.get(); }

private:
    std::unique_ptr<DemuxerTable> m_table;
    std::unique_ptr<TsProbeCache> m_probes;
    std::unique_ptr<BufferedFileReaderCache> m_readers;
    std::unique_ptr<ipeEvent> m_event;
    std::atomic<uint8_t> m_stop{0};
    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
};
