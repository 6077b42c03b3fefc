#include "pipeline/ipe/IpeReadStreams.h"

#include <cmath>

#include "CMediaFile.h"
#include "core/KuTimeFormat.h"
#include "fileio/AudioFormats.h"
#include "fileio/KuFileClasses.h"
#include "params/IParameterList.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/providers/NonStreamingFrameProvider.h"
#include "pipeline/providers/StreamingFrameProvider.h"

KuCMediaFile::~KuCMediaFile()
{
    Reset(nullptr);
}

void KuCMediaFile::Reset(CMediaFile* file)
{
    if (m_file && m_file != file)
        CMediaFile::CloseFile(m_file);
    m_file = file;
}

IPEStreamingReadVideoStream::IPEStreamingReadVideoStream(std::weak_ptr<IKuReadFile> reader, _KuString path,
                                                         std::shared_ptr<IBufferPool> bufferPool,
                                                         std::shared_ptr<IPEPreReadBufferPool> preRead,
                                                         std::shared_ptr<IPEVideoDecoderPool> decoderPool,
                                                         std::shared_ptr<KuCMediaFile> file, int32_t streamIndex,
                                                         const ReaderTimeOrigin* origin)
    : m_reader(std::move(reader)), m_path(std::move(path)), m_streamIndex(streamIndex),
      m_bufferPool(std::move(bufferPool)), m_preRead(std::move(preRead)), m_file(std::move(file)),
      m_decoderPool(std::move(decoderPool)), m_origin(origin ? *origin : 0)
{
}

IPEStreamingReadVideoStream::~IPEStreamingReadVideoStream()
{
    if (m_provider)
        m_provider->Close();
    m_decoderPool.reset();
    // The provider goes before the media file it reads.
    m_provider.reset();
    m_file.reset();
}

std::shared_ptr<IKuReadFile> IPEStreamingReadVideoStream::GetFile()
{
    return m_reader.lock();
}

void IPEStreamingReadVideoStream::CreateProvider(const ReaderTimeOrigin* origin)
{
    CMediaFile* file = m_file ? m_file->Get() : nullptr;
    if (!file || file->GetVideoStreamCount() == 0)
        return;
    m_provider.reset();
    m_provider = std::make_unique<IPEStreamingFrameProvider>(m_path, file, origin);
}

void IPENonStreamingReadVideoStream::CreateProvider(const ReaderTimeOrigin* origin)
{
    m_provider.reset();
    m_provider = std::make_unique<IPENonStreamingFrameProvider>(m_path, m_file ? m_file->Get() : nullptr, origin);
}

HRESULT IPEStreamingReadVideoStream::Initialize(std::shared_ptr<IImagePool> imagePool, FrameDecodeParams options)
{
    CreateProvider(&m_origin);
    m_imagePool = std::move(imagePool);
    if (!m_provider) {
        m_initialised = false;
        return KU_E_UNEXPECTED;
    }
    const FrameProviderSettings settings = LoadFrameProviderSettings();
    const HRESULT result =
        m_provider->Initialize(m_bufferPool, m_preRead, m_imagePool, m_decoderPool, &options, &settings, 1);
    m_initialised = result >= 0;
    return result;
}

HRESULT IPEStreamingReadVideoStream::OpenWithOptions(std::shared_ptr<IImagePool> imagePool, FrameDecodeParams* options,
                                                     uint32_t* pixelType)
{
    if (!options)
        return KU_E_POINTER;
    options->nativeOutput = 1;
    options->pixelType = 0;
    options->optionWord = 0;
    const HRESULT result = Initialize(std::move(imagePool), *options);
    if (result >= 0 && pixelType && m_provider)
        *pixelType = m_provider->GetOutputPixelType();
    return result;
}

int64_t IPEStreamingReadVideoStream::GetDuration()
{
    if (!m_provider)
        return 0;
    const double rate = m_provider->GetFrameRate();
    if (!(rate > 0))
        return 0;
    const double frames = static_cast<double>(m_provider->GetFrameCount());
    return static_cast<int64_t>(std::nearbyint(frames * 10000000.0 / rate + 0.00001 - 0.499999985));
}

HRESULT IPEStreamingReadVideoStream::GetStreamInfo(KuPropertyMap* info)
{
    return m_provider ? m_provider->GetProperties(info) : KU_E_UNEXPECTED;
}

int64_t IPEStreamingReadVideoStream::GetFrameCount()
{
    return m_provider ? m_provider->GetFrameCount() : 0;
}

