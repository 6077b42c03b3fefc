#include "pipeline/mpegps/MpegPsReadFile.h"

#include <new>

#include "core/GuidText.h"
#include "pipeline/mpegps/MpegPsReadStreams.h"

namespace {

GUID Guid(const char* text)
{
    GUID guid{};
    StringToGuidNarrow(text, guid);
    return guid;
}

constexpr HRESULT kNotOffered = KU_E_NOT_OFFERED;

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

uint32_t MpegPsAudioFormatCode(int32_t kind)
{
    switch (kind)
    {
    case 6: return 0x61632D33; // 'ac-3'
    case 7: return 0x2E6D7032; // '.mp2'
    case 8: return 0x6C70636D; // 'lpcm'
    case 9: return 0x61616320; // 'aac '
    default: return 0;
    }
}

const GUID& MPEGPSReadFileClass::ClassId()
{
    static const GUID id = Guid("BBE766DF-BBC0-4C03-8E21-C1D4F3F268A6");
    return id;
}

int32_t MPEGPSReadFileClass::Init(std::shared_ptr<void> host)
{
    m_host = std::move(host);
    if (!m_handler)
    {
        m_handler.reset(new (std::nothrow) MCMFImportHandler());
        if (!m_handler)
            return KU_E_OUTOFMEMORY;
    }
    return m_handler->Load();
}

bool MPEGPSReadFileClass::IsMpegContent(const uint8_t* b, uint32_t n)
{
    if (!b)
        return false;
    if (n >= 5 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xBA && (b[4] & 0xC0) == 0x40)
        return true;
    if (n < 377)
        return false;
    static const uint8_t kDvd[] = {0x44, 0x56, 0x44, 0x56, 0x49, 0x44, 0x45, 0x4F, 0x2D};
    return (b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47) || std::equal(kDvd, kDvd + 9, b) ||
           (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xB3);
}

HRESULT MPEGPSReadFileClass::GetClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = ClassId();
    return KU_S_OK;
}

HRESULT MPEGPSReadFileClass::GetRenderClassID(GUID* id)
{
    static const GUID collection = Guid("6C5B046B-4350-456D-B1EA-6BB8975BBC21");
    if (!id)
        return KU_E_POINTER;
    *id = collection;
    return KU_S_OK;
}

HRESULT MPEGPSReadFileClass::GetFileTypeInfo(FileTypeInfo& info)
{
    info.typeIds.emplace_back(u"com.kuvo.mpg");
    info.extensions.emplace_back(u"mpg");
    info.displayName = u"MPEG-PS (Kuvo)";
    return KU_S_OK;
}

bool MPEGPSReadFileClass::CanRead(const uint8_t* head, uint32_t headLength, const _KuString& name)
{
    return name.find(u'.') != _KuString::npos && IsMpegContent(head, headLength);
}

bool MPEGPSReadFileClass::ReservedSlot7(std::shared_ptr<void> unused)
{
    unused.reset();
    return false;
}

HRESULT MPEGPSReadFileClass::OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path)
{
    return OpenFileWithPool(out, path, nullptr);
}

HRESULT MPEGPSReadFileClass::OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                              std::shared_ptr<IBufferPool> pool)
{
    std::shared_ptr<MPEGPSReadFile> file;
    try
    {
        file = std::make_shared<MPEGPSReadFile>(shared_from_this(), std::move(pool), path);
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT hr = file->Open();
    if (hr < 0)
        return hr;
    out = file;
    return KU_S_OK;
}

MPEGPSReadFile::MPEGPSReadFile(std::shared_ptr<MPEGPSReadFileClass> readerClass, std::shared_ptr<IBufferPool> pool,
                               const _KuString& path)
    : m_class(std::move(readerClass)), m_path(path), m_bufferPool(std::move(pool))
{
}

HRESULT MPEGPSReadFile::Close()
{
    ExclusiveLock lock(m_lock);
    m_context.reset();
    return KU_S_OK;
}

HRESULT MPEGPSReadFile::Open()
{
    ExclusiveLock lock(m_lock);
    if (m_open)
        return KU_S_OK;
    m_context.reset(new (std::nothrow) MpegPsDemuxContext());
    if (!m_context)
        return KU_E_OUTOFMEMORY;
    HRESULT hr = m_context->Open(m_path);
    if (hr < 0)
        return hr;
    const int64_t video = m_context->GetVideoDuration(), audio = m_context->GetAudioDuration();
    m_duration = audio > video ? audio : video;
    if ((hr = m_context->GetAudioInfo(&m_audio)) < 0)
        return hr;
    hr = m_context->GetVideoInfo(&m_video);
    m_videoStreamCount = m_video.frameCount != 0 ? 1 : 0;
    m_audioStreamCount = m_audio.sampleCount != 0 ? 1 : 0;
    m_open = hr >= 0;
    return hr;
}

HRESULT MPEGPSReadFile::GetPath(_KuString& path)
{
    path = m_path;
    return KU_S_OK;
}

HRESULT MPEGPSReadFile::GetAudioFormat(KuAudioRenderFormat& format)
{
    if (m_audioStreamCount != 0)
        FillMpegPsAudioDesc(format.desc, m_audio, MpegPsAudioFormatCode(m_audio.kind));
    return KU_S_OK;
}

HRESULT MPEGPSReadFile::GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index)
{
    if (index < 0 || uint32_t(index) >= m_audioStreamCount)
        return m_audioStreamCount ? KU_E_STREAM_INDEX : KU_E_NO_STREAM;
    if (m_audio.channelCount == 0)
        return kNotOffered;
    std::shared_ptr<MPEGPSReadAudioStream> stream;
    try
    {
        stream = std::make_shared<MPEGPSReadAudioStream>(shared_from_this(), m_path);
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT hr = stream->Init();
    if (hr >= 0)
        out = stream;
    return hr;
}

HRESULT MPEGPSReadFile::GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                                       const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool)
{
    if (index >= m_videoStreamCount)
        return m_videoStreamCount ? KU_E_STREAM_INDEX : kNotOffered;
    if (m_video.frameCount == 0)
        return kNotOffered;
    std::shared_ptr<MPEGPSReadVideoStream> stream;
    try
    {
        stream = std::make_shared<MPEGPSReadVideoStream>(shared_from_this(), m_path);
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT hr = stream->Init(request ? *request : StreamDecodeOptions(), std::move(pool));
    if (hr >= 0)
        out = stream;
    return hr;
}

HRESULT MPEGPSReadFile::GetVideoOutputInfo(KuVideoOutputInfo& info)
{
    info.flags[0] = info.flags[1] = 0;
    info.pixelTypes.push_back(0x2000);
    return KU_S_OK;
}

HRESULT MPEGPSReadFile::MoveTo(const _KuString&)
{
    return static_cast<HRESULT>(0x8004E00A);
}
