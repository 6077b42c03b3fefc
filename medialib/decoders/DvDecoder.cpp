#include "decoders/DvDecoder.h"

#include "decoders/PlanarConversions.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"

bool ReadIntParameter(const std::shared_ptr<IParameterList>* list, const char16_t* name, int32_t& value)
{
    if (!list || !*list)
        return false;
    ParameterHandle handle = (*list)->FindParameter(name);
    if (!handle)
        return false;
    (*list)->GetIntValue(handle, value);
    return true;
}

// ---------------------------------------------------------------------------
// DVDecoder

DVDecoder::DVDecoder()
{
    // Every field of the settings starts cleared.
    m_settings.quality = 0;
    m_settings.scale = 0;
    m_settings.nativeOutput = 0;
    m_settings.pixelType = 0;
    m_settings.optionWord = 0;
    m_settings.hardware = 0;
    m_settings.frameRate = 0;
}

DVDecoder::~DVDecoder()
{
    m_conversion.clear();
    if (m_handle)
    {
        m_done(m_handle);
        m_handle = nullptr;
        m_library.Unload();
    }
}

HRESULT DVDecoder::LoadCodecLibrary()
{
    if (m_library.IsLoaded())
        return KU_S_OK;
    std::string message;
    if (!m_library.Load("mc_dec_dv", message))
        return kDecModuleMissing;
    m_new = reinterpret_cast<DvNewDecFn>(m_library.GetSymbol("DVNewDec"));
    m_done = reinterpret_cast<DvDoneDecFn>(m_library.GetSymbol("DVDoneDec"));
    m_decompress = reinterpret_cast<DvDecompressBufferFn>(m_library.GetSymbol("DVDecompressBuffer"));
    m_info = reinterpret_cast<DvGetInfoExFn>(m_library.GetSymbol("DVGetInfoEx"));
    return m_new && m_done && m_decompress && m_info ? KU_S_OK : kDecModuleMissing;
}

HRESULT DVDecoder::UnloadCodecLibrary()
{
    if (m_handle)
    {
        m_done(m_handle);
        m_handle = nullptr;
        m_library.Unload();
    }
    return KU_S_OK;
}

HRESULT DVDecoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                        const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData,
                        uint32_t codecLength, const uint8_t*, int32_t)
{
    HRESULT hr = LoadCodecLibrary();
    if (hr < 0)
        return hr;
    int32_t height = 0;
    if (!ReadIntParameter(parameters, u"decoder.param.height", height))
        return KU_E_INVALIDARG;
    const DecoderFormatSettings copy = settings ? *settings : DecoderFormatSettings();
    if ((hr = ConfigureForHeight(&copy, height)) < 0)
        return hr;
    return Prepare(codecData, codecLength);
}

HRESULT DVDecoder::ConfigureForHeight(const DecoderFormatSettings* settings, int32_t height)
{
    m_width = 720;
    m_height = height;
    return Configure(settings);
}

HRESULT DVDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (!m_new)
        return KU_S_OK;
    m_handle = m_new();
    return m_handle ? KU_S_OK : kDecCodecFailed;
}

HRESULT DVDecoder::SetFormat(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    return KU_S_OK;
}

HRESULT DVDecoder::ReleaseCodec()
{
    m_conversion.clear();
    m_conversion.shrink_to_fit();
    return KU_S_OK;
}

HRESULT DVDecoder::DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t destinationSize,
                               int32_t pixelType)
{
    if (!m_handle || !destination || m_width <= 0 || m_height <= 0 || m_height > kMaxDecodedSide)
        return kDecCodecFailed;
    const int64_t packed = int64_t(m_width) * m_height * 2;
    const uint32_t code = McFourCC("YUYV");
    if (m_settings.nativeOutput && pixelType == kPixelYUYV)
    {
        // The destination must hold the picture before anything is written.
        if (destinationSize < packed)
            return KU_E_INVALIDARG;
        return m_decompress(m_handle, frame, length, destination, 2 * m_width, m_width, m_height, 0, code, 0, 0) == 1
                   ? KU_S_OK
                   : kDecCodecFailed;
    }
    if (pixelType != kPixelI420)
        return kDecPixelTypeUnsupported;
    if (destinationSize < int64_t(m_width) * m_height * 3 / 2)
        return KU_E_INVALIDARG;
    if (m_conversion.empty())
        m_conversion.resize(static_cast<size_t>(packed));
    if (m_decompress(m_handle, frame, length, m_conversion.data(), 2 * m_width, m_width, m_height, 0, code, 0, 0) != 1)
        return kDecCodecFailed;
    ConvertYuyvToI420(m_conversion.data(), destination, m_width, m_height);
    return KU_S_OK;
}

