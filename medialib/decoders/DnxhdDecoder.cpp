#include "decoders/DnxhdDecoder.h"

#include <unistd.h>

#include <mutex>

#include "decoders/DvDecoder.h"
#include "decoders/PlanarConversions.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "platform/NamedSharedMemory.h"

namespace {

std::mutex& UseCountMutex()
{
    static std::mutex mutex;
    return mutex;
}

constexpr const char* kUseCount = "LibUseCount";

// Codec data shorter than this holds no compression identifier.
constexpr uint32_t kDnxhdHeaderBytes = 44;

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Bytes an uncompressed frame of this layout takes.
int64_t UncompressedBytes(int32_t pixelType, int32_t width, int32_t height)
{
    const int64_t w = width, h = height;
    switch (pixelType)
    {
    case kPixelV210: return (w + 47) / 48 * 128 * h;
    case kPixelUYVY:
    case kPixelYUYV: return 2 * w * h;
    case kPixelBGR8: return 3 * w * h;
    case kPixelRGBA8: return 4 * w * h;
    case kPixelI420:
    case kPixelNV12:
    case kPixelYV12: return w * h + 2 * (w / 2) * (h / 2);
    default: return 0;
    }
}

int64_t I420Bytes(int32_t width, int32_t height)
{
    return int64_t(width) * height + 2 * int64_t(width / 2) * (height / 2);
}

} // namespace

std::string DnxhdUseCountName() { return "DNxHDLibCommon_" + std::to_string(getpid()); }

int32_t DnxhdUseCount()
{
    std::lock_guard<std::mutex> lock(UseCountMutex());
    platform::NamedSharedMemory segment;
    if (!segment.Open(DnxhdUseCountName()))
        return -1;
    const int8_t* count = segment.Find(kUseCount);
    return count ? *count : 0;
}

HRESULT LookUpDnxhdCompression(int32_t id, bool eightBit, DnxhdTableRow& row)
{
    row = DnxhdTableRow();
    int32_t* r = row.record;
    r[3] = 1, r[6] = 1, r[8] = 1, r[11] = 16;
    auto size = [&](int32_t w, int32_t h, int32_t v4, int32_t v7) {
        row.width = w, row.height = h, r[4] = v4, r[7] = v7;
    };
    switch (id)
    {
    case 1235: size(1920, 1080, 64, 64); break;
    case 1241: size(1920, 1080, 32, 1); break;
    case 1250: size(1280, 720, 128, 64); break;
    case 1237: case 1238: case 1253: case 1259: case 1256: size(1920, 1080, 64, 64); break;
    case 1242: case 1243: size(1920, 1080, 32, 1); break;
    case 1251: case 1252: size(1280, 720, 128, 64); break;
    case 1244: case 1260: size(1440, 1080, 32, 1); break;
    case 1258: size(960, 720, 128, 64); break;
    default: return kDecUnknownCompression;
    }
    const int32_t w = row.width;
    if (id == 1235 || id == 1241 || id == 1250)
    {
        r[9] = 1, r[0] = 8, r[2] = 1;
        if (eightBit)
            r[1] = 1, r[5] = 1, row.pixelType = kPixelYUYV, row.rowBytes = 2 * w;
        else
            r[1] = 2, r[5] = 1024, row.pixelType = kPixelV210, row.rowBytes = (w + 47) / 48 * 128;
    }
    else if (id == 1256)
    {
        r[9] = 1, r[0] = 2, r[2] = 4, r[1] = 8, r[10] = 1, r[12] = 1;
        row.unit = 8;
        if (eightBit)
            r[5] = 1, row.pixelType = kPixelRGBA8, row.rowBytes = 4 * w;
        else
            r[5] = 16, row.pixelType = kPixelDNxHD444, row.rowBytes = 8 * w;
    }
    else
    {
        r[9] = id == 1244 || id == 1258 || id == 1259 || id == 1260 ? 4 : 1;
        r[0] = 8, r[2] = 1, r[1] = 1, r[5] = 1;
        row.pixelType = kPixelYUYV, row.rowBytes = 2 * w;
    }
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// DNxHDDecoder

DNxHDDecoder::~DNxHDDecoder()
{
    ReleaseCodec();
    UnloadCodecLibrary();
}

HRESULT DNxHDDecoder::LoadCodecLibrary()
{
    std::string message;
    if (!m_library.IsLoaded() && !m_library.Load("DNxHDCodec", message))
        return kDecModuleMissing;
    m_initialize = reinterpret_cast<DNxHDInitializeFn>(m_library.GetSymbol("InitializeAvidOptimizedDNxHDCodec"));
    m_cleanUp = reinterpret_cast<DNxHDFinalCleanUpFn>(m_library.GetSymbol("FinalAvidOptimizedDNxHDCleanUp"));
    m_create = reinterpret_cast<DNxHDCreateFn>(m_library.GetSymbol("CreateAvidOptimizedDNxHDCodec"));
    m_delete = reinterpret_cast<DNxHDDeleteFn>(m_library.GetSymbol("DeleteAvidOptimizedDNxHDCodec"));
    if (m_initialize && m_cleanUp && m_create && m_delete)
        return KU_S_OK;
    m_library.Unload();
    m_initialize = nullptr, m_cleanUp = nullptr, m_create = nullptr, m_delete = nullptr;
    return kDecModuleMissing;
}

HRESULT DNxHDDecoder::UnloadCodecLibrary()
{
    m_library.Unload();
    return KU_S_OK;
}

HRESULT DNxHDDecoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                           const std::shared_ptr<IParameterList>*, const uint8_t* codecData, uint32_t codecLength,
                           const uint8_t*, int32_t)
{
    HRESULT hr = LoadCodecLibrary();
    if (hr < 0)
        return hr;
    const DecoderFormatSettings copy = settings ? *settings : DecoderFormatSettings();
    if ((hr = Configure(&copy)) < 0)
        return hr;
    if (!codecData)
        return KU_E_UNEXPECTED;
    return Prepare(codecData, codecLength);
}

