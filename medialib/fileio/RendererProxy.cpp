#include "fileio/RendererProxy.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "fileio/CKuFileIOManager.h"
#include "fileio/ConvertAudioStream.h"
#include "fileio/ConvertVideoStreams.h"
#include "fileio/FileIoBuffers.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"

namespace {

constexpr uint32_t kAudioFormatAc3 = 0x61632D33; // 'ac-3'

_KuString Bounded(const char16_t* text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    return _KuString(text, n);
}

} // namespace

RendererProxy::RendererProxy(std::shared_ptr<CKuFileIOManager> host, const ku_fileio::RenderRequest& request)
    : m_request(request), m_host(std::move(host))
{
    // The texts are the caller's: keep them terminated whatever was passed.
    m_request.outputPath[259] = 0;
    m_request.renderClassId[37] = 0;
    m_request.speechWavPath[259] = 0;
}

RendererProxy::~RendererProxy()
{
    m_cancelRequested = true;
    if (m_videoTask.valid())
        m_videoTask.wait();
    if (m_speechTask.valid())
        m_speechTask.wait();
}

void RendererProxy::SetSourceStreams(std::shared_ptr<IKuReadVideoStream> video, std::shared_ptr<IKuReadAudioStream> audio)
{
    m_sourceVideo = std::move(video);
    m_sourceAudio = std::move(audio);
}

void RendererProxy::SetFrameCallback(uint64_t user, ku_fileio::RenderFrameCallback callback)
{
    m_frameCallback = std::make_unique<FrameCallback>(FrameCallback{user, callback});
}

HRESULT RendererProxy::Initialize()
{
    HRESULT r = KU_S_OK;
    const _KuString classText = Bounded(m_request.renderClassId, 38);
    if (!classText.empty()) {
        GUID classId{};
        if (IsGuidString(classText))
            StringToGuid(classText, classId);
        m_videoRenderFile = CreateVideoRenderFile(classId, Bounded(m_request.outputPath, 260));
        if (!m_videoRenderFile)
            r = KU_E_OBJECT_MISSING;
    }
    if (r == KU_S_OK && m_request.makeSpeechWav)
        m_speechRenderFile = CreateSpeechRenderFile(Bounded(m_request.speechWavPath, 260));
    return r;
}

HRESULT RendererProxy::BuildInputSettings(SettingsList* list, uint32_t pixelType)
{
    VideoStreamFormat video;
    video.SetTiming(0.0, 0, 1.0);
    if (m_sourceVideo) {
        VideoStreamFormat source;
        const HRESULT r = m_sourceVideo->GetFormat(&source);
        if (r < 0)
            return r;
        video.imageAttributes = MakeImageAttributes(m_request.frameWidth, m_request.frameHeight, pixelType);
        video.pixelAspectRatio = 1.0;
        video.interlaceType = 0;
        video.frameRate = m_request.frameRate;
    }
    KuAudioStreamDesc audio;
    if (m_sourceAudio) {
        KuAudioStreamDesc source;
        const HRESULT r = m_sourceAudio->GetFormat(&source);
        if (r < 0)
            return r;
        const uint32_t channels = uint32_t(m_request.channelCount);
        audio.formatId = kAudioFormatLinearPcm;
        audio.formatFlags = 1;
        audio.sampleRate = m_request.sampleRate;
        audio.channelCount = channels;
        audio.bitsPerSample = 32;
        audio.bytesPerFrame = 4 * channels;
        audio.framesPerPacket = 1;
        audio.bytesPerPacket = 4 * channels;
        audio.channelFlags = 3;
    }
    HRESULT r = MakeInputSettingsList(list, video, audio);
    if (r >= 0)
        r = SetInt64ParameterInGroup(*list, RenderSettingsKey::VideoGroup, RenderSettingsKey::VideoBitrate,
                                     uint32_t(m_request.videoBitrate));
    return r;
}

std::shared_ptr<IKuRenderFile> RendererProxy::CreateVideoRenderFile(const GUID& classId, const _KuString& path)
{
    std::shared_ptr<IKuRenderFileClass> renderClass;
    if (!m_host || m_host->GetRenderFileClass(renderClass, &classId) < 0 || !renderClass)
        return nullptr;
    if (!m_sourceVideo)
        return nullptr;
    SettingsList input;
    HRESULT r = BuildInputSettings(&input);
    SettingsList settings;
    if (r >= 0)
        r = renderClass->MakeSettings(settings, input, 0);
    if (r == static_cast<HRESULT>(0x8004E1CE)) {
        // No I420 preset (XAVC Intra takes v210 only): the converter packs
        // its I420 pictures into v210 for such a class.
        r = BuildInputSettings(&input, 4098);
        if (r >= 0)
            r = renderClass->MakeSettings(settings, input, 0);
    }
    if (input) // the converter's options go into the input settings only
        SetIntParameterInGroup(input, RenderSettingsKey::ConverterGroup, RenderSettingsKey::ScalingMode,
                               m_request.scalingMode);
    std::vector<std::shared_ptr<IKuReadAudioStream>> audio;
    if (r >= 0)
        r = m_sourceAudio && CanConvertAudioStream(m_sourceAudio, settings)
                ? MakeConvertAudioStreams(m_sourceAudio, {settings}, &audio)
                : KU_E_FAIL;
    if (r >= 0) {
        VideoStreamFormat wanted, given;
        r = ReadVideoInputSettings(settings, &wanted);
        if (r >= 0)
            r = ReadVideoInputSettings(input, &given);
        if (r >= 0 && (wanted.imageAttributes->GetWidth() != given.imageAttributes->GetWidth() ||
                       wanted.imageAttributes->GetHeight() != given.imageAttributes->GetHeight()))
            r = KU_E_FAIL;
    }
    std::vector<std::shared_ptr<IKuReadVideoStream>> video;
    if (r >= 0) {
        auto pool = MakeImagePool();
        r = CanConvertVideoStream(m_sourceVideo, input)
                ? MakeConvertVideoStreams(this, pool, m_sourceVideo, {input}, &video)
                : KU_E_FAIL;
    }
    if (r < 0)
        return nullptr;
    if (!video.empty())
        m_totalFrames = uint64_t(std::max<int64_t>(0, video.front()->GetFrameCount()));
    std::shared_ptr<IKuRenderFile> file;
    renderClass->CreateRenderFile(file, {KuRenderTarget{path, settings}}, audio, video);
    return file;
}

