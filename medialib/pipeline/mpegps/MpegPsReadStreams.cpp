#include "pipeline/mpegps/MpegPsReadStreams.h"

#include <cmath>
#include <string>

#include "core/KuTimeFormat.h"
#include "core/StreamKindNames.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "model/BcdTimecode.h"
#include "pipeline/mpegps/MpegPsReadFile.h"
#include "serial/KuPropertyMap.h"

namespace {

constexpr HRESULT kPixelTypeRefused = static_cast<HRESULT>(0x8004E00A);

} // namespace

void FillMpegPsAudioDesc(KuAudioStreamDesc& desc, const MpegAudioInfo& audio, uint32_t formatId)
{
    desc.formatId = formatId;
    desc.formatFlags = 0;
    desc.sampleRate = double(audio.sampleRate);
    desc.channelCount = audio.channelCount;
    desc.bitsPerSample = audio.bitsPerSample;
    desc.bytesPerFrame = 2 * audio.channelCount;
    desc.framesPerPacket = 1;
    desc.bytesPerPacket = 2 * audio.channelCount;
    desc.channelFlags = 0;
}

MPEGPSReadVideoStream::MPEGPSReadVideoStream(std::shared_ptr<MPEGPSReadFile> file, const _KuString& path)
    : m_file(file), m_path(path)
{
}

MPEGPSReadVideoStream::~MPEGPSReadVideoStream()
{
    m_reads.Stop(); // before the context goes
}

int32_t MPEGPSReadVideoStream::Init(const StreamDecodeOptions& options, std::shared_ptr<IImagePool> pool)
{
    m_options = options;
    m_reads.SetPool(std::move(pool));
    int32_t hr = m_context.Open(m_path);
    if (hr < 0)
        return hr;
    m_context.GetVideoInfo(&m_video);
    if (!options.keepNativePixelType && options.outputPixelType != 8192)
        return kPixelTypeRefused;
    m_video.outputPixelType = 8192;
    return hr;
}

std::shared_ptr<IKuReadFile> MPEGPSReadVideoStream::GetFile()
{
    return m_file.lock();
}

int64_t MPEGPSReadVideoStream::GetDuration()
{
    if (!(m_video.frameRate > 0))
        return 0;
    return int64_t(std::floor(double(m_video.frameCount) * 10000000.0 / m_video.frameRate + 0.00001));
}

HRESULT MPEGPSReadVideoStream::Decode(int64_t frame, std::shared_ptr<IImage>* image)
{
    if (m_video.frameCount == 0)
        return KU_E_FORMAT_NOT_READY;
    if (frame < 0 || uint64_t(frame) >= m_video.frameCount)
        return KU_E_INVALIDARG;
    *image = m_reads.Pool()->CreateImage(MakeImageAttributes(int32_t(m_video.width), int32_t(m_video.height), 8192));
    if (!*image)
        return KU_E_OUTOFMEMORY;
    return m_context.DecodeFrame(uint64_t(frame), *image);
}

HRESULT MPEGPSReadVideoStream::GetFormat(VideoStreamFormat* format)
{
    if (m_video.frameCount == 0)
        return KU_E_FORMAT_NOT_READY;
    if (!format)
        return KU_E_POINTER;
    format->imageAttributes = MakeImageAttributes(int32_t(m_video.width), int32_t(m_video.height), 8192);
    format->rateNumerator = m_video.frameRateNumerator;
    format->rateDenominator = m_video.frameRateDenominator;
    format->interlaceType = m_video.progressive ? 0 : m_video.scan == 1 ? 1 : 2;
    format->pixelAspectRatio =
        m_video.aspectDenominator ? double(m_video.aspectNumerator) / m_video.aspectDenominator : 0.0;
    format->frameRate = m_video.frameRate;
    // The video carries no time code: the start is that of 00:00:00:00.
    uint16_t rounded = uint16_t(std::lround(m_video.frameRate));
    const bool half = rounded > 30;
    if (half)
        rounded = uint16_t(rounded / 2);
    bool drop = false;
    const uint32_t frames = BcdTimecodeToFrames(0, rounded, half, drop);
    format->startTime = m_video.frameRate > 0 ? int64_t(frames * 10000000.0 / m_video.frameRate) : 0;
    format->timeFormat = TimeFormatFromFrameRate(m_video.frameRate, false);
    format->bitRate = int64_t(m_context.HeaderBitRate());
    return KU_S_OK;
}

