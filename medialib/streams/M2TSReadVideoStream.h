// One video stream of an open transport-stream file: a demultiplexer and a
// decoder of its own; decoded pictures stay in the caller's image pool under
// their frame index, so a picture asked for twice is decoded once. Pictures
// may be decoded ahead on a worker of the stream.
#pragma once

#include <memory>

#include "fileio/KuReadStream.h"
#include "fileio/PooledFrameReads.h"
#include "streams/TsDescriptions.h"

class IBufferPool;
class IDecodeVideo;
class IImagePool;
class M2TSReadFile;
class TsDemuxer;
class TsReaderService;

class M2TSReadVideoStream : public IKuReadVideoStream
{
public:
    M2TSReadVideoStream(std::shared_ptr<M2TSReadFile> file, const _KuString& path, TsReaderService* service,
                        std::shared_ptr<IBufferPool> bufferPool, int32_t streamId, int64_t leadingPictures);
    virtual ~M2TSReadVideoStream();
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
    HRESULT PrefetchFrame(int64_t frame) override { return m_reads.PrefetchFrame(frame); }
    HRESULT CancelPrefetch(int64_t frame) override { return m_reads.CancelPrefetch(frame); }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override { return m_reads.GetFrame(frame, image); }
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

    // How many pictures this stream has decoded (tests watch the pool work).
    uint64_t DecodeCount() const { return m_reads.DecodeCount(); }

private:
    HRESULT DecodeInto(int64_t frame, std::shared_ptr<IImage>* image);

    std::weak_ptr<M2TSReadFile> m_file;
    TsReaderService* m_service;
    std::unique_ptr<TsDemuxer> m_demuxer;
    std::unique_ptr<IDecodeVideo> m_decoder;
    _KuString m_path;
    int32_t m_streamId;
    int64_t m_leadingPictures;
    std::shared_ptr<IBufferPool> m_bufferPool;
    Mpeg2SequenceHeader m_video = MakeTsVideoDescription();
    std::shared_ptr<IImagePool> m_imagePool;
    StreamDecodeOptions m_decodeOptions;
    PooledFrameReads m_reads{[this](int64_t frame, std::shared_ptr<IImage>* image) {
        return DecodeInto(frame, image);
    }};
};
