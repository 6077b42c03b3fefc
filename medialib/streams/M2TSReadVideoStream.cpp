#include "M2TSReadVideoStream.h"

#include <cstring>
#include <new>

#include "core/KuTimeFormat.h"
#include "decoders/VideoDecoder.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "model/BcdTimecode.h"
#include "serial/KuPropertyMap.h"
#include "streams/M2TSReadFile.h"
#include "streams/TsDemuxer.h"
#include "streams/TsReaderService.h"

namespace {

constexpr HRESULT kPixelTypeRefused = static_cast<HRESULT>(0x8004E00A);

// A picture past the end of the data: black (planar 4:2:0 chroma at 128).
void PaintBlack(IImage& image, const Mpeg2SequenceHeader& video)
{
    auto* bytes = static_cast<uint8_t*>(image.Map(kMapWrite));
    if (!bytes)
        return;
    const size_t size = image.GetSize();
    std::memset(bytes, 0, size);
    const size_t luma = size_t(video.width) * video.height;
    if ((video.outputPixelType == 8192 || video.outputPixelType == 8194) && luma < size)
        std::memset(bytes + luma, 128, size - luma);
    image.Unmap();
}

} // namespace

M2TSReadVideoStream::M2TSReadVideoStream(std::shared_ptr<M2TSReadFile> file, const _KuString& path,
                                         TsReaderService* service, std::shared_ptr<IBufferPool> bufferPool,
                                         int32_t streamId, int64_t leadingPictures)
    : m_file(file), m_service(service), m_path(path), m_streamId(streamId), m_leadingPictures(leadingPictures),
      m_bufferPool(std::move(bufferPool))
{
}

M2TSReadVideoStream::~M2TSReadVideoStream()
{
    if (m_demuxer)
        m_demuxer->cancel = 1;
    m_reads.Stop(); // joins the worker before the decoder goes
    if (m_service && m_decoder)
        m_service->DeleteDecoder(m_video, m_decoder);
    m_demuxer.reset();
}

HRESULT M2TSReadVideoStream::Setup(std::shared_ptr<IImagePool> imagePool, const StreamDecodeOptions& request,
                                   std::shared_ptr<TsGopIndex> gopIndex)
{
    m_decodeOptions = request;
    m_imagePool = std::move(imagePool);
    m_reads.SetPool(m_imagePool);
    if (!m_service)
        return KU_E_UNEXPECTED;
    TsProbeCache* probes = nullptr;
    HRESULT hr = m_service->GetProbeCache(&probes);
    if (hr < 0)
        return hr;
    uint32_t packetSize = 0, packetCount = 0;
    uint8_t prefix = 0;
    TsAudioInfo audio;
    if ((hr = probes->ProbeTransportStream(m_path, &packetSize, &packetCount, &prefix, &m_video, &audio)) < 0)
        return hr;
    if (!request.keepNativePixelType)
    {
        if (request.outputPixelType != 8192)
            return kPixelTypeRefused;
        m_video.outputPixelType = 8192;
    }
    BufferedFileReaderCache* readers = nullptr;
    m_service->GetReaderCache(&readers);
    m_demuxer.reset(new (std::nothrow) TsDemuxer(readers));
    if (!m_demuxer)
        return KU_E_OUTOFMEMORY;
    hr = m_demuxer->CreateHandlers();
    m_demuxer->SetGopIndex(std::move(gopIndex));
    if (hr < 0)
        return hr;
    if ((hr = m_demuxer->Open(m_path, packetSize, packetCount, prefix, m_video, audio)) < 0 ||
        (hr = m_demuxer->ConnectHandlers()) < 0)
        return hr;
    DecoderFormatSettings settings;
    settings.quality = request.quality;
    settings.scale = request.sizeFactor;
    settings.nativeOutput = request.keepNativePixelType;
    settings.pixelType = request.outputPixelType;
    settings.frameRate = request.defaultFrameRate;
    if ((hr = m_service->CreateDecoder(&m_decoder, m_video, settings)) < 0)
        return hr;
    hr = m_demuxer->SetDecoder(m_decoder.get());
    m_demuxer->SetPicturePool(m_imagePool,
                              MakeImageAttributes(int32_t(m_video.width), int32_t(m_video.height),
                                                  uint32_t(m_video.outputPixelType)));
    return hr;
}

std::shared_ptr<IKuReadFile> M2TSReadVideoStream::GetFile()
{
    return m_file.lock();
}

int64_t M2TSReadVideoStream::GetDuration()
{
    Mpeg2SequenceHeader video;
    if (!m_service || m_service->GetVideoInfo(m_path, &video) < 0 || !(video.frameRate > 0))
        return 0;
    return TsFramesToTime(double(video.frameCount), video.frameRate);
}

int64_t M2TSReadVideoStream::GetFrameCount()
{
    Mpeg2SequenceHeader video;
    if (!m_service || m_service->GetVideoInfo(m_path, &video) < 0)
        return 0;
    return int64_t(video.frameCount) - int64_t(video.fieldPictureCount);
}

