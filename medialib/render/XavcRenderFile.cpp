#include "render/XavcRenderFile.h"

#include "mxfwriter/XavcCBGMuxer.h"
#include "mxfwriter/XavcVBRMuxer.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"

std::shared_ptr<IMuxer> MakeXavcIntraMuxer(uint32_t width, int64_t frameCount, bool seekable)
{
    if (width <= 1920)
        return std::make_shared<XavcCBGMuxer>(frameCount, seekable);
    return std::make_shared<XavcVBRMuxer>(frameCount);
}

const char16_t* XavcIntraDataRateLabel(uint32_t width)
{
    if (width == 3840 || width == 4096)
        return u"300 VBR";
    if (width == 2048)
        return u"100 VBR";
    return u"";
}

void ApplyXavcIntraPresetChoices(const EncoderSettings& preset, uint32_t width)
{
    if (!preset)
        return;
    if (ParameterHandle pixelType = preset->FindParameter(u"EncoderPixelType"))
        preset->SetIntValue(pixelType, 1);
    const _KuString wanted = XavcIntraDataRateLabel(width);
    ParameterHandle rate = preset->FindParameter(u"EncoderDataRate");
    if (!rate)
        return;
    for (uint32_t i = 0;; ++i) {
        _KuString label;
        if (preset->GetStringAttribute(rate, kAttrChoiceLabel, label, i) < 0 || label.empty())
            return;
        if (label == wanted) {
            preset->SetIntValue(rate, static_cast<int32_t>(i));
            return;
        }
    }
}

std::shared_ptr<IMuxer> XavcRenderFile::CreateMuxer(int64_t frameCount)
{
    const uint32_t width =
        m_videoFormat.imageAttributes ? static_cast<uint32_t>(m_videoFormat.imageAttributes->GetWidth()) : 0;
    return MakeXavcIntraMuxer(width, frameCount, IsWriteSeekable());
}

std::shared_ptr<IEncodeVideo> XavcRenderFile::CreateVideoEncoder()
{
    return nullptr;
}

HRESULT XavcRenderFile::ChooseEncoderSettings(EncodeOptions* options, EncoderSettings* settings)
{
    if (!m_encoder || !settings)
        return KU_E_FAIL;
    std::vector<EncoderSettings> presets;
    HRESULT hr = m_encoder->GetTemplates(presets);
    if (hr < 0)
        return hr;
    int index = -1;
    hr = m_encoder->FindTemplate(presets, m_videoFormat, index);
    if (hr < 0)
        return hr;
    if (index < 0 || static_cast<std::size_t>(index) >= presets.size())
        return KU_E_INVALIDARG;
    const uint32_t width =
        m_videoFormat.imageAttributes ? static_cast<uint32_t>(m_videoFormat.imageAttributes->GetWidth()) : 0;
    ApplyXavcIntraPresetChoices(presets[static_cast<std::size_t>(index)], width);
    *settings = presets[static_cast<std::size_t>(index)];
    if (options)
        options->groupDelivery = 0;
    return 0;
}
