// One open transport-stream file: probed once through the reader service
// at Open; hands out video and audio streams, each with a demultiplexer of
// its own. The file decodes nothing itself.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core/KuSharedMutex.h"
#include "fileio/KuFileClasses.h"
#include "streams/TsDescriptions.h"

class M2TSReadFileClass;
class TsReaderService;

// Audio units by time, shared by the file and its audio streams. Nothing
// fills it yet, so it never becomes complete and audio seeks search.
struct TsAudioIndex
{
    std::vector<TsAudioIndexEntry> entries;
    std::atomic<bool> complete{false};
};

// A frame count at a rate as 100-ns units, rounded as the reader reports
// durations and start times.
int64_t TsFramesToTime(double frames, double rate);

class M2TSReadFile : public IKuReadFile
{
public:
    static std::shared_ptr<M2TSReadFile> Create(std::shared_ptr<M2TSReadFileClass> readerClass,
                                                TsReaderService* service, std::shared_ptr<IBufferPool> pool,
                                                const _KuString& path);
    virtual ~M2TSReadFile();
    M2TSReadFile(const M2TSReadFile&) = delete;
    M2TSReadFile& operator=(const M2TSReadFile&) = delete;

    HRESULT Close() override;
    bool IsOpen() override { return m_isOpen; }
    HRESULT Open() override;
    HRESULT GetPath(_KuString& path) override;
    int64_t GetDuration() override { return m_duration; }
    uint32_t GetFileType() override { return 0x6D327473; } // 'm2ts'
    HRESULT GetAudioFormat(KuAudioRenderFormat& format) override;
    int32_t GetAudioStreamCount() override { return int32_t(m_audioStreamCount); }
    HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index) override;
    int32_t GetVideoStreamCount() override { return int32_t(m_videoStreamCount); }
    HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                           const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool) override;
    HRESULT GetVideoOutputInfo(KuVideoOutputInfo& info) override;
    HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>& target, int32_t flags) override;
    HRESULT GetMetadata(KuPropertyMap&) override { return KU_S_OK; }
    HRESULT MoveTo(const _KuString& newPath) override;
    std::shared_ptr<IKuReadFileClass> GetReadFileClass() override;

    const Mpeg2SequenceHeader& VideoDescription() const { return m_video; }
    const TsAudioInfo& AudioDescription() const { return m_audio; }

private:
    M2TSReadFile(std::shared_ptr<M2TSReadFileClass> readerClass, TsReaderService* service,
                 std::shared_ptr<IBufferPool> pool, const _KuString& path);
    HRESULT OpenStep();
    void CloseStep();

    std::weak_ptr<M2TSReadFile> m_self;
    KuSharedMutex m_lock{"M2TSReadFile"};
    std::shared_ptr<M2TSReadFileClass> m_readerClass;
    _KuString m_path;
    TsReaderService* m_service;
    std::shared_ptr<IBufferPool> m_bufferPool;
    bool m_isOpen = false;
    Mpeg2SequenceHeader m_video;
    TsAudioInfo m_audio;
    int64_t m_duration = 0;
    uint32_t m_videoStreamCount = 0;
    uint32_t m_audioStreamCount = 0;
    int32_t m_nativePixelType = 0;
    uint32_t m_packetSize = 0;
    uint32_t m_packetCount = 0;
    uint8_t m_prefixed = 0;
    std::shared_ptr<IParameterList> m_metadata;
    std::shared_ptr<TsAudioIndex> m_audioIndex;
    std::shared_ptr<TsGopIndex> m_gopIndex;
};
