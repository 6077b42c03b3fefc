#include "decoders/Mpeg2Decoder.h"

#include <cstring>

#include "imaging/ImageBuffers.h"

namespace {

SharedCodecModule& Mpeg2Module()
{
    static SharedCodecModule module("mc_dec_mp2v");
    return module;
}

McOpenVideoFn g_mpeg2Open = nullptr;

uint32_t CodeOfPixelType(int32_t pixelType)
{
    switch (pixelType)
    {
    case kPixelI420: return McFourCC("I420");
    case kPixelYV12: return McFourCC("YV12");
    case kPixelYV16: return McFourCC("YV16");
    default: return 0;
    }
}

bool SizeAccepted(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide;
}

int32_t ReadInt32(const void* record, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

} // namespace

HRESULT LoadMpeg2DecoderLibrary()
{
    if (Mpeg2Module().IsLoaded() && g_mpeg2Open)
        return KU_S_OK;
    if (!Mpeg2Module().Load())
        return kDecModuleMissing;
    g_mpeg2Open = reinterpret_cast<McOpenVideoFn>(Mpeg2Module().Entry("open_MPEGin_Video_stream_ex"));
    return g_mpeg2Open ? KU_S_OK : kDecModuleMissing;
}

MPEG2Decoder::MPEG2Decoder() : m_outputCode(McFourCC("I420")) {}

MPEG2Decoder::~MPEG2Decoder() { m_stream.Reset(nullptr); }

McOpenVideoFn MPEG2Decoder::OpenFunction() { return g_mpeg2Open; }

HRESULT MPEG2Decoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                           const std::shared_ptr<IParameterList>*, const uint8_t* codecData, uint32_t codecLength,
                           const uint8_t*, int32_t)
{
    HRESULT hr = LoadMpeg2DecoderLibrary();
    if (hr < 0)
        return hr;
    const DecoderFormatSettings copy = settings ? *settings : DecoderFormatSettings();
    if ((hr = Configure(&copy)) < 0)
        return hr;
    return HeaderProbe(codecData, codecLength);
}

uint32_t MPEG2Decoder::FeedHeaders(McStream& stream, const uint8_t* data, uint32_t length)
{
    uint32_t taken = 0, answer = 0;
    while (data && taken < length)
    {
        const uint32_t n = stream.Copy(data + taken, length - taken);
        if (n == 0)
            break;
        taken += n;
        answer = stream.Request(0, kMcFeedHeaders);
        if (answer & kMcNewSequence)
            break;
    }
    return answer;
}

HRESULT MPEG2Decoder::HeaderProbe(const uint8_t* codecData, uint32_t codecLength)
{
    McOpenVideoFn open = OpenFunction();
    McStream probe(open ? open(&CodecResourceCallback, 0, 0) : nullptr);
    if (!probe)
        return kDecCodecFailed;
    if (probe.Request(0, kMcEndProbe) != 0)
        return kDecCodecFailed;
    probe.Request(16, kMcOptionWord);
    probe.Request(0, kMcRestart);
    probe.Request(0, kMcOptionB3);
    const uint32_t answer = FeedHeaders(probe, codecData, codecLength);
    if (!(answer & kMcNewSequence))
        return KU_S_OK;
    const void* parameters = probe.RecordPointer(kMcSequenceParameters);
    if (!parameters)
        return kDecCodecFailed;
    const auto width = static_cast<uint32_t>(ReadInt32(parameters, 0));
    const auto height = static_cast<uint32_t>(ReadInt32(parameters, 4));
    if (!SizeAccepted(width, height))
        return KU_E_INVALIDARG;
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);
    const int32_t rateCode = ReadInt32(parameters, 12);
    return rateCode >= 1 && rateCode <= 8 ? KU_S_OK : KU_E_FAIL;
}

HRESULT MPEG2Decoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (!m_stream)
    {
        McOpenVideoFn open = OpenFunction();
        if (!open)
            return kDecCodecFailed;
        m_stream.Reset(open(&CodecResourceCallback, 0, 0));
        if (!m_stream)
            return kDecCodecFailed;
    }
    return ApplyOptions();
}

HRESULT MPEG2Decoder::ApplyOptions()
{
    m_stream.Request(0, kMcRestart);
    m_stream.Request(0x400010, kMcOptionWord);
    m_stream.Request(1, kMcOptionB7);
    m_stream.Request(4, kMcOptionB5);
    m_stream.Request(0, kMcOptionB3);
    return m_stream.Request(0, kMcCommitOptions) != 0 ? kDecCodecFailed : KU_S_OK;
}

