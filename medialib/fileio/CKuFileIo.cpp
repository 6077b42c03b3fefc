#include "fileio/CKuFileIo.h"

#include <cstring>

#include "imaging/Pools.h"

using namespace ku_fileio;

namespace {

// The instance's plain result codes.
constexpr int kBadArgument = -1;
constexpr int kNothingOpen = -2;

// The registry an instance opens its clips with. None exists in the library
// yet, so every open fails and leaves the instance closed.
std::shared_ptr<IKuFileIOMgrForApp> MakeHost()
{
    return nullptr;
}

} // namespace

CKuFileIo::CKuFileIo() = default;

CKuFileIo::~CKuFileIo()
{
    ReleaseClip();
    m_timecodes.clear();
    m_timecodeReader.reset();
    m_host.reset();
}

void CKuFileIo::ReleaseClip()
{
    m_reader.reset();
    m_bufferPool.reset();
    m_videoStream.reset();
    m_audioStream.reset();
    m_imagePool.reset();
    m_listReaders.clear();
    m_converter.reset();
    m_frameCount = 0;
    m_sampleCount = 0;
    m_audioDesc = KuAudioStreamDesc();
}

bool CKuFileIo::ResetForOpen()
{
    // A host that cannot be made leaves the previous one in place.
    if (std::shared_ptr<IKuFileIOMgrForApp> host = MakeHost())
        m_host = std::move(host);
    ReleaseClip();
    return m_host != nullptr;
}

int CKuFileIo::Open(const char16_t* path, int /*pixelType*/)
{
    ResetForOpen();
    if (!path)
        return kBadArgument;
    m_timecodeReader = std::make_shared<MXFSystemTimecodeReader>(_KuString(path));
    m_timecodes.clear();
    // Without a registry no reader can be chosen: the open fails and the
    // instance stays closed.
    return kBadArgument;
}

int CKuFileIo::OpenList(const KuFileIoClipEntry* entries, uint64_t /*count*/, int /*pixelType*/)
{
    ResetForOpen();
    if (!entries)
        return kBadArgument;
    m_timecodes.clear();
    return kBadArgument;
}

int CKuFileIo::ReadFrame(int frame, int /*hintFrame*/, KuFileIoFrameDesc* desc, KuFileIoTimecode* /*timecode*/,
                         int* /*ltc*/, int* /*userBits*/)
{
    if (desc)
        std::memset(desc, 0, sizeof(*desc));
    if (frame < 0 || !desc)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::GetAudioInfo(KuFileIoAudioInfo* info)
{
    if (!info)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::ReadAudio(void* output, uint64_t /*outputBytes*/, int64_t /*start*/, int64_t count, int64_t* /*read*/)
{
    if (!output || count == 0)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::ReadAudioForFrame(int frame, int16_t* output, int /*capacity*/)
{
    if (frame < 0 || !output)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::ReadAudioBuffer(int64_t start, int64_t count, IKuFileIo_BufferPtr** buffer)
{
    if (start < 0 || count < 0 || !buffer)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::ReadAudioBufferForFrame(int frame, IKuFileIo_BufferPtr** buffer)
{
    if (frame < 0 || !buffer)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::GetVideoInfo(KuFileIoVideoInfo* /*info*/)
{
    // Without a video stream there is no format to read.
    return kBadArgument;
}

int CKuFileIo::ReadAudioChannelsForFrame(int frame, void* output, int /*capacity*/, int64_t* /*produced*/,
                                         int /*channels*/, bool /*sixteenBit*/)
{
    if (frame < 0 || !output)
        return kBadArgument;
    return kNothingOpen;
}

int CKuFileIo::ReadAudioChannels(void* output, uint64_t /*capacity*/, int64_t /*start*/, int64_t count,
                                 int /*channels*/, bool /*sixteenBit*/)
{
    if (!output || count == 0)
        return kBadArgument;
    return kNothingOpen;
}

KuFileIoTimecode CKuFileIo::GetTimecode(int frame)
{
    // No timecodes are collected while no clip is open.
    (void)frame;
    return KuFileIoTimecode{};
}

int32_t CKuFileIo::CreateRendererProxy(const RenderRequest& /*request*/, RenderFrameCallback /*frameCallback*/,
                                       RenderErrorCallback /*errorCallback*/, uint64_t /*user*/,
                                       IRendererProxy** proxy)
{
    if (!proxy)
        return KU_E_UNEXPECTED;
    // Rendering through the instance is not offered yet.
    return KU_E_NOTIMPL;
}

void CKuFileIo::ReleaseRendererProxy(IRendererProxy* proxy)
{
    delete proxy;
}