HRESULT DNxHDDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (!m_initialize || !m_create)
        return kDecModuleMissing;
    {
        std::lock_guard<std::mutex> lock(UseCountMutex());
        platform::NamedSharedMemory segment;
        const std::string name = DnxhdUseCountName();
        if (segment.Open(name))
        {
            if (int8_t* count = segment.Find(kUseCount))
                ++*count;
            else
                segment.Construct(kUseCount, 1);
        }
        else if (segment.Create(name, 1024))
            segment.Construct(kUseCount, 1);
        m_initialize();
        m_counted = true;
    }
    if (!m_codec)
        m_codec = m_create();
    return m_codec ? KU_S_OK : kDecCodecFailed;
}

HRESULT DNxHDDecoder::SetUp(bool eightBit, DnxhdTableRow& row)
{
    const HRESULT hr = LookUpDnxhdCompression(m_compression, eightBit, row);
    if (hr < 0)
        return hr;
    m_codec->SetCompressionId(m_compression);
    m_codec->SetParameters(row.record, 2);
    m_codec->SetRowBytes(row.rowBytes);
    m_codec->SetUnit(row.unit);
    return KU_S_OK;
}

HRESULT DNxHDDecoder::Prepare(const uint8_t* data, uint32_t length)
{
    if (!data)
        return KU_E_UNEXPECTED;
    // The identifier lies at bytes 40 to 43: shorter codec data has none.
    if (length < kDnxhdHeaderBytes)
        return KU_E_INVALIDARG;
    if (!m_codec)
        return kDecCodecFailed;
    m_compression = static_cast<int32_t>(BigEndian32(data + 40));
    DnxhdTableRow row;
    const HRESULT hr = LookUpDnxhdCompression(m_compression, false, row);
    if (hr < 0)
        return hr;
    m_width = row.width;
    m_height = row.height;
    m_nativeType = row.pixelType;
    return SetUp(false, row);
}

HRESULT DNxHDDecoder::DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination,
                                  int32_t destinationSize, int32_t pixelType)
{
    if (!m_codec || !destination)
        return kDecCodecFailed;
    DnxhdTableRow row;
    HRESULT hr = KU_S_OK;
    int32_t answer = 0;
    if (m_settings.nativeOutput && pixelType == m_nativeType)
    {
        if ((hr = SetUp(false, row)) < 0)
            return hr;
        answer = m_codec->DecodeFrame(frame, destination, length, destinationSize);
    }
    else if (pixelType == kPixelI420)
    {
        if ((hr = SetUp(true, row)) < 0)
            return hr;
        if (destinationSize < I420Bytes(m_width, m_height))
            return KU_E_INVALIDARG;
        const size_t bytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 2 *
                             (m_compression == 1256 ? 2 : 1);
        if (m_conversion.size() < bytes)
            m_conversion.resize(bytes);
        answer = m_codec->DecodeFrame(frame, m_conversion.data(), length, static_cast<int32_t>(bytes));
        if (answer >= 0)
        {
            if (m_compression == 1256)
                ConvertBgraToI420(m_conversion.data(), destination, m_width, m_height);
            else
                ConvertYuyvToI420(m_conversion.data(), destination, m_width, m_height);
        }
    }
    else if ((m_nativeType == kPixelDNxHD444 && pixelType == kPixelRGBA8) ||
             (m_nativeType == kPixelV210 && pixelType == kPixelYUYV))
    {
        if ((hr = SetUp(true, row)) < 0)
            return hr;
        answer = m_codec->DecodeFrame(frame, destination, length, destinationSize);
    }
    else
        return kDecPixelTypeUnsupported;
    if (answer < 0)
    {
        char text[256] = {};
        m_codec->GetErrorText(answer, text, sizeof text);
        return kDecCodecFailed;
    }
    return hr;
}

