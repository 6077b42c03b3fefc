// An MXF file open for reading through the decoding pipeline: its media
// file, whether its video decodes in streaming fashion, the pixel types it
// can deliver, its duration, its audio stream, and a pre-read pool
// (started for files on the maker's disc media). Hands out video streams,
// each with its own frame provider, and the file's metadata.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/KuFileClasses.h"
#include "pipeline/StreamEntries.h"
#include "pipeline/ipe/PreReadBufferPool.h"

class IPEReadFileClass;
class IPEStreamingReadVideoStream;
class KuCMediaFile;

// Whether a codec is decoded from a continuous bit stream (the table of the
// reader; codes not in it are not).
bool IsStreamingCodec(uint64_t codec);

class IPEReadFile : public IKuReadFile, public std::enable_shared_from_this<IPEReadFile>
{
public:
    IPEReadFile(std::shared_ptr<IPEReadFileClass> readClass, std::shared_ptr<IBufferPool> bufferPool,
                std::shared_ptr<IPEVideoDecoderPool> decoderPool, _KuString path);
    virtual ~IPEReadFile();
    IPEReadFile(const IPEReadFile&) = delete;
    IPEReadFile& operator=(const IPEReadFile&) = delete;

    HRESULT Close() override;
    bool IsOpen() override { return m_open; }
    HRESULT Open() override;
    HRESULT GetPath(_KuString& path) override;
    int64_t GetDuration() override { return m_duration; }
    uint32_t GetFileType() override { return 0; }
    HRESULT GetAudioFormat(KuAudioRenderFormat& format) override;
    int32_t GetAudioStreamCount() override { return static_cast<int32_t>(m_audioStreamCount); }
    HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index) override;
    int32_t GetVideoStreamCount() override { return static_cast<int32_t>(m_videoStreamCount); }
    HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                           const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool) override;
    HRESULT GetVideoOutputInfo(KuVideoOutputInfo& info) override;
    HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>& target, int32_t flags) override;
    HRESULT GetMetadata(KuPropertyMap& metadata) override;
    // Refresh: takes and leaves the lock.
    HRESULT MoveTo(const _KuString& newPath) override;
    std::shared_ptr<IKuReadFileClass> GetReadFileClass() override;

    // Opens a stream as GetVideoStream does, on decode options of its own.
    HRESULT GetVideoStreamWithParams(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                                     FrameDecodeParams& options, std::shared_ptr<IImagePool> pool);
    bool IsStreaming() const { return m_streaming; }
    bool IsOnDiscMedia() const { return m_discMedia; }
    CMediaFile* MediaFile() const { return m_file; }
    const std::shared_ptr<IPEPreReadBufferPool>& PreReadPool() const { return m_preRead; }
    // Entry of a key of the pixel type table (0 when missing).
    int32_t PixelTypeEntry(int32_t key) const;

private:
    HRESULT OpenSequence();
    HRESULT MakeVideoStream(uint32_t index, std::shared_ptr<IPEStreamingReadVideoStream>& out);
    void RecordPixelType(const FrameDecodeParams& params);
    int32_t ResolvePixelType(const FrameDecodeParams& params) const;
    FrameDecodeParams StandardOptions(bool streaming) const;

    KuCriticalSection m_lock{"IPEReadFile"};
    std::shared_ptr<IPEReadFileClass> m_class;
    _KuString m_path;
    CMediaFile* m_file = nullptr;
    std::shared_ptr<KuCMediaFile> m_holder;
    std::shared_ptr<IPEPreReadBufferPool> m_preRead;
    std::shared_ptr<IBufferPool> m_bufferPool;
    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
    std::vector<std::shared_ptr<IKuReadAudioStream>> m_audioStreams;
    bool m_open = false;
    std::map<int32_t, int32_t> m_pixelTypes;
    int64_t m_duration = 0;
    uint32_t m_videoStreamCount = 0;
    uint32_t m_audioStreamCount = 0;
    ReaderTimeOrigin m_origin = 0;
    bool m_streaming = false;
    bool m_discMedia = false;
};
