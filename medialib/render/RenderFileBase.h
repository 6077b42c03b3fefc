// The frame every video render file builds on: pulls frames and audio from
// the sources, drives a video encoder, hands units to a muxer, counts the
// frames the muxer confirms, and moves the finished file into place. The
// output is written to a temporary file made in the output folder, moved to
// the output path only when the muxer closed it normally, and removed on a
// failure or a cancel.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "encoders/IEncodeVideo.h"
#include "fileio/KuFileClasses.h"
#include "fileio/KuReadStream.h"
#include "mxfwriter/Muxer.h"

class IBuffer;
class IBufferPool;

// Render results of the render file base.
constexpr HRESULT KU_E_NO_FRAMES = static_cast<HRESULT>(0x8004E1F5);
constexpr HRESULT KU_E_NO_ENCODER = static_cast<HRESULT>(0x8004E1D0);

// Completion accounting shared by the render thread and the muxer's writer.
class ThreadStatus
{
public:
    explicit ThreadStatus(int64_t target) : m_target(target) {}
    bool IsStopped();
    void Advance();
    // Keeps the first failure; stops.
    void Fail(HRESULT code);
    // False at once when stopped; a time-out without a stop marks result 1.
    bool WaitFor(int64_t milliseconds);
    bool Wait();
    HRESULT Result();
    int64_t Done();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int64_t m_target;
    int64_t m_done = 0;
    HRESULT m_result = 0;
    bool m_stopped = false;
};

// Pool buffers that keep encoded data alive until the muxer has written it.
class QueueBufferPtr
{
public:
    explicit QueueBufferPtr(std::shared_ptr<IBufferPool> pool) : m_pool(std::move(pool)) {}
    ~QueueBufferPtr();
    // The new buffer's write mapping, or null.
    uint8_t* Acquire(uint32_t size);
    void ReleaseOldest();
    std::size_t Size();

private:
    std::shared_ptr<IBufferPool> m_pool;
    std::deque<std::shared_ptr<IBuffer>> m_buffers;
    std::mutex m_mutex;
};

// One encoded unit as handed to a muxer.
struct MuxUnit
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
    // 0 marks a sync sample.
    uint32_t flags = 0;
};

// True for 48000/1001, 48, 50, 60000/1001 and 60 frames per second.
bool IsHighFrameRate(uint32_t numerator, uint32_t denominator);
// The first audio sample of a frame; index -1 is the frame before frame 0.
int64_t FrameStartSample(int64_t frame, double framesPerSecond, double sampleRate);

class RenderFileBase : public IKuRenderFile
{
public:
    RenderFileBase(std::shared_ptr<IKuRenderFileClass> renderClass, const KuRenderTarget& target,
                   std::shared_ptr<IKuReadAudioStream> audio, std::shared_ptr<IKuReadVideoStream> video);
    ~RenderFileBase() override;

    std::shared_ptr<IKuRenderFileClass> GetRenderFileClass() override { return m_renderClass; }
    HRESULT GetPath(_KuString& path) override;
    // Render files hand out their file metadata through GetMetadata.
    HRESULT GetSettings(const std::shared_ptr<IParameterList>&) override { return KU_E_NOTIMPL; }
    HRESULT Render(IKuProgress* progress) override;

    // The file metadata, to fill before Render.
    std::shared_ptr<IParameterList> GetMetadata() { return m_metadata; }
    const _KuString& TemporaryPath() const { return m_tempPath; }

protected:
    virtual std::shared_ptr<IMuxer> CreateMuxer(int64_t frameCount);
    virtual HRESULT PrepareAudio() = 0;
    virtual HRESULT WriteAudio(int64_t frame) = 0;
    virtual HRESULT FinishAudio() = 0;
    virtual HRESULT InitVideoEncoder();
    virtual HRESULT EncodeFrame(int64_t frame) = 0;
    virtual HRESULT FinishVideo() = 0;
    virtual HRESULT WriteFrameMetadata(const std::shared_ptr<IParameterList>& frameMetadata);
    virtual bool IsWriteSeekable();
    virtual bool IsTwoPass();
    virtual bool IsParallelEncodeAllowed();
    // Creates an empty temporary file in the output folder.
    virtual HRESULT MakeTempPath(_KuString& path);
    virtual std::shared_ptr<IEncodeVideo> CreateVideoEncoder() = 0;
    virtual HRESULT ChooseEncoderSettings(EncodeOptions* options, EncoderSettings* settings) = 0;
    virtual HRESULT InitializeEncoder(EncodeOptions options, EncoderSettings* settings) = 0;
    // The serialised per-frame data unit; empty writes none. The MXF
    // branches answer with their RDD 18 bytes.
    virtual std::vector<uint8_t> FrameDataPayload(int32_t colourSpace, int32_t ltc, int32_t userBits);

    HRESULT OpenMuxerOnFirstUnit(const std::vector<MuxUnit>& units);
    HRESULT WriteUnit(uint8_t track, const MuxUnit& unit);
    int32_t SettingInt(const char16_t* key, int32_t missing);

    std::shared_ptr<IKuRenderFileClass> m_renderClass;
    _KuString m_outputPath;
    std::shared_ptr<IParameterList> m_settings;
    std::shared_ptr<IKuReadAudioStream> m_audio;
    std::shared_ptr<IKuReadVideoStream> m_video;
    _KuString m_tempPath;
    std::shared_ptr<IParameterList> m_metadata;
    KuAudioStreamDesc m_audioFormat;
    VideoStreamFormat m_videoFormat;
    std::shared_ptr<IMuxer> m_muxer;
    std::shared_ptr<IEncodeVideo> m_encoder;
    std::shared_ptr<ThreadStatus> m_status;
    std::shared_ptr<IBufferPool> m_pool;
    std::shared_ptr<QueueBufferPtr> m_videoQueue;
    std::shared_ptr<QueueBufferPtr> m_audioQueue;
    std::shared_ptr<QueueBufferPtr> m_dataQueue;
    bool m_muxerOpen = false;
    bool m_openOnFirstUnit = false;
    bool m_audioCatchUp = false;
    bool m_ltcEnabled = false;
    int32_t m_outputColorSpace = 0;
    bool m_tempCreated = false;

private:
    void TakeOutputColorSpace();
    HRESULT OpenMuxer();
    void RemoveTemporary();
};
