#include "render/KuvoXavcRenderFile.h"

#include "encoders/KuvoXavcEncoder.h"
#include "render/XavcRenderFile.h"

namespace kuvo {

std::shared_ptr<IMuxer> XavcRenderFile::CreateMuxer(int64_t frameCount)
{
    const uint32_t width =
        m_videoFormat.imageAttributes ? static_cast<uint32_t>(m_videoFormat.imageAttributes->GetWidth()) : 0;
    return MakeXavcIntraMuxer(width, frameCount, IsWriteSeekable());
}

std::shared_ptr<IEncodeVideo> XavcRenderFile::CreateVideoEncoder()
{
    return MakeKuvoIntraXavcEncoder();
}

HRESULT XavcRenderFile::ChooseEncoderSettings(EncodeOptions* options, EncoderSettings* settings)
{
    if (!m_encoder || !settings)
        return KU_E_FAIL;
    std::vector<EncoderSettings> templates;
    if (m_encoder->GetTemplates(templates) < 0)
        return KU_E_FAIL;
    int index = -1;
    if (m_encoder->FindTemplate(templates, m_videoFormat, index) < 0 || index < 0)
        return KU_E_FAIL;
    *settings = templates[static_cast<std::size_t>(index)];
    if (options)
        options->groupDelivery = 0;
    return 0;
}

} // namespace kuvo