HRESULT IPEStreamingReadVideoStream::GetFormat(VideoStreamFormat* format)
{
    return m_provider ? m_provider->GetVideoStreamFormat(format) : KU_E_UNEXPECTED;
}

HRESULT IPEStreamingReadVideoStream::GetCodecData(KuCodecData* codecData)
{
    if (!m_provider)
        return KU_E_UNEXPECTED;
    if (!codecData)
        return KU_E_POINTER;
    VideoCodecInfo info;
    const HRESULT result = m_provider->GetCodecData(&info);
    codecData->bytes = info.codecData;
    codecData->codecKind = static_cast<int32_t>(info.codec);
    codecData->codecValue = static_cast<int32_t>(info.largestFrameSize);
    return result;
}

HRESULT IPEStreamingReadVideoStream::PrefetchFrame(int64_t frame)
{
    return m_provider ? m_provider->PrefetchFrame(frame) : KU_E_UNEXPECTED;
}

HRESULT IPEStreamingReadVideoStream::CancelPrefetch(int64_t frame)
{
    return m_provider ? m_provider->ReleaseFrame(frame) : KU_E_UNEXPECTED;
}

HRESULT IPEStreamingReadVideoStream::GetFrame(int64_t frame, std::shared_ptr<IImage>* image)
{
    return m_provider ? m_provider->FetchFrame(frame, image) : KU_E_UNEXPECTED;
}

HRESULT IPEStreamingReadVideoStream::GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                                          std::shared_ptr<IParameterList>* frameParameters)
{
    if (!m_provider)
        return KU_E_UNEXPECTED;
    if (frame < 0)
        return KU_E_INVALIDARG;
    return m_provider->GetFrame(static_cast<uint64_t>(frame), image,
                                frameParameters ? *frameParameters : std::shared_ptr<IParameterList>());
}

HRESULT IPEStreamingReadVideoStream::GetFrameAtPosition(int64_t position, int64_t* frame,
                                                        std::shared_ptr<IImage>* image)
{
    return m_provider ? m_provider->GetFrameAtPosition(position, frame, image) : KU_E_UNEXPECTED;
}

namespace {

void FillDataInfo(const FrameReadInfo& read, KuFrameDataInfo* info)
{
    if (!info)
        return;
    info->offset = read.streamPosition;
    info->size = read.gopSpan;
    info->flags = read.frameType | (read.keyFrame ? 0x100 : 0) | (read.lastBeforeKeyFrame ? 0x200 : 0);
}

} // namespace

HRESULT IPEStreamingReadVideoStream::ReadFrameData(int64_t frame, uint8_t fromFileStart, std::shared_ptr<IBuffer>* data,
                                                   KuFrameDataInfo* info)
{
    if (!m_provider)
        return KU_E_UNEXPECTED;
    FrameReadInfo read;
    const HRESULT result = m_provider->ReadFrameData(frame, fromFileStart != 0, data, &read);
    FillDataInfo(read, info);
    return result;
}

HRESULT IPEStreamingReadVideoStream::GetFrameDataInfo(int64_t frame, uint8_t fromFileStart, KuFrameDataInfo* info)
{
    if (!m_provider)
        return KU_E_UNEXPECTED;
    FrameReadInfo read;
    const HRESULT result = m_provider->GetFrameInfo(frame, fromFileStart != 0, &read);
    FillDataInfo(read, info);
    return result;
}

HRESULT IPEStreamingReadVideoStream::GetDecodeOptions(StreamDecodeOptions* options)
{
    if (!options)
        return KU_E_POINTER;
    if (!m_provider)
        return KU_E_UNEXPECTED;
    FrameDecodeParams params = m_provider->GetDecodeOptions();
    params.quality = 1.0;
    *options = ToStreamOptions(params);
    return KU_S_OK;
}

IPEStreamingReadAudioStream::IPEStreamingReadAudioStream(std::weak_ptr<IKuReadFile> reader, _KuString path,
                                                         std::shared_ptr<IBufferPool> bufferPool,
                                                         std::shared_ptr<IPEPreReadBufferPool> preRead,
                                                         std::shared_ptr<KuCMediaFile> file,
                                                         const ReaderTimeOrigin* origin)
    : m_reader(std::move(reader)), m_file(std::move(file)),
      m_samples(std::move(path), m_file ? m_file->Get() : nullptr, origin), m_bufferPool(std::move(bufferPool)),
      m_preRead(std::move(preRead))
{
}

std::shared_ptr<IKuReadFile> IPEStreamingReadAudioStream::GetFile()
{
    return m_reader.lock();
}

