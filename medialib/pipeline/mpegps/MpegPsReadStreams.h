// The video and audio streams of a program stream: each opens the file in
// the import module on its own, so they keep working after the file closes.
#pragma once

#include <memory>

#include "fileio/KuReadStream.h"
#include "fileio/PooledFrameReads.h"
#include "pipeline/mpegps/MpegPsDemux.h"

class IImagePool;
class MPEGPSReadFile;

class MPEGPSReadVideoStream : public IKuReadVideoStream
{
public:
    MPEGPSReadVideoStream(std::shared_ptr<MPEGPSReadFile> file, const _KuString& path);
    virtual ~MPEGPSReadVideoStream();

    int32_t Init(const StreamDecodeOptions& options, std::shared_ptr<IImagePool> pool);

    std::shared_ptr<IKuReadFile> GetFile() override;
    int32_t GetMediaType() override { return kMediaVideo; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap* info) override;
    int64_t GetFrameCount() override { return int64_t(m_video.frameCount); }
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

    uint64_t DecodeCount() const { return m_reads.DecodeCount(); }
    const MpegPsDemuxContext& Context() const { return m_context; }

private:
    HRESULT Decode(int64_t frame, std::shared_ptr<IImage>* image);

    std::weak_ptr<MPEGPSReadFile> m_file;
    _KuString m_path;
    Mpeg2SequenceHeader m_video;
    StreamDecodeOptions m_options;
    MpegPsDemuxContext m_context;
    PooledFrameReads m_reads{[this](int64_t frame, std::shared_ptr<IImage>* image) { return Decode(frame, image); }};
};

class MPEGPSReadAudioStream : public IKuReadAudioStream
{
public:
    MPEGPSReadAudioStream(std::shared_ptr<MPEGPSReadFile> file, const _KuString& path);
    virtual ~MPEGPSReadAudioStream() = default;

    int32_t Init();

    std::shared_ptr<IKuReadFile> GetFile() override;
    int32_t GetMediaType() override { return kMediaAudio; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override { return m_context.GetAudioDuration(); }
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap* info) override;
    int32_t GetReserved() override { return 0; }
    int64_t GetSampleCount() override;
    // Decoded 16-bit PCM.
    HRESULT GetFormat(KuAudioStreamDesc* format) override;
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override;
    // Interleaved 16-bit samples.
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override;
    HRESULT ReadNativeSamples(int64_t, std::shared_ptr<IBuffer>*, int64_t, uint64_t*) override
    {
        return KU_E_NOTIMPL;
    }

private:
    HRESULT FillFormat(KuAudioStreamDesc* format, bool native);

    std::weak_ptr<MPEGPSReadFile> m_file;
    _KuString m_path;
    bool m_initialised = false;
    MpegPsDemuxContext m_context;
};

// The audio description of a reader's audio: 16-bit samples, the format
// code of the kind (linear PCM when decoded).
void FillMpegPsAudioDesc(KuAudioStreamDesc& desc, const MpegAudioInfo& audio, uint32_t formatId);