std::shared_ptr<IKuRenderFile> RendererProxy::CreateSpeechRenderFile(const _KuString& path)
{
    std::shared_ptr<IKuRenderFileClass> renderClass;
    if (!m_host || m_host->GetRenderFileClass(renderClass, &CLSID_SpeechRecognitionDataRenderClass) < 0 || !renderClass)
        return nullptr;
    std::shared_ptr<IKuRenderFile> file;
    renderClass->CreateRenderFile(file, {KuRenderTarget{path, nullptr}}, {m_sourceAudio}, {});
    return file;
}

int32_t RendererProxy::Start(bool wait)
{
    if (m_videoRenderFile)
        m_videoTask = std::async(std::launch::async, [this] { return PerformVideo(); }).share();
    if (m_speechRenderFile) {
        std::shared_future<int32_t> video = m_videoTask;
        m_speechTask = std::async(std::launch::async, [this, video] { return PerformAudio(video); }).share();
    }
    if (wait) {
        if (m_videoTask.valid())
            m_videoTask.wait();
        if (m_speechTask.valid())
            m_speechTask.wait();
    }
    return 0;
}

HRESULT RendererProxy::CancelInternal()
{
    m_cancelRequested = true;
    return KU_S_OK;
}

int32_t RendererProxy::Cancel() { return CancelInternal(); }

void RendererProxy::GetProgress(double* progress)
{
    if (!progress)
        return;
    *progress = m_totalFrames ? double(m_position.load()) / double(m_totalFrames) : 0.0;
}

bool RendererProxy::IsRunning()
{
    const auto running = [](const std::shared_future<int32_t>& f) {
        return f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    };
    return running(m_videoTask) || running(m_speechTask);
}

bool RendererProxy::GetResult(int32_t* result)
{
    // A second call answers the result fetched by the first.
    if (!m_resultFetched) {
        int32_t r = m_videoTask.valid() ? m_videoTask.get() : 0;
        if (r >= 0 && m_speechTask.valid())
            r = m_speechTask.get();
        m_fetchedResult = r;
        m_resultFetched = true;
    }
    if (result)
        *result = m_fetchedResult;
    return m_fetchedResult < 0;
}

HRESULT RendererProxy::SetPosition(uint64_t position)
{
    m_position = position;
    return m_cancelRequested ? KU_E_CANCELLED : KU_S_OK;
}

int32_t RendererProxy::PerformVideo()
{
    if (!m_videoRenderFile)
        return 0;
    const HRESULT r = m_videoRenderFile->Render(this);
    if (r < 0)
        Report(r, "RendererProxy::PerformVideo", 442);
    return r;
}

int32_t RendererProxy::PerformAudio(std::shared_future<int32_t> video)
{
    if (!m_speechRenderFile)
        return 0;
    KuAudioStreamDesc native;
    if (m_sourceAudio && m_sourceAudio->GetNativeFormat(&native) >= 0 && native.formatId == kAudioFormatAc3 &&
        video.valid())
        video.wait(); // AC-3 is read once at a time: after the main render
    const HRESULT r = m_speechRenderFile->Render(this);
    if (r < 0)
        Report(r, "RendererProxy::PerformAudio", 474);
    return r;
}

HRESULT RendererProxy::VideoFrameDecodeNotification(int64_t& frame, std::shared_ptr<IImage>& image)
{
    if (!m_frameCallback || !image)
        return KU_S_OK;
    HRESULT result = KU_S_OK;
    ku_fileio::KuFileIoFrameDesc desc{};
    {
        std::lock_guard<std::mutex> hold(m_notifyLock);
        try {
            const auto* data = static_cast<const uint8_t*>(image->Map(kMapRead));
            if (data) {
                auto* buffer = new CKuFileIoBuf(image, data);
                buffer->GetDesc(&desc);
            } else {
                image->Unmap();
                result = KU_E_FAIL;
            }
        } catch (const std::exception&) {
            // the frame still reaches the callback, as an empty descriptor
        }
    }
    if (result == KU_E_FAIL)
        Report(KU_E_FAIL, "RendererProxy::VideoFrameDecodeNotification", 557);
    m_frameCallback->callback(m_frameCallback->user, uint32_t(uint64_t(frame) & 0xFFFFFFFF), &desc);
    return result;
}

void RendererProxy::Report(HRESULT code, const char* operation, long line)
{
    if (!m_errorCallback)
        return;
    _KuString message;
    for (const char* p = operation; *p; ++p)
        message += char16_t(*p);
    message += u" RendererProxy ";
    for (char c : std::to_string(line))
        message += char16_t(c);
    message += u' ';
    message += Bounded(m_request.outputPath, 260);
    m_errorCallback(code, message.c_str(), uint32_t(message.size()));
}
