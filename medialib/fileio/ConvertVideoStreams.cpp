#include "fileio/ConvertVideoStreams.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "fileio/KuFileClasses.h"
#include "fileio/RateRationals.h"
#include "fileio/V210FromI420Stream.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"

namespace {

constexpr int32_t kPixelTypeI420 = 8192;
constexpr int32_t kPixelTypeV210 = 4098;

// The file's metadata list, or null when the stream has no file or the file
// cannot give one; the request's result goes to *status.
SettingsList FileMetadata(const std::shared_ptr<IKuReadVideoStream>& stream, HRESULT* status)
{
    std::shared_ptr<IKuReadFile> file = stream ? stream->GetFile() : nullptr;
    if (!file) {
        *status = KU_E_POINTER;
        return nullptr;
    }
    SettingsList list = CreateParameterList();
    *status = file->GetMetadataParameters(list, 0);
    return *status >= 0 ? list : nullptr;
}

// One plane, line by line: the lines of one field are kept, the others
// become the average of their neighbours (clamped into the plane).
void DeinterlaceLines(const uint8_t* source, uint8_t* target, uint32_t width, uint32_t height, bool firstField)
{
    if (height < 2) {
        std::memcpy(target, source, size_t(width) * height);
        return;
    }
    const int64_t h = height;
    for (int64_t i = 0; i < h; ++i) {
        uint8_t* out = target + size_t(i) * width;
        const bool kept = firstField ? (i & 1) != 0 : (i & 1) == 0;
        if (kept) {
            std::memcpy(out, source + size_t(i) * width, width);
            continue;
        }
        const int64_t low = firstField ? 1 : 0, high = firstField ? h - 1 : h - 2;
        const int64_t a = std::min(std::max(i - 1, low), high), b = std::min(std::max(i + 1, low), high);
        const uint8_t* la = source + size_t(a) * width;
        const uint8_t* lb = source + size_t(b) * width;
        for (uint32_t x = 0; x < width; ++x)
            out[x] = uint8_t((la[x] + lb[x]) >> 1);
    }
}

} // namespace

void DeinterlaceFrame(const uint8_t* source, uint8_t* target, uint32_t width, uint32_t height, bool firstField)
{
    const size_t luma = size_t(width) * height, chroma = size_t(width / 2) * (height / 2);
    DeinterlaceLines(source, target, width, height, firstField);
    DeinterlaceLines(source + luma, target + luma, width / 2, height / 2, firstField);
    DeinterlaceLines(source + luma + chroma, target + luma + chroma, width / 2, height / 2, firstField);
}

ConvertReadVideoStream::ConvertReadVideoStream(std::shared_ptr<IImagePool> pool) : m_pool(std::move(pool)) {}

ConvertReadVideoStream::~ConvertReadVideoStream() = default;

bool ConvertReadVideoStream::UsesBuiltInScaler() const
{
    return dynamic_cast<Stretch_I420_To_I420*>(m_scaler.get()) != nullptr;
}

HRESULT ConvertReadVideoStream::Init(std::shared_ptr<IKuReadVideoStream> wrapped, uint32_t width, uint32_t height,
                                     int32_t pixelType, double frameRate, double pixelAspect, int32_t scalingMode)
{
    m_initialised = false;
    if (!wrapped)
        return KU_E_POINTER;
    if (!(frameRate > 0.0) || !std::isfinite(frameRate))
        return KU_E_INVALIDARG;
    m_wrapped = std::move(wrapped);
    m_width = width;
    m_height = height;
    m_pixelType = pixelType;
    m_frameRate = frameRate;
    m_scaler.reset();

    HRESULT status = m_wrapped->GetFormat(&m_source);
    if (status >= 0) {
        auto scaler = std::make_unique<Stretch_MCScaler>();
        status = scaler->Setup(m_source, width, height, pixelAspect, scalingMode);
        if (status >= 0) {
            m_scaler = std::move(scaler);
        } else if (status == KU_E_MODULE_LOAD) {
            auto builtIn = std::make_unique<Stretch_I420_To_I420>();
            const IImageAttributes* a = m_source.imageAttributes.get();
            status = builtIn->Setup(a ? uint32_t(a->GetWidth()) : 0, a ? uint32_t(a->GetHeight()) : 0, width, height);
            if (status >= 0)
                m_scaler = std::move(builtIn);
        }
    }
    m_ratio = std::fabs(m_source.frameRate - frameRate) < 0.1 ? 1.0 : m_source.frameRate / frameRate;
    m_consumed = 0;
    m_initialised = status >= 0;
    return status;
}

