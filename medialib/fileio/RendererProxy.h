// Renders the clip an instance has open into a new file on background tasks:
// looks the render class up, builds the input settings, puts converting
// streams between the source and the render file, and reports progress,
// frames and errors to the caller's callbacks. Callbacks are called without
// the proxy's lock held.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "KuFileIo.h"
#include "fileio/KuFileClasses.h"
#include "fileio/RenderEvents.h"
#include "fileio/RenderSettings.h"

class CKuFileIOManager;

class RendererProxy final : public ku_fileio::IRendererProxy, public IKuProgress, public IKuRenderEventHandler
{
public:
    RendererProxy(std::shared_ptr<CKuFileIOManager> host, const ku_fileio::RenderRequest& request);
    // Cancels a render still running and waits for it to end.
    ~RendererProxy() override;

    void SetSourceStreams(std::shared_ptr<IKuReadVideoStream> video, std::shared_ptr<IKuReadAudioStream> audio);
    void SetFrameCallback(uint64_t user, ku_fileio::RenderFrameCallback callback);
    void SetErrorCallback(ku_fileio::RenderErrorCallback callback) { m_errorCallback = callback; }
    // 0, or KU_E_OBJECT_MISSING when no render file could be made.
    HRESULT Initialize();

    // IRendererProxy
    int32_t Start(bool wait) override;
    int32_t Cancel() override;
    void GetProgress(double* progress) override;
    bool IsRunning() override;
    bool GetResult(int32_t* result) override;

    // IKuProgress
    HRESULT ReservedSlot0() override { return KU_E_NOTIMPL; }
    uint64_t GetPosition() override { return m_position; }
    HRESULT SetPosition(uint64_t position) override;
    HRESULT ReservedSlot4() override { return KU_E_NOTIMPL; }
    HRESULT ReservedSlot5() override { return KU_E_NOTIMPL; }
    HRESULT ReservedSlot6() override { return KU_S_OK; }

    // IKuRenderEventHandler
    HRESULT VideoFrameDecodeNotification(int64_t& frame, std::shared_ptr<IImage>& image) override;

    uint64_t TotalFrames() const { return m_totalFrames; }
    bool HasVideoRenderFile() const { return m_videoRenderFile != nullptr; }
    bool HasSpeechRenderFile() const { return m_speechRenderFile != nullptr; }

private:
    // The input describes pictures of the given pixel type: I420, or v210
    // for the classes whose presets all take 10-bit 4:2:2.
    HRESULT BuildInputSettings(SettingsList* list, uint32_t pixelType = 8192);
    std::shared_ptr<IKuRenderFile> CreateVideoRenderFile(const GUID& classId, const _KuString& path);
    std::shared_ptr<IKuRenderFile> CreateSpeechRenderFile(const _KuString& path);
    int32_t PerformVideo();
    int32_t PerformAudio(std::shared_future<int32_t> video);
    void Report(HRESULT code, const char* operation, long line);
    HRESULT CancelInternal();

    struct FrameCallback
    {
        uint64_t user;
        ku_fileio::RenderFrameCallback callback;
    };
    std::unique_ptr<FrameCallback> m_frameCallback;
    std::mutex m_notifyLock;
    ku_fileio::RenderErrorCallback m_errorCallback = nullptr;
    std::shared_ptr<IKuReadAudioStream> m_sourceAudio;
    std::shared_ptr<IKuReadVideoStream> m_sourceVideo;
    uint64_t m_totalFrames = 0;
    std::atomic<uint64_t> m_position{0};
    std::atomic<bool> m_cancelRequested{false};
    ku_fileio::RenderRequest m_request;
    std::shared_ptr<CKuFileIOManager> m_host;
    std::shared_ptr<IKuRenderFile> m_videoRenderFile;
    std::shared_future<int32_t> m_videoTask;
    std::shared_ptr<IKuRenderFile> m_speechRenderFile;
    std::shared_future<int32_t> m_speechTask;
    bool m_resultFetched = false;
    int32_t m_fetchedResult = 0;
};