HRESULT IPEStreamingReadAudioStream::Initialize()
{
    const SampleProviderSettings settings = LoadSampleProviderSettings();
    const HRESULT result = m_samples.Init(m_bufferPool, m_preRead, settings);
    m_initialised = result >= 0;
    return result;
}

int64_t IPEStreamingReadAudioStream::GetDuration()
{
    const uint32_t rate = m_samples.GetSampleRate();
    if (rate == 0)
        return 0;
    return static_cast<int64_t>(static_cast<double>(GetSampleCount()) / rate * 10000000.0 + 0.5);
}

HRESULT IPEStreamingReadAudioStream::GetStreamInfo(KuPropertyMap* info)
{
    return m_samples.GetProperties(info);
}

int64_t IPEStreamingReadAudioStream::GetSampleCount()
{
    return m_samples.GetSampleCount();
}

HRESULT IPEStreamingReadAudioStream::GetFormat(KuAudioStreamDesc* format)
{
    if (!format)
        return KU_E_POINTER;
    const HRESULT result = m_samples.GetOutputFormat(format);
    if (result < 0)
        return result;
    const double rate = format->sampleRate;
    const uint32_t channels = format->channelCount;
    MakeLpcmDescFromSampleType(*format, 0x40005, rate, channels, 0);
    return result;
}

HRESULT IPEStreamingReadAudioStream::GetNativeFormat(KuAudioStreamDesc* format)
{
    return m_samples.GetNativeFormat(format);
}

HRESULT IPEStreamingReadAudioStream::ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered)
{
    int64_t read = 0;
    const HRESULT result = m_samples.ReadFloatSamples(start, static_cast<float*>(destination), frames,
                                                      delivered ? &read : nullptr);
    if (delivered && result >= 0)
        *delivered = static_cast<uint64_t>(read);
    return result;
}

HRESULT IPEStreamingReadAudioStream::ReadNativeSamples(int64_t start, std::shared_ptr<IBuffer>* data, int64_t frames,
                                                       uint64_t* delivered)
{
    int64_t read = 0;
    const HRESULT result = m_samples.ReadRawSamples(start, data, frames, delivered ? &read : nullptr);
    if (delivered && result >= 0)
        *delivered = static_cast<uint64_t>(read);
    return result;
}

VfrNominalRate ChooseVfrNominalRate(double average)
{
    // 24 and 23.976 have no row of their own: they take the 25 row.
    if (average > 55)
        return {60000, 1001, 8};
    if (average > 40)
        return {50, 1, 9};
    if (average > 27.5)
        return {30000, 1001, 8};
    if (average > 22.5)
        return {25, 1, 9};
    if (average > 17.5)
        return {20, 1, TimeFormatFromFrameRate(20, true)};
    if (average > 12.5)
        return {15000, 1001, 8};
    if (average > 7.5)
        return {10, 1, TimeFormatFromFrameRate(10, true)};
    if (average > 2.5)
        return {5, 1, TimeFormatFromFrameRate(5, true)};
    return {1, 1, TimeFormatFromFrameRate(1, true)};
}

std::vector<uint64_t> BuildVfrFrameTable(int64_t samples, int32_t timeScale, const std::vector<uint32_t>& durations,
                                         uint64_t numerator, uint32_t denominator)
{
    const uint32_t scaleTimesDenominator = static_cast<uint32_t>(timeScale) * denominator;
    if (scaleTimesDenominator == 0 || numerator == 0 || samples <= 0)
        return {};
    const int64_t count = (samples * int64_t(numerator) + int64_t(scaleTimesDenominator / 2)) /
                          int64_t(scaleTimesDenominator);
    std::vector<uint64_t> table(count > 0 ? size_t(count) : 0);
    const uint64_t T = static_cast<uint32_t>(timeScale);
    size_t i = 0;
    uint64_t covered = 0;
    for (size_t j = 0; j < table.size(); ++j) {
        const uint64_t middle = ((T * j + T / 2) * denominator) / numerator;
        while (middle >= covered && i < durations.size())
            covered += durations[i++];
        table[j] = i > 0 ? i - 1 : 0;
    }
    return table;
}

bool IPEVFRStreamingReadVideoStream::Translate(int64_t frame, int64_t& sample) const
{
    if (frame < 0 || uint64_t(frame) >= m_table.size())
        return false;
    sample = static_cast<int64_t>(m_table[size_t(frame)]);
    return true;
}

int64_t IPEVFRStreamingReadVideoStream::GetDuration()
{
    if (!(m_nominalRate > 0))
        return 0;
    return static_cast<int64_t>(
        std::nearbyint(double(m_frameCount) * 10000000.0 / m_nominalRate + 0.00001 - 0.499999985));
}