HRESULT ConvertReadVideoStream::SetDecodeObserver(IKuRenderEventHandler* observer)
{
    m_observer = observer;
    return KU_S_OK;
}

HRESULT ConvertReadVideoStream::Notify(int64_t* frame, std::shared_ptr<IImage>* image)
{
    return m_observer ? m_observer->VideoFrameDecodeNotification(*frame, *image) : KU_S_OK;
}

int64_t ConvertReadVideoStream::GetFrameCount()
{
    const int64_t n = m_wrapped ? m_wrapped->GetFrameCount() : 0;
    if (n <= 0 || !(m_ratio > 0.0))
        return 0;
    return int64_t(double(n - 1) / m_ratio + DBL_EPSILON) + 1;
}

HRESULT ConvertReadVideoStream::GetFormat(VideoStreamFormat* format)
{
    if (!m_wrapped)
        return KU_E_FAIL;
    if (!format)
        return KU_E_POINTER;
    const HRESULT r = m_wrapped->GetFormat(format);
    if (r < 0)
        return r;
    const uint32_t sourceType = format->imageAttributes ? format->imageAttributes->GetPixelType() : uint32_t(m_pixelType);
    format->imageAttributes = MakeImageAttributes(int32_t(m_width), int32_t(m_height), sourceType);
    format->frameRate = m_frameRate;
    uint32_t numerator = 0, denominator = 0;
    FrameRateToRational(&numerator, &denominator, m_frameRate);
    format->rateNumerator = numerator;
    format->rateDenominator = denominator;
    format->interlaceType = 0;
    return KU_S_OK;
}

HRESULT ConvertReadVideoStream::GetFrame(int64_t index, std::shared_ptr<IImage>* image)
{
    if (!m_initialised)
        return KU_E_FAIL;
    if (!image)
        return KU_E_POINTER;
    int64_t s = int64_t(double(index) * m_ratio + DBL_EPSILON);
    const int64_t step = m_ratio < 1.0 ? 1 : int64_t(m_ratio + DBL_EPSILON);
    std::shared_ptr<IImage> work;
    HRESULT status = KU_S_OK;
    do {
        status = m_wrapped->GetFrame(s, &work);
        if (status < 0)
            return status;
        status = Notify(&s, &work);
        m_consumed += step;
        if (status < 0)
            return status;
    } while (m_consumed <= s); // a jump forward: read until the count catches up
    if (!work)
        return KU_E_FAIL;

    if (m_source.interlaceType != 0) {
        std::shared_ptr<IImage> progressive = m_pool->CreateImageLike(work);
        if (!progressive)
            return KU_E_OUTOFMEMORY;
        const uint32_t w = uint32_t(work->GetWidth()), h = uint32_t(work->GetHeight());
        const size_t needed = size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
        const auto* in = static_cast<const uint8_t*>(work->Map(kMapRead));
        auto* out = in ? static_cast<uint8_t*>(progressive->Map(kMapWrite)) : nullptr;
        const bool fits = in && out && work->GetSize() >= needed && progressive->GetSize() >= needed;
        if (fits)
            DeinterlaceFrame(in, out, w, h, m_source.interlaceType == 1);
        if (out)
            progressive->Unmap();
        if (in)
            work->Unmap();
        if (!fits)
            return KU_E_FAIL;
        work = std::move(progressive);
    }

    if (uint32_t(work->GetWidth()) == m_width && uint32_t(work->GetHeight()) == m_height) {
        *image = std::move(work);
        return status;
    }
    return ScaleFrame(work, image);
}

