#include "M2TSReadFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "params/ParameterCopy.h"
#include "streams/M2TSReadAudioStream.h"
#include "streams/M2TSReadFileClass.h"
#include "streams/M2TSReadVideoStream.h"
#include "streams/TsReaderService.h"

namespace {

constexpr HRESULT kNoSuchStream = static_cast<HRESULT>(0x8004E1C6);
constexpr HRESULT kNoAudioStream = static_cast<HRESULT>(0x8004E1CB);
constexpr HRESULT kNoMediaForStream = static_cast<HRESULT>(0x8004E1D2);

// Holds the file's lock exclusively for a scope.
class ExclusiveLock
{
public:
    explicit ExclusiveLock(KuSharedMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~ExclusiveLock() { m_mutex.Unlock(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    KuSharedMutex& m_mutex;
};

} // namespace

uint32_t TsAudioFormatCode(uint32_t kind)
{
    switch (kind)
    {
    case kTsKindAc3: return 0x61632D33;       // 'ac-3'
    case kTsKindMpegAudio: return 0x2E6D7032; // '.mp2'
    case kTsKindLpcm: return 0x6C70636D;      // 'lpcm'
    case kTsKindAac: return 0x61616320;       // 'aac '
    default: return 0;
    }
}


int64_t TsFramesToTime(double frames, double rate)
{
    return int64_t(std::nearbyint(frames * 10000000.0 / rate + 0.00001 - 0.499999985));
}

std::shared_ptr<M2TSReadFile> M2TSReadFile::Create(std::shared_ptr<M2TSReadFileClass> readerClass,
                                                   TsReaderService* service, std::shared_ptr<IBufferPool> pool,
                                                   const _KuString& path)
{
    std::shared_ptr<M2TSReadFile> file(new M2TSReadFile(std::move(readerClass), service, std::move(pool), path));
    file->m_self = file;
    return file;
}

M2TSReadFile::M2TSReadFile(std::shared_ptr<M2TSReadFileClass> readerClass, TsReaderService* service,
                           std::shared_ptr<IBufferPool> pool, const _KuString& path)
    : m_readerClass(std::move(readerClass)), m_path(path), m_service(service), m_bufferPool(std::move(pool))
{
}

M2TSReadFile::~M2TSReadFile()
{
    ExclusiveLock lock(m_lock);
    CloseStep();
}

HRESULT M2TSReadFile::Close()
{
    ExclusiveLock lock(m_lock);
    CloseStep();
    return KU_S_OK;
}

HRESULT M2TSReadFile::Open()
{
    ExclusiveLock lock(m_lock);
    if (m_isOpen)
        return KU_S_OK;
    const HRESULT hr = OpenStep();
    m_isOpen = hr >= 0;
    return hr;
}

HRESULT M2TSReadFile::OpenStep()
{
    m_audioIndex = std::make_shared<TsAudioIndex>();
    m_gopIndex = std::make_shared<TsGopIndex>();
    if (!m_service)
        return KU_E_UNEXPECTED;
    BufferedFileReaderCache* readers = nullptr;
    TsProbeCache* probes = nullptr;
    HRESULT hr = m_service->GetReaderCache(&readers);
    if (hr >= 0)
        hr = m_service->GetProbeCache(&probes);
    if (hr < 0)
        return hr;
    hr = probes->ProbeTransportStream(m_path, &m_packetSize, &m_packetCount, &m_prefixed, &m_video, &m_audio);
    if (hr < 0)
        return hr;
    m_metadata = probes->GetMetadata(m_path);
    m_videoStreamCount = 0;
    m_audioStreamCount = 0;
    int64_t videoTime = 0, audioTime = 0;
    if (m_video.frameCount != 0 && m_video.frameRate > 0)
    {
        videoTime = TsFramesToTime(double(m_video.frameCount), m_video.frameRate);
        m_videoStreamCount = m_video.dependentViewCount + 1;
        m_nativePixelType = m_video.outputPixelType;
    }
    if (m_audio.channelCount > 0 && m_audio.sampleRate != 0)
    {
        audioTime = int64_t(double(m_audio.totalSamples) / m_audio.sampleRate * 10000000.0 + 0.5);
        m_audioStreamCount = 1;
    }
    if (videoTime != 0 && std::llabs(videoTime - audioTime) < 1000000)
        m_duration = videoTime;
    else
        m_duration = std::max(videoTime, audioTime);
    return hr;
}

void M2TSReadFile::CloseStep()
{
    if (m_audioIndex)
    {
        m_audioIndex->complete = false;
        m_audioIndex->entries.clear();
    }
    if (m_gopIndex)
    {
        m_gopIndex->complete = false;
        m_gopIndex->entries.clear();
    }
    if (m_isOpen && m_service)
        m_service->ClosePath(m_path);
    m_isOpen = false;
}

HRESULT M2TSReadFile::GetPath(_KuString& path)
{
    path = m_path;
    return KU_S_OK;
}

HRESULT M2TSReadFile::GetAudioFormat(KuAudioRenderFormat& format)
{
    if (m_audioStreamCount == 0)
        return KU_S_OK;
    KuAudioStreamDesc& desc = format.desc;
    desc.formatId = TsAudioFormatCode(m_audio.codecKind);
    desc.formatFlags = 0;
    desc.sampleRate = double(m_audio.sampleRate);
    desc.channelCount = m_audio.channelCount;
    desc.bitsPerSample = 32;
    desc.bytesPerPacket = desc.bytesPerFrame = m_audio.channelCount * 4;
    desc.framesPerPacket = 1;
    desc.channelFlags = 0;
    return KU_S_OK;
}

HRESULT M2TSReadFile::GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index)
{
    if (index < 0 || uint32_t(index) >= m_audioStreamCount)
        return m_audioStreamCount ? kNoSuchStream : kNoAudioStream;
    if (m_audio.channelCount == 0)
        return kNoMediaForStream;
    BufferedFileReaderCache* readers = nullptr;
    TsProbeCache* probes = nullptr;
    HRESULT hr = m_service->GetReaderCache(&readers);
    if (hr >= 0)
        hr = m_service->GetProbeCache(&probes);
    if (hr < 0)
        return hr;
    std::shared_ptr<M2TSReadAudioStream> stream;
    try
    {
        stream = std::make_shared<M2TSReadAudioStream>(m_self.lock(), m_path, readers, probes);
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    if ((hr = stream->Setup(m_audioIndex)) < 0)
        return hr;
    out = stream;
    return hr;
}

HRESULT M2TSReadFile::GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                                     const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool)
{
    if (index >= m_videoStreamCount)
        return m_videoStreamCount ? kNoSuchStream : kNoMediaForStream;
    if (m_video.frameCount == 0)
        return kNoMediaForStream;
    const StreamDecodeOptions options = request ? *request : StreamDecodeOptions();
    std::shared_ptr<M2TSReadVideoStream> stream;
    try
    {
        stream = std::make_shared<M2TSReadVideoStream>(m_self.lock(), m_path, m_service, m_bufferPool,
                                                       int32_t(index), int64_t(m_video.leadingPictures));
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT hr = stream->Setup(std::move(pool), options, m_gopIndex);
    if (hr < 0)
        return hr;
    out = stream;
    return hr;
}

HRESULT M2TSReadFile::GetVideoOutputInfo(KuVideoOutputInfo& info)
{
    info.flags[0] = info.flags[1] = info.flags[2] = 0;
    info.pixelTypes.push_back(8192);
    if (m_nativePixelType != 0 && m_nativePixelType != 8192)
        info.pixelTypes.push_back(m_nativePixelType);
    return KU_S_OK;
}

HRESULT M2TSReadFile::GetMetadataParameters(const std::shared_ptr<IParameterList>& target, int32_t)
{
    if (m_metadata && target)
        CopyParameterValues(m_metadata, target);
    return KU_S_OK;
}

HRESULT M2TSReadFile::MoveTo(const _KuString&)
{
    ExclusiveLock lock(m_lock);
    return KU_S_OK;
}

std::shared_ptr<IKuReadFileClass> M2TSReadFile::GetReadFileClass()
{
    return m_readerClass;
}
