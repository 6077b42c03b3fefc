#include "pipeline/ipe/IpeReadStreams.h"

#include <cmath>

#include "CMediaFile.h"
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
