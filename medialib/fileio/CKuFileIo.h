// The file I/O instance behind the exported interface. It owns its own
// registry (the host), and holds the reader, one video and one audio stream
// of the opened clip. One caller at a time: the instance has no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KuFileIo.h"
#include "core/KuCriticalSection.h"
#include "fileio/KuFileClasses.h"
#include "fileio/KuReadStream.h"
#include "mxf/MXFSystemTimecodeReader.h"

class IBufferPool;
class IImagePool;
class CKuFileIOManager;
namespace ku_fileio {
class IColorConv;
}

class CKuFileIo : public ku_fileio::IKuFileIo
{
public:
    // Makes the registry of each open; the file I/O host unless a caller
    // (a test) gives its own.
    using HostFactory = std::function<std::shared_ptr<CKuFileIOManager>()>;

    explicit CKuFileIo(HostFactory makeHost = {});
    ~CKuFileIo() override;

    int Open(const char16_t* path, int pixelType) override;
    int OpenList(const ku_fileio::KuFileIoClipEntry* entries, uint64_t count, int pixelType) override;
    int ReadFrame(int frame, int hintFrame, ku_fileio::KuFileIoFrameDesc* desc, ku_fileio::KuFileIoTimecode* timecode,
                  int* ltc, int* userBits) override;
    int GetAudioInfo(ku_fileio::KuFileIoAudioInfo* info) override;
    int ReadAudio(void* output, uint64_t outputBytes, int64_t start, int64_t count, int64_t* read) override;
    int ReadAudioForFrame(int frame, int16_t* output, int capacity) override;
    int ReadAudioBuffer(int64_t start, int64_t count, ku_fileio::IKuFileIo_BufferPtr** buffer) override;
    int ReadAudioBufferForFrame(int frame, ku_fileio::IKuFileIo_BufferPtr** buffer) override;
    int GetVideoInfo(ku_fileio::KuFileIoVideoInfo* info) override;
    int ReadAudioChannelsForFrame(int frame, void* output, int capacity, int64_t* produced, int channels,
                                  bool sixteenBit) override;
    int ReadAudioChannels(void* output, uint64_t capacity, int64_t start, int64_t count, int channels,
                          bool sixteenBit) override;
    ku_fileio::KuFileIoTimecode GetTimecode(int frame) override;
    int32_t CreateRendererProxy(const ku_fileio::RenderRequest& request, ku_fileio::RenderFrameCallback frameCallback,
                                ku_fileio::RenderErrorCallback errorCallback, uint64_t user,
                                ku_fileio::IRendererProxy** proxy) override;
    void ReleaseRendererProxy(ku_fileio::IRendererProxy* proxy) override;

private:
    // Replaces the host and releases the previous clip; false when there
    // is no host to open with.
    bool ResetForOpen();
    void ReleaseClip();
    int OpenVideo(const std::shared_ptr<IKuReadFile>& reader, int pixelType);
    HRESULT AttachConverter(int row);
    HRESULT ConvertFrame(std::shared_ptr<IImage>& image);
    // Sample frames [first, end) of a video frame.
    void FrameSampleRange(int64_t frame, int64_t& first, int64_t& end) const;
    // Reads n sample frames from start and writes the chosen channels as
    // 16- or 24-bit integers; false when the read failed.
    bool ReadConverted(int64_t start, int64_t n, const std::vector<uint32_t>& channels, bool sixteenBit,
                       uint8_t* destination);

    HostFactory m_makeHost;
    std::shared_ptr<IKuReadFile> m_reader;
    std::shared_ptr<IBufferPool> m_bufferPool;
    std::shared_ptr<IKuReadVideoStream> m_videoStream;
    std::shared_ptr<IKuReadAudioStream> m_audioStream;
    std::shared_ptr<IImagePool> m_imagePool;
    int64_t m_frameCount = 0;
    int64_t m_sampleCount = 0;
    KuCriticalSection m_section{"CKuFileIo"};
    KuAudioStreamDesc m_audioDesc;
    std::shared_ptr<CKuFileIOManager> m_host;
    std::shared_ptr<MXFSystemTimecodeReader> m_timecodeReader;
    std::vector<SystemTimecodeRecord> m_timecodes;
    std::vector<std::shared_ptr<IKuReadFile>> m_listReaders;
    std::shared_ptr<ku_fileio::IColorConv> m_converter;
};
