// The reader of MPEG program streams over the outside import module: the
// class accepts a file by its first bytes, a file reports one video and at
// most one audio stream, and each stream opens the file in the module on
// its own.
#pragma once

#include <memory>

#include "core/KuSharedMutex.h"
#include "fileio/KuFileClasses.h"
#include "pipeline/mpegps/MpegPsDemux.h"

class MPEGPSReadFileClass : public IKuReadFileClass, public std::enable_shared_from_this<MPEGPSReadFileClass>
{
public:
    static const GUID& ClassId();
    // Keeps the module loaded while the class lives.
    int32_t Init(std::shared_ptr<void> host);
    // A pack header, three transport packets, a DVD information file or a
    // sequence header at the start.
    static bool IsMpegContent(const uint8_t* bytes, uint32_t count);

    HRESULT GetClassID(GUID* id) override;
    HRESULT GetRenderClassID(GUID* id) override;
    int32_t GetMediaKinds() override { return 3; }
    int32_t GetClassAttribute() override { return 2; }
    HRESULT GetFileTypeInfo(FileTypeInfo& info) override;
    bool CanRead(const uint8_t* head, uint32_t headLength, const _KuString& name) override;
    bool ReservedSlot7(std::shared_ptr<void> unused) override;
    HRESULT OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path) override;
    HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                             std::shared_ptr<IBufferPool> pool) override;

private:
    std::shared_ptr<void> m_host;
    std::unique_ptr<MCMFImportHandler> m_handler;
};

class MPEGPSReadFile : public IKuReadFile, public std::enable_shared_from_this<MPEGPSReadFile>
{
public:
    MPEGPSReadFile(std::shared_ptr<MPEGPSReadFileClass> readerClass, std::shared_ptr<IBufferPool> pool,
                   const _KuString& path);
    virtual ~MPEGPSReadFile() = default;

    HRESULT Close() override;
    bool IsOpen() override { return m_open; }
    HRESULT Open() override;
    HRESULT GetPath(_KuString& path) override;
    int64_t GetDuration() override { return m_duration; }
    uint32_t GetFileType() override { return 0x6D327073; } // 'm2ps'
    HRESULT GetAudioFormat(KuAudioRenderFormat& format) override;
    int32_t GetAudioStreamCount() override { return int32_t(m_audioStreamCount); }
    HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index) override;
    int32_t GetVideoStreamCount() override { return int32_t(m_videoStreamCount); }
    HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                           const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool) override;
    HRESULT GetVideoOutputInfo(KuVideoOutputInfo& info) override;
    HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>&, int32_t) override { return KU_S_OK; }
    HRESULT GetMetadata(KuPropertyMap&) override { return KU_S_OK; }
    HRESULT MoveTo(const _KuString&) override;
    std::shared_ptr<IKuReadFileClass> GetReadFileClass() override { return m_class; }

private:
    KuSharedMutex m_lock{"MPEGPSReadFile"};
    std::shared_ptr<MPEGPSReadFileClass> m_class;
    _KuString m_path;
    std::shared_ptr<IBufferPool> m_bufferPool;
    bool m_open = false;
    Mpeg2SequenceHeader m_video;
    MpegAudioInfo m_audio;
    int64_t m_duration = 0;
    uint32_t m_videoStreamCount = 0;
    uint32_t m_audioStreamCount = 0;
    std::unique_ptr<MpegPsDemuxContext> m_context;
};

// The four-character code of an audio kind of the reader; 0 for others.
uint32_t MpegPsAudioFormatCode(int32_t kind);