HRESULT MPEG2Decoder::SetPixelType(int32_t pixelType)
{
    const uint32_t code = CodeOfPixelType(pixelType);
    if (!code)
        return kDecPixelTypeUnsupported;
    m_pixelType = pixelType;
    m_outputCode = code;
    return KU_S_OK;
}

HRESULT MPEG2Decoder::QueryStatus(uint8_t* ready)
{
    if (ready)
        *ready = 0;
    m_frameInfo = DecodedFrameInfo();
    for (int rounds = 0; rounds < 4096; ++rounds)
    {
        const uint32_t flags = m_stream.Request(0, kMcState);
        if (flags == 0)
            break;
        if (flags & kMcNewSequence)
        {
            const void* sequence = m_stream.RecordPointer(kMcSequenceInformation);
            if (sequence)
            {
                const auto width = static_cast<uint32_t>(ReadInt32(sequence, 0));
                const auto height = static_cast<uint32_t>(ReadInt32(sequence, 4));
                if (SizeAccepted(width, height))
                    m_width = static_cast<int32_t>(width), m_height = static_cast<int32_t>(height);
            }
        }
        if (flags & kMcNewPicture)
        {
            const void* picture = m_stream.RecordPointer(kMcPictureInformation);
            if (picture)
            {
                m_frameInfo.values[0] = ReadInt32(picture, 4);
                m_frameInfo.values[2] = ReadInt32(picture, 56);
                m_frameInfo.values[3] = ReadInt32(picture, 80);
                m_frameInfo.values[4] = ReadInt32(picture, 88);
            }
        }
        if (flags & kMcTopFieldEvent)
            m_frameInfo.values[1] = 1;
        if ((flags & kMcPictureMask) && (flags & kMcPictureReady))
        {
            if (ready)
                *ready = 1;
            return KU_S_OK;
        }
    }
    return KU_S_OK;
}

HRESULT MPEG2Decoder::GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info)
{
    if (info)
        *info = m_frameInfo;
    if (image && *image)
    {
        IImage& target = **image;
        const uint32_t code = CodeOfPixelType(static_cast<int32_t>(target.GetPixelType()));
        auto* memory = static_cast<uint8_t*>(target.Map(kMapWrite));
        HRESULT result = KU_S_OK;
        const auto w = static_cast<size_t>(m_width), h = static_cast<size_t>(m_height);
        const size_t needed = code == McFourCC("YV16") ? 2 * w * h : w * h + 2 * (w / 2) * (h / 2);
        if (code != m_outputCode)
            result = kDecPixelTypeUnsupported;
        else if (!memory || target.GetWidth() != m_width || target.GetHeight() != m_height ||
                 target.GetSize() < needed)
            result = KU_E_INVALIDARG;
        else
        {
            McFrameRecord record{};
            record.fourCC = m_outputCode;
            record.width = static_cast<uint32_t>(m_width);
            record.height = static_cast<uint32_t>(m_height);
            record.planes[0] = memory;
            record.strides[0] = m_width;
            record.strides[1] = record.strides[2] = m_width / 2;
            record.planes[1] = memory + w * h;
            record.planes[2] = code == McFourCC("YV16") ? record.planes[1] + (h / 2) * w
                                                        : record.planes[1] + (w / 2) * (h / 2);
            if (m_stream.Request(0, kMcWritePicture, &record, sizeof record) != 0)
                result = kDecCodecFailed;
        }
        target.Unmap();
        return result;
    }
    if (!m_firstProbe)
        return KU_S_OK;
    m_firstProbe = false;
    McFrameRecord record{};
    if (m_stream.Request(0, kMcWritePicture, &record, sizeof record) != 0)
        return kDecCodecFailed;
    m_pixelType = record.fourCC == McFourCC("YV16") ? kPixelYV16 : record.fourCC == McFourCC("YV12") ? kPixelYV12
                                                                                                      : kPixelI420;
    m_outputCode = CodeOfPixelType(m_pixelType);
    return KU_S_OK;
}

HRESULT MPEG2Decoder::PutData(const uint8_t* data, uint32_t length, int32_t* consumed)
{
    const uint32_t taken = m_stream.Copy(data, length);
    if (consumed)
        *consumed = static_cast<int32_t>(taken);
    return KU_S_OK;
}