HRESULT DNxHDDecoder::ReleaseCodec()
{
    if (m_codec && m_delete)
        m_delete(m_codec);
    m_codec = nullptr;
    m_conversion.clear();
    m_conversion.shrink_to_fit();
    if (!m_counted)
        return KU_S_OK;
    m_counted = false;
    std::lock_guard<std::mutex> lock(UseCountMutex());
    platform::NamedSharedMemory segment;
    const std::string name = DnxhdUseCountName();
    if (segment.Open(name))
    {
        int8_t* count = segment.Find(kUseCount);
        if (count && --*count > 0)
            return KU_S_OK;
        segment.Destroy(kUseCount);
        segment.Close();
        platform::NamedSharedMemory::Remove(name);
    }
    if (m_cleanUp)
        m_cleanUp();
    return KU_S_OK;
}

HRESULT DNxHDDecoder::SetFormat(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    return KU_S_OK;
}

HRESULT DNxHDDecoder::GetFrameSize(int32_t* width, int32_t* height)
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
// UncompVideoDecoder

namespace {

uint32_t Code(const char* c)
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

} // namespace

HRESULT UncompVideoDecoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                                 const std::shared_ptr<IParameterList>* parameters, const uint8_t*, uint32_t,
                                 const uint8_t*, int32_t)
{
    int32_t height = 0, width = 0, fourCC = 0;
    if (!ReadIntParameter(parameters, u"decoder.param.height", height) ||
        !ReadIntParameter(parameters, u"decoder.param.width", width) ||
        !ReadIntParameter(parameters, u"decoder.uncomp.fourcc", fourCC))
        return KU_E_INVALIDARG;
    if (width <= 0 || height <= 0 || width > kMaxDecodedSide || height > kMaxDecodedSide)
        return KU_E_INVALIDARG;
    const auto code = static_cast<uint32_t>(fourCC);
    int32_t type = 0;
    if (code == 0 || code == Code("v210") || code == Code("V210"))
        type = kPixelV210;
    else if (code == Code("2vuy") || code == Code("UYVY"))
        type = kPixelUYVY;
    else if (code == Code("BGR3") || code == Code("BGR8"))
        type = kPixelBGR8;
    else if (code == Code("BGRA"))
        type = kPixelRGBA8;
    else if (code == Code("I420") || code == Code("IYUV") || code == Code("i420") || code == Code("y420"))
        type = kPixelI420;
    else if (code == Code("NV12"))
        type = kPixelNV12;
    else if (code == Code("YUY2") || code == Code("YUYV") || code == Code("yuv2"))
        type = kPixelYUYV;
    else if (code == Code("YV12"))
        type = kPixelYV12;
    else
        return KU_E_INVALIDARG;
    m_width = width, m_height = height, m_fourCC = code, m_nativeType = type;
    Configure(settings);
    return Prepare(nullptr, 0);
}

HRESULT UncompVideoDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    return KU_S_OK;
}

HRESULT UncompVideoDecoder::DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination,
                                        int32_t destinationSize, int32_t pixelType)
{
    if (!frame || !destination || destinationSize < 0)
        return KU_E_INVALIDARG;
    if (pixelType == m_nativeType)
    {
        std::copy(frame, frame + std::min<uint32_t>(length, static_cast<uint32_t>(destinationSize)), destination);
        return KU_S_OK;
    }
    if (pixelType != kPixelI420)
        return kDecPixelTypeUnsupported;
    if (m_nativeType == kPixelNV12 || m_nativeType == kPixelYV12)
        return kDecPixelTypeUnsupported;
    // A frame shorter than its picture, or a destination too small for
    // the result, is refused before anything is written.
    if (int64_t(length) < UncompressedBytes(m_nativeType, m_width, m_height) ||
        destinationSize < I420Bytes(m_width, m_height))
        return KU_E_INVALIDARG;
    switch (m_nativeType)
    {
    case kPixelRGBA8: ConvertBgraToI420(frame, destination, m_width, m_height); return KU_S_OK;
    case kPixelBGR8: ConvertBottomUpBgrToI420(frame, destination, m_width, m_height); return KU_S_OK;
    case kPixelYUYV: ConvertYuyvToI420(frame, destination, m_width, m_height); return KU_S_OK;
    case kPixelUYVY: ConvertUyvyToI420(frame, destination, m_width, m_height); return KU_S_OK;
    case kPixelV210: ConvertV210ToI420(frame, destination, m_width, m_height); return KU_S_OK;
    default: return kDecPixelTypeUnsupported;
    }
}

HRESULT UncompVideoDecoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (m_width == 0 || m_height == 0)
        return KU_E_UNEXPECTED;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return KU_S_OK;
}

HRESULT UncompVideoDecoder::DescribeParameters(const std::shared_ptr<IParameterList>& list)
{
    if (!list)
        return KU_E_INVALIDARG;
    param_builder::group_param group(list, u"decoder.params");
    for (const char16_t* name : {u"decoder.param.width", u"decoder.param.height", u"decoder.uncomp.fourcc"})
    {
        param_builder::int_param p(list, name);
        p.set_value(0);
        group.add(p);
    }
    return KU_S_OK;
}