int64_t IPEVFRStreamingReadVideoStream::GetFrameCount()
{
    return static_cast<int64_t>(m_frameCount);
}

HRESULT IPEVFRStreamingReadVideoStream::GetFormat(VideoStreamFormat* format)
{
    const HRESULT result = IPEStreamingReadVideoStream::GetFormat(format);
    if (result >= 0 && format) {
        format->rateNumerator = m_rateNumerator;
        format->rateDenominator = m_rateDenominator;
        format->frameRate = m_nominalRate;
        format->timeFormat = m_timeFormat;
    }
    return result;
}

HRESULT IPEVFRStreamingReadVideoStream::PrefetchFrame(int64_t frame)
{
    int64_t sample = 0;
    return Translate(frame, sample) ? IPEStreamingReadVideoStream::PrefetchFrame(sample) : kPipeFrameNumber;
}

HRESULT IPEVFRStreamingReadVideoStream::CancelPrefetch(int64_t frame)
{
    int64_t sample = 0;
    return Translate(frame, sample) ? IPEStreamingReadVideoStream::CancelPrefetch(sample) : kPipeFrameNumber;
}

HRESULT IPEVFRStreamingReadVideoStream::GetFrame(int64_t frame, std::shared_ptr<IImage>* image)
{
    int64_t sample = 0;
    return Translate(frame, sample) ? IPEStreamingReadVideoStream::GetFrame(sample, image) : kPipeFrameNumber;
}

HRESULT IPEVFRStreamingReadVideoStream::GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                                             std::shared_ptr<IParameterList>* frameParameters)
{
    int64_t sample = 0;
    return Translate(frame, sample)
               ? IPEStreamingReadVideoStream::GetFrameWithMetadata(sample, image, frameParameters)
               : kPipeFrameNumber;
}

HRESULT IPEVFRStreamingReadVideoStream::ReadFrameData(int64_t frame, uint8_t fromFileStart,
                                                      std::shared_ptr<IBuffer>* data, KuFrameDataInfo* info)
{
    int64_t sample = 0;
    return Translate(frame, sample) ? IPEStreamingReadVideoStream::ReadFrameData(sample, fromFileStart, data, info)
                                    : kPipeFrameNumber;
}

HRESULT IPEVFRStreamingReadVideoStream::GetFrameDataInfo(int64_t frame, uint8_t fromFileStart, KuFrameDataInfo* info)
{
    int64_t sample = 0;
    return Translate(frame, sample) ? IPEStreamingReadVideoStream::GetFrameDataInfo(sample, fromFileStart, info)
                                    : kPipeFrameNumber;
}

HRESULT IPEVFRStreamingReadVideoStream::Initialize(std::shared_ptr<IImagePool> imagePool, FrameDecodeParams options)
{
    HRESULT result = IPEStreamingReadVideoStream::Initialize(std::move(imagePool), options);
    if (result < 0)
        return result;
    std::shared_ptr<IKuReadFile> reader = GetFile();
    if (!reader)
        return KU_E_FAIL;
    VideoStreamFormat format;
    if ((result = IPEStreamingReadVideoStream::GetFormat(&format)) < 0)
        return result;
    std::shared_ptr<IParameterList> list = CreateParameterList();
    if (!list)
        return kPipeNoPixelType;
    result = reader->GetMetadataParameters(list, 0);
    if (result < 0)
        return result;
    int32_t timeScale = 0;
    int64_t samples = 0;
    if (ParameterHandle handle = list->FindParameter(u"TimeScale"))
        list->GetIntValue(handle, timeScale);
    if (ParameterHandle handle = list->FindParameter(u"Samples"))
        list->GetInt64Value(handle, samples);
    if (timeScale == 0 || samples == 0)
        return kPipeNoPixelType;
    std::vector<int32_t> values;
    if (m_provider)
        m_provider->GetVfrSampleValues(values);
    if (values.empty())
        return kPipeNoPixelType;
    const std::vector<uint32_t> durations(values.begin(), values.end());

    const VfrNominalRate rate = ChooseVfrNominalRate(format.frameRate);
    m_rateNumerator = rate.numerator;
    m_rateDenominator = rate.denominator;
    m_nominalRate = double(rate.numerator) / double(rate.denominator);
    m_timeFormat = rate.timeFormat;
    m_table = BuildVfrFrameTable(samples, timeScale, durations, rate.numerator, rate.denominator);
    m_frameCount = m_table.size();
    return result;
}