HRESULT MPEG2Decoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (m_width == 0 || m_height == 0)
        return KU_E_UNEXPECTED;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// MPEG4Decoder

MPEG4Decoder::~MPEG4Decoder()
{
    m_stream.Reset(nullptr);
    m_library.Unload();
}

HRESULT MPEG4Decoder::LoadModule()
{
    if (m_library.IsLoaded())
        return KU_S_OK;
    std::string message;
    if (!m_library.Load("mc_dec_mp4v", message))
        return kDecModuleMissing;
    m_open = reinterpret_cast<McOpenVideoFn>(m_library.GetSymbol("open_mpeg4in_Video_stream_ex"));
    return m_open ? KU_S_OK : kDecModuleMissing;
}

HRESULT MPEG4Decoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (!m_stream)
    {
        const HRESULT hr = LoadModule();
        if (hr < 0)
            return hr;
        m_stream.Reset(m_open(&CodecResourceCallback, 0, 0));
        if (!m_stream)
            return kDecCodecFailed;
    }
    return ApplyOptions();
}

HRESULT MPEG4Decoder::ApplyOptions()
{
    m_stream.Request(0, kMcRestart);
    m_stream.Request(0x400010, kMcOptionWord);
    m_stream.Request(1, kMcOptionB7);
    m_stream.Request(1, kMcOptionB5);
    m_stream.Request(0, kMcEndProbe);
    return m_stream.Request(0, kMcCommitOptions) != 0 ? kDecCodecFailed : KU_S_OK;
}

HRESULT MPEG4Decoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                           const std::shared_ptr<IParameterList>*, const uint8_t* codecData, uint32_t codecLength,
                           const uint8_t*, int32_t)
{
    HRESULT hr = LoadModule();
    if (hr < 0)
        return hr;
    const DecoderFormatSettings copy = settings ? *settings : DecoderFormatSettings();
    if ((hr = Configure(&copy)) < 0)
        return hr;
    m_stream.Request(0, kMcRestart);
    m_stream.Request(0, kMcOptionB3);
    uint32_t answer = FeedHeaders(m_stream, codecData, codecLength);
    if (!(answer & kMcNewSequence))
    {
        static const uint8_t startCode[3] = {0, 0, 1};
        m_stream.Copy(startCode, sizeof startCode);
        answer = m_stream.Request(0, kMcState);
    }
    if (answer & kMcNewSequence)
    {
        const void* sequence = m_stream.RecordPointer(kMcSequenceInformation);
        if (!sequence)
            return kDecCodecFailed;
        uint32_t width = static_cast<uint32_t>(ReadInt32(sequence, 0));
        uint32_t height = static_cast<uint32_t>(ReadInt32(sequence, 4));
        if (answer & kMcSizeExtension)
            if (const void* extent = m_stream.RecordPointer(kMcPictureExtent))
                width += static_cast<uint32_t>(ReadInt32(extent, 12)),
                    height += static_cast<uint32_t>(ReadInt32(extent, 16));
        if (!SizeAccepted(width, height))
            return KU_E_INVALIDARG;
        m_width = static_cast<int32_t>(width);
        m_height = static_cast<int32_t>(height);
    }
    if (m_width == 0 || m_height == 0)
        return kDecCodecFailed;
    return ApplyOptions();
}

HRESULT MPEG4Decoder::QueryStatus(uint8_t* ready)
{
    if (ready)
        *ready = 0;
    for (int rounds = 0; rounds < 4096; ++rounds)
    {
        const uint32_t flags = m_stream.Request(0, kMcState);
        if (flags == 0)
            break;
        if (flags & kMcNewSequence)
        {
            const void* sequence = m_stream.RecordPointer(kMcSequenceInformation);
            if (sequence)
            {
                const auto width = static_cast<uint32_t>(ReadInt32(sequence, 0));
                const auto height = static_cast<uint32_t>(ReadInt32(sequence, 4));
                if (SizeAccepted(width, height))
                    m_width = static_cast<int32_t>(width), m_height = static_cast<int32_t>(height);
            }
        }
        if (flags & kMcNewPicture)
            if (const void* picture = m_stream.RecordPointer(kMcAudioInformation))
                m_frameInfo.values[0] = ReadInt32(picture, 4);
        if ((flags & kMcPictureMask) && (flags & kMcPictureReady))
        {
            if (ready)
                *ready = 1;
            return KU_S_OK;
        }
    }
    return KU_S_OK;
}
