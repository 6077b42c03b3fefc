// One video stream of an open transport-stream file: a demultiplexer and a
// decoder of its own; decoded pictures stay in the caller's image pool under
// their frame index, so a picture asked for twice is decoded once. Pictures
// may be decoded ahead on a worker of the stream.
#pragma once

#include <map>
#include <memory>

#include "core/KuAsyncMethod.h"
#include "core/KuCriticalSection.h"
#include "fileio/KuReadStream.h"
#include "streams/TsDescriptions.h"

class IBufferPool;
class IDecodeVideo;
class IImagePool;
class M2TSReadFile;
class TsDemuxer;
class TsReaderService;

class M2TSReadVideoStream : public IKuReadVideoStream, public IKuAsyncCallback
{
public:
    M2TSReadVideoStream(std::shared_ptr<M2TSReadFile> file, const _KuString& path, TsReaderService* service,
                        std::shared_ptr<IBufferPool> bufferPool, int32_t streamId, int64_t leadingPictures);
    ~M2TSReadVideoStream() override;
    M2TSReadVideoStream(const M2TSReadVideoStream&) = delete;
    M2TSReadVideoStream& operator=(const M2TSReadVideoStream&) = delete;

    HRESULT Setup(std::shared_ptr<IImagePool> imagePool, const StreamDecodeOptions& request,
                  std::shared_ptr<TsGopIndex> gopIndex);

    std::shared_ptr<IKuReadFile> GetFile() override;
    int32_t GetMediaType() override { return kMediaVideo; }
    int32_t GetStreamId() override { return m_streamId; }
    int64_t GetDuration() override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap* info) override;
    int64_t GetFrameCount() override;
    HRESULT GetFormat(VideoStreamFormat* format) override;
    HRESULT GetCodecData(KuCodecData*) override { return KU_S_OK; }
    HRESULT PrefetchFrame(int64_t frame) override;
    HRESULT CancelPrefetch(int64_t frame) override;
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>*) override
    {
        return GetFrame(frame, image);
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t, uint8_t, std::shared_ptr<IBuffer>*, KuFrameDataInfo*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions* options) override;

    int32_t Execute(KuAsyncRequest& request) override;

    // How many pictures this stream has decoded (tests watch the pool work).
    uint64_t DecodeCount() const { return m_decodes; }

private:
    HRESULT DecodeInto(int64_t frame, std::shared_ptr<IImage>* image);
    HRESULT PrefetchBody(int64_t frame);

    std::weak_ptr<M2TSReadFile> m_file;
    TsReaderService* m_service;
    std::unique_ptr<TsDemuxer> m_demuxer;
    std::unique_ptr<IDecodeVideo> m_decoder;
    _KuString m_path;
    int32_t m_streamId;
    int64_t m_leadingPictures;
    std::shared_ptr<IBufferPool> m_bufferPool;
    std::map<int64_t, std::shared_ptr<KuAsyncRequest>> m_prefetchTable;
    std::unique_ptr<KuAsyncMethod> m_worker;
    KuCriticalSection m_decodeLock{"M2TSReadVideoStream:decode"};
    KuCriticalSection m_waitLock{"M2TSReadVideoStream:wait"};
    KuCriticalSection m_requestLock{"M2TSReadVideoStream:request"};
    Mpeg2SequenceHeader m_video = MakeTsVideoDescription();
    std::shared_ptr<IImagePool> m_imagePool;
    StreamDecodeOptions m_decodeOptions;
    std::atomic<uint64_t> m_decodes{0};
};