HRESULT ConvertReadVideoStream::ScaleFrame(const std::shared_ptr<IImage>& source, std::shared_ptr<IImage>* target)
{
    if (!m_scaler)
        return KU_E_FAIL;
    std::shared_ptr<IImage> scaled = m_pool->CreateImage(MakeImageAttributes(int32_t(m_width), int32_t(m_height),
                                                                              uint32_t(m_pixelType)));
    if (!scaled)
        return KU_E_OUTOFMEMORY;
    *target = scaled;
    const auto* in = static_cast<const uint8_t*>(source->Map(kMapRead));
    if (!in)
        return KU_E_FAIL; // nothing to scale from: the scaler does not run
    auto* out = static_cast<uint8_t*>(scaled->Map(kMapWrite));
    HRESULT r = KU_E_FAIL;
    if (out) {
        r = m_scaler->Stretch(in, source->GetSize(), out, scaled->GetSize());
        scaled->Unmap();
    }
    source->Unmap();
    return r;
}

HRESULT VFRConvertReadVideoStream::Init(std::shared_ptr<IKuReadVideoStream> wrapped, uint32_t width,
                                        uint32_t height, int32_t pixelType, double frameRate, double pixelAspect,
                                        int32_t scalingMode)
{
    HRESULT status = ConvertReadVideoStream::Init(std::move(wrapped), width, height, pixelType, frameRate,
                                                  pixelAspect, scalingMode);
    if (status < 0)
        return status;
    m_timeScale = 0;
    m_totalSamples = 0;
    SettingsList metadata = FileMetadata(m_wrapped, &status);
    if (metadata) {
        GetIntParameter(metadata, u"TimeScale", &m_timeScale);
        GetInt64Parameter(metadata, u"Samples", &m_totalSamples);
        m_lastTarget = -1;
        m_currentSource = -1;
        m_accumulated = 0;
    }
    FrameRateToRational(&m_rateNumerator, &m_rateDenominator, frameRate);
    if (status >= 0 && (m_timeScale <= 0 || m_rateNumerator == 0))
        status = KU_E_INVALIDARG;
    m_initialised = status >= 0;
    return status;
}

int64_t VFRConvertReadVideoStream::GetFrameCount()
{
    const int64_t a = int64_t(m_rateDenominator) * m_timeScale;
    if (a <= 0)
        return 0;
    return (m_totalSamples * int64_t(m_rateNumerator) + a / 2) / a;
}

HRESULT VFRConvertReadVideoStream::GetFrame(int64_t index, std::shared_ptr<IImage>* image)
{
    if (!m_initialised)
        return KU_E_FAIL;
    if (!image)
        return KU_E_POINTER;
    if (index < m_lastTarget) { // backwards: walk again from the start
        m_currentSource = -1;
        m_accumulated = 0;
    }
    // The middle of the target frame in time-scale units.
    const int64_t t = (index * m_timeScale + m_timeScale / 2) * int64_t(m_rateDenominator) / int64_t(m_rateNumerator);
    std::shared_ptr<IImage> work;
    HRESULT status = KU_S_OK;
    bool haveImage = false;
    if (t >= m_accumulated) {
        for (;;) {
            ++m_currentSource;
            SettingsList parameters = CreateParameterList();
            status = m_wrapped->GetFrameWithMetadata(m_currentSource, &work, &parameters);
            if (status < 0)
                return status;
            status = Notify(&m_currentSource, &work);
            if (status < 0)
                return status;
            int64_t duration = 0;
            if (GetInt64Parameter(parameters, u"stts.samplecount", &duration) >= 0)
                m_accumulated += duration;
            if (t >= m_accumulated)
                continue;
            haveImage = work != nullptr;
            break;
        }
    }
    if (!haveImage) {
        status = m_wrapped->GetFrame(m_currentSource, &work);
        if (status < 0)
            return status;
        status = Notify(&m_currentSource, &work);
        if (status < 0)
            return status;
    }
    *image = std::move(work);
    m_lastTarget = index;
    return status;
}