HRESULT MPEGPSReadVideoStream::GetStreamInfo(KuPropertyMap* info)
{
    if (m_video.frameCount == 0)
        return KU_S_OK;
    if (!info)
        return KU_E_POINTER;
    const uint64_t header = m_context.HeaderBitRate();
    if (header != 0)
    {
        info->SetUInt64(StreamInfoKey::VideoMaxBitRate, header);
        info->SetUInt(StreamInfoKey::VideoBitDepth, 8u);
    }
    if (m_context.VideoBitRate() != 0)
        info->SetUInt64(StreamInfoKey::VideoAvgBitRate, m_context.VideoBitRate());
    info->SetString(StreamInfoKey::VideoStreamFormat, header / 1000000 <= 9 ? u"Dovrex MPEG-2 SD" : u"HDV");
    info->SetString(StreamInfoKey::VideoStreamType, u"MPEG-2 Long GOP");
    info->SetString(StreamInfoKey::MetadataBitRate, _KuString());
    info->SetUInt(StreamInfoKey::VideoProfileAndLevel, 0u);
    const char16_t* sampling = m_video.chromaFormat == 2   ? u"YCbCr 4:2:2 8"
                               : m_video.chromaFormat == 3 ? u"RGB 4:4:4 8"
                                                           : u"YCbCr 4:2:0 8";
    info->SetString(StreamInfoKey::VideoColorSampling, sampling);
    return KU_S_OK;
}

HRESULT MPEGPSReadVideoStream::GetDecodeOptions(StreamDecodeOptions* options)
{
    if (!options)
        return KU_E_POINTER;
    *options = m_options;
    return KU_S_OK;
}

MPEGPSReadAudioStream::MPEGPSReadAudioStream(std::shared_ptr<MPEGPSReadFile> file, const _KuString& path)
    : m_file(file), m_path(path)
{
}

int32_t MPEGPSReadAudioStream::Init()
{
    m_initialised = false;
    const int32_t hr = m_context.Open(m_path);
    m_initialised = true;
    return hr;
}

std::shared_ptr<IKuReadFile> MPEGPSReadAudioStream::GetFile()
{
    return m_file.lock();
}

int64_t MPEGPSReadAudioStream::GetSampleCount()
{
    MpegAudioInfo audio;
    return m_context.GetAudioInfo(&audio) < 0 ? 0 : int64_t(audio.sampleCount);
}

HRESULT MPEGPSReadAudioStream::FillFormat(KuAudioStreamDesc* format, bool native)
{
    MpegAudioInfo audio;
    const HRESULT hr = m_context.GetAudioInfo(&audio);
    if (hr < 0)
        return hr;
    if (!format)
        return KU_E_POINTER;
    FillMpegPsAudioDesc(*format, audio, native ? MpegPsAudioFormatCode(audio.kind) : kAudioFormatLinearPcm);
    return KU_S_OK;
}

HRESULT MPEGPSReadAudioStream::GetFormat(KuAudioStreamDesc* format)
{
    return FillFormat(format, false);
}

HRESULT MPEGPSReadAudioStream::GetNativeFormat(KuAudioStreamDesc* format)
{
    return FillFormat(format, true);
}

HRESULT MPEGPSReadAudioStream::ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered)
{
    int64_t done = 0;
    const HRESULT hr = m_context.ReadSamples(start, destination, frames, &done);
    if (delivered)
        *delivered = hr == 0 ? uint64_t(done) : 0;
    return hr;
}

HRESULT MPEGPSReadAudioStream::GetStreamInfo(KuPropertyMap* info)
{
    MpegAudioInfo audio;
    const HRESULT hr = m_context.GetAudioInfo(&audio);
    if (hr < 0)
        return hr;
    if (!info)
        return KU_E_POINTER;
    info->SetUInt(StreamInfoKey::AudioBitRate, audio.bitRate);
    info->SetString(StreamInfoKey::AudioStreamType, StreamKindName(audio.kind));
    info->SetUInt(StreamInfoKey::AudioBitDepth, audio.bitsPerSample);
    return KU_S_OK;
}