HRESULT M2TSReadVideoStream::GetFormat(VideoStreamFormat* format)
{
    if (m_video.frameCount == 0)
        return KU_E_FORMAT_NOT_READY;
    if (!format)
        return KU_E_POINTER;
    format->imageAttributes =
        MakeImageAttributes(int32_t(m_video.width), int32_t(m_video.height), uint32_t(m_video.outputPixelType));
    format->frameRate = m_video.frameRate;
    format->rateNumerator = m_video.frameRateNumerator;
    format->rateDenominator = m_video.frameRateDenominator;
    const uint16_t rounded = uint16_t(uint32_t(m_video.frameRate + 0.5));
    bool drop = false;
    const uint32_t frames = rounded <= 30 ? BcdTimecodeToFrames(m_video.timecode, rounded, false, drop)
                                          : BcdTimecodeToFrames(m_video.timecode, rounded >> 1, true, drop);
    format->startTime =
        m_video.frameRate > 0 ? TsFramesToTime(double(int64_t(frames) + m_video.frameOffset), m_video.frameRate) : 0;
    format->timeFormat = TimeFormatFromFrameRate(m_video.frameRate, drop);
    switch (m_video.scan)
    {
    case 0: case 1: case 2: format->interlaceType = m_video.scan; break;
    case -1:
        format->interlaceType = m_video.progressive ? 0 : (m_video.codecKind == 5 ? 2 : 1);
        break;
    default: format->interlaceType = -1; break;
    }
    format->pixelAspectRatio =
        m_video.aspectDenominator ? double(m_video.aspectNumerator) / double(m_video.aspectDenominator) : 1.0;
    format->bitRate = int64_t(m_video.nominalBitRate);
    return KU_S_OK;
}

HRESULT M2TSReadVideoStream::GetStreamInfo(KuPropertyMap* info)
{
    Mpeg2SequenceHeader video;
    HRESULT hr = m_service ? m_service->GetVideoInfo(m_path, &video) : KU_E_UNEXPECTED;
    if (hr < 0)
        return hr;
    if (video.frameCount == 0 || !info)
        return KU_S_OK;
    const uint64_t nominal = video.nominalBitRate;
    if (nominal != 0)
    {
        info->SetUInt64(StreamInfoKey::VideoMaxBitRate, nominal);
        info->SetUInt(StreamInfoKey::VideoBitDepth, 8u);
    }
    if (video.effectiveBitRate != 0)
        info->SetUInt64(StreamInfoKey::VideoAvgBitRate, uint64_t(video.effectiveBitRate));
    const char16_t* format = u"UNKNOWN";
    const char16_t* type = u"UNKNOWN";
    switch (video.codecKind)
    {
    case kTsKindMpeg2Video:
        format = nominal < 10000000 ? u"Dovrex MPEG-2 SD" : u"HDV";
        type = u"MPEG-2 Long GOP";
        break;
    case kTsKindAvc: format = u"Dovrex AVCHD"; type = u"AVC Long GOP"; break;
    case kTsKindMvc: format = u"Dovrex AVCHD"; type = u"MVC Long GOP"; break;
    case 5: format = u"Dovrex DV-AVI"; type = u"DV"; break;
    default: break;
    }
    info->SetString(StreamInfoKey::VideoStreamFormat, format);
    info->SetString(StreamInfoKey::VideoStreamType, type);
    info->SetString(StreamInfoKey::MetadataBitRate, _KuString());
    info->SetUInt(StreamInfoKey::VideoProfileAndLevel, (video.profile * 256 + video.level) & 0xFFFF);
    const char16_t* sampling = video.chromaFormat == 1   ? u"YCbCr 4:2:0 8"
                               : video.chromaFormat == 2 ? u"YCbCr 4:2:2 8"
                               : video.chromaFormat == 3 ? u"RGB 4:4:4 8"
                                                         : u"";
    info->SetString(StreamInfoKey::VideoColorSampling, sampling);
    return KU_S_OK;
}

HRESULT M2TSReadVideoStream::DecodeInto(int64_t frame, std::shared_ptr<IImage>* image)
{
    if (m_video.frameCount == 0)
        return KU_E_FORMAT_NOT_READY;
    if (!m_demuxer || frame < 0)
        return KU_E_INVALIDARG;
    *image = m_imagePool->CreateImage(
        MakeImageAttributes(int32_t(m_video.width), int32_t(m_video.height), uint32_t(m_video.outputPixelType)));
    if (!*image)
        return KU_E_OUTOFMEMORY;
    DecodedFrameInfo info;
    const HRESULT hr = m_demuxer->ReadVideoFrame(uint64_t(frame + m_leadingPictures), 0, image, &info);
    if (hr == KU_S_FALSE)
        PaintBlack(**image, m_video);
    return hr;
}

HRESULT M2TSReadVideoStream::GetDecodeOptions(StreamDecodeOptions* options)
{
    if (!options)
        return KU_E_POINTER;
    *options = m_decodeOptions;
    return KU_S_OK;
}