bool CanConvertVideoStream(const std::shared_ptr<IKuReadVideoStream>& stream, const SettingsList& settings)
{
    if (!stream)
        return false;
    VideoStreamFormat source;
    if (stream->GetFormat(&source) < 0 || !source.imageAttributes)
        return false;
    int32_t pixelType = 0, interlace = 0, width = 0, height = 0;
    // I420 in; I420 out, or v210 packed from it for the 10-bit 4:2:2 writers.
    if (GetIntParameter(settings, RenderSettingsKey::PixelType, &pixelType) < 0 ||
        (pixelType != kPixelTypeI420 && pixelType != kPixelTypeV210) ||
        source.imageAttributes->GetPixelType() != uint32_t(kPixelTypeI420))
        return false;
    if (GetIntParameter(settings, RenderSettingsKey::InterlaceType, &interlace) < 0)
        return false;
    if (GetIntParameter(settings, RenderSettingsKey::VideoFrameWidth, &width) < 0 ||
        GetIntParameter(settings, RenderSettingsKey::VideoFrameHeight, &height) < 0)
        return false;
    // The converter keeps or reduces the size, never enlarges.
    return source.imageAttributes->GetWidth() >= width && source.imageAttributes->GetHeight() >= height;
}

HRESULT MakeConvertVideoStreams(IKuRenderEventHandler* observer, const std::shared_ptr<IImagePool>& pool,
                                const std::shared_ptr<IKuReadVideoStream>& stream,
                                const std::vector<SettingsList>& settings,
                                std::vector<std::shared_ptr<IKuReadVideoStream>>* out)
{
    if (!out)
        return KU_E_POINTER;
    HRESULT status = KU_S_OK;
    namespace K = RenderSettingsKey;
    for (const SettingsList& list : settings) {
        int32_t pixelType = 0, width = 0, height = 0, mode = 0;
        double rate = 0, aspect = 0;
        if (GetIntParameter(list, K::PixelType, &pixelType) < 0 || GetIntParameter(list, K::VideoFrameWidth, &width) < 0 ||
            GetIntParameter(list, K::VideoFrameHeight, &height) < 0)
            return KU_E_INVALIDARG;
        if (GetDoubleParameter(list, K::FrameRate, &rate) < 0 || GetDoubleParameter(list, K::VideoPAR, &aspect) < 0)
            return KU_E_INVALIDARG;
        GetIntParameter(list, K::ScalingMode, &mode);
        if (uint32_t(mode) > 2)
            return KU_E_SCALING_MODE;

        int32_t variable = 0;
        HRESULT metadataStatus = KU_S_OK;
        if (SettingsList metadata = FileMetadata(stream, &metadataStatus))
            GetIntParameter(metadata, u"isVariableFrameRate", &variable);

        std::shared_ptr<ConvertReadVideoStream> converted;
        if (variable != 0)
            converted = std::make_shared<VFRConvertReadVideoStream>(pool);
        else
            converted = std::make_shared<ConvertReadVideoStream>(pool);
        const bool packed = pixelType == kPixelTypeV210;
        status = converted->Init(stream, uint32_t(width), uint32_t(height), packed ? kPixelTypeI420 : pixelType, rate,
                                 aspect, mode);
        converted->SetDecodeObserver(observer);
        if (status >= 0 && packed)
            out->push_back(MakeV210FromI420Stream(std::move(converted), pool));
        else if (status >= 0)
            out->push_back(std::move(converted));
    }
    return status;
}