HRESULT DVDecoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (m_width == 0 || m_height == 0)
        return KU_E_UNEXPECTED;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return KU_S_OK;
}

HRESULT DVDecoder::DescribeParameters(const std::shared_ptr<IParameterList>& list)
{
    if (!list)
        return KU_E_INVALIDARG;
    param_builder::group_param group(list, u"decoder.params");
    param_builder::int_param height(list, u"decoder.param.height");
    height.set_value(0);
    group.add(height);
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// SRDecoder

SRDecoder::~SRDecoder() { m_library.Unload(); }

HRESULT SRDecoder::LoadCodecLibrary()
{
    std::string message;
    if (!m_library.IsLoaded() && !m_library.Load("sr_mp4decoder", message))
        return kDecModuleMissing;
    m_create = reinterpret_cast<SrCreateFn>(m_library.GetSymbol("createMP4decAPI"));
    m_destroy = reinterpret_cast<SrDestroyFn>(m_library.GetSymbol("destroyMP4decAPI"));
    if (m_create && m_destroy)
        return KU_S_OK;
    m_library.Unload();
    return kDecModuleMissing;
}

HRESULT SRDecoder::UnloadCodecLibrary()
{
    m_library.Unload();
    return KU_S_OK;
}

HRESULT SRDecoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                        const std::shared_ptr<IParameterList>* parameters, const uint8_t*, uint32_t,
                        const uint8_t* firstFrame, int32_t firstFrameLength)
{
    HRESULT hr = LoadCodecLibrary();
    if (hr < 0)
        return hr;
    int32_t width = 0, height = 0;
    if (!ReadIntParameter(parameters, u"decoder.param.width", width) ||
        !ReadIntParameter(parameters, u"decoder.param.height", height))
        return KU_E_INVALIDARG;
    m_width = width;
    m_height = height;
    Configure(settings);
    return Prepare(firstFrame, firstFrameLength > 0 ? static_cast<uint32_t>(firstFrameLength) : 0);
}

HRESULT SRDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    return KU_S_OK;
}

HRESULT SRDecoder::SetFormat(const DecoderFormatSettings* settings) { return Configure(settings); }

// The SR codec's decoder object is the module's own; without the module
// there is nothing to prepare.
HRESULT SRDecoder::Prepare(const uint8_t*, uint32_t)
{
    return m_create ? kDecCodecFailed : kDecModuleMissing;
}

HRESULT SRDecoder::DecodeFrame(const uint8_t*, uint32_t, uint8_t*, int32_t, int32_t)
{
    return m_create ? kDecCodecFailed : kDecModuleMissing;
}

HRESULT SRDecoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (m_width == 0 || m_height == 0)
        return KU_E_UNEXPECTED;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return KU_S_OK;
}

HRESULT SRDecoder::DescribeParameters(const std::shared_ptr<IParameterList>& list)
{
    if (!list)
        return KU_E_INVALIDARG;
    param_builder::group_param group(list, u"decoder.params");
    param_builder::int_param width(list, u"decoder.param.width");
    param_builder::int_param height(list, u"decoder.param.height");
    width.set_value(0);
    height.set_value(0);
    group.add(width);
    group.add(height);
    return KU_S_OK;
}

HRESULT SRDecoder::SetConfigLead(void*, void*, void*, void*, int32_t lead)
{
    m_lead = lead;
    return KU_S_OK;
}
