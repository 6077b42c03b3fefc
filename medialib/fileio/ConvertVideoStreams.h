// Converting video streams: put between a reader's video and a writer, they
// deliver frames in the writer's size and frame rate, rebuild interlaced
// frames as progressive ones and, for variable-frame-rate sources, pick
// source frames by time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/FrameScalers.h"
#include "fileio/KuReadStream.h"
#include "fileio/RenderEvents.h"
#include "fileio/RenderSettings.h"

class IImagePool;

// A scaling mode outside 0..2 in the settings.
constexpr HRESULT KU_E_SCALING_MODE = static_cast<HRESULT>(0x8004E1CE);

class ConvertReadVideoStream : public IKuReadVideoStream
{
public:
    explicit ConvertReadVideoStream(std::shared_ptr<IImagePool> pool);
    virtual ~ConvertReadVideoStream();

    std::shared_ptr<IKuReadFile> GetFile() override { return m_wrapped->GetFile(); }
    int32_t GetMediaType() override { return m_wrapped->GetMediaType(); }
    int32_t GetStreamId() override { return m_wrapped->GetStreamId(); }
    int64_t GetDuration() override { return m_wrapped->GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* metadata) override { return m_wrapped->GetMetadata(metadata); }
    HRESULT GetStreamInfo(KuPropertyMap* info) override { return m_wrapped->GetStreamInfo(info); }
    int64_t GetFrameCount() override;
    HRESULT GetFormat(VideoStreamFormat* format) override;
    HRESULT GetCodecData(KuCodecData* data) override { return m_wrapped->GetCodecData(data); }
    HRESULT PrefetchFrame(int64_t) override { return KU_E_NOTIMPL; }
    HRESULT CancelPrefetch(int64_t) override { return KU_E_NOTIMPL; }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    HRESULT GetFrameWithMetadata(int64_t, std::shared_ptr<IImage>*, std::shared_ptr<IParameterList>*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t, uint8_t, std::shared_ptr<IBuffer>*, KuFrameDataInfo*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions*) override { return KU_E_NOTIMPL; }

    // A target rate of 0 or below is refused (E_INVALIDARG).
    virtual HRESULT Init(std::shared_ptr<IKuReadVideoStream> wrapped, uint32_t width, uint32_t height,
                         int32_t pixelType, double frameRate, double pixelAspect, int32_t scalingMode);
    HRESULT SetDecodeObserver(IKuRenderEventHandler* observer);

    double RateRatio() const { return m_ratio; }
    bool UsesBuiltInScaler() const;

protected:
    HRESULT Notify(int64_t* frame, std::shared_ptr<IImage>* image);

    bool m_initialised = false;
    std::shared_ptr<IKuReadVideoStream> m_wrapped;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_pixelType = 8192;
    double m_frameRate = 0.0;
    VideoStreamFormat m_source;
    std::unique_ptr<Stretch_Base> m_scaler;
    double m_ratio = 1.0;
    int64_t m_consumed = 0;
    IKuRenderEventHandler* m_observer = nullptr;
    std::shared_ptr<IImagePool> m_pool;

private:
    HRESULT ScaleFrame(const std::shared_ptr<IImage>& source, std::shared_ptr<IImage>* target);
};

// Sources whose frames have durations of their own ("stts.samplecount" per
// frame in "TimeScale" units): frames are chosen by time and delivered as
// they are decoded.
class VFRConvertReadVideoStream final : public ConvertReadVideoStream
{
public:
    using ConvertReadVideoStream::ConvertReadVideoStream;

    int64_t GetFrameCount() override;
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    // A time scale of 0 or below is refused (E_INVALIDARG): no time can be placed.
    HRESULT Init(std::shared_ptr<IKuReadVideoStream> wrapped, uint32_t width, uint32_t height, int32_t pixelType,
                 double frameRate, double pixelAspect, int32_t scalingMode) override;

private:
    int32_t m_timeScale = 0;
    int64_t m_totalSamples = 0;
    int64_t m_lastTarget = -1;
    int64_t m_currentSource = -1;
    int64_t m_accumulated = 0;
    uint32_t m_rateNumerator = 0;
    uint32_t m_rateDenominator = 0;
};

// Rebuilds an I420 picture as progressive: the lines of the other field
// become the average of their neighbours.
void DeinterlaceFrame(const uint8_t* source, uint8_t* target, uint32_t width, uint32_t height, bool firstField);

bool CanConvertVideoStream(const std::shared_ptr<IKuReadVideoStream>& stream, const SettingsList& settings);
HRESULT MakeConvertVideoStreams(IKuRenderEventHandler* observer, const std::shared_ptr<IImagePool>& pool,
                                const std::shared_ptr<IKuReadVideoStream>& stream,
                                const std::vector<SettingsList>& settings,
                                std::vector<std::shared_ptr<IKuReadVideoStream>>* out);
