// XAVC Intra in MXF over the XAVC encoder library: the synchronous MXF
// render file with the XAVC Intra encoder and the CBG muxer (up to 1920
// pixels wide) or the VBR muxer (wider).
#pragma once

#include "render/MxfVideoEncRenderFile.h"

namespace kuvo {

class XavcRenderFile : public MxfVideoEncRenderFile
{
public:
    using MxfVideoEncRenderFile::MxfVideoEncRenderFile;

protected:
    std::shared_ptr<IMuxer> CreateMuxer(int64_t frameCount) override;
    std::shared_ptr<IEncodeVideo> CreateVideoEncoder() override;
    // The encoder's template for the render's video format; E_FAIL when it
    // offers none.
    HRESULT ChooseEncoderSettings(EncodeOptions* options, EncoderSettings* settings) override;
    std::shared_ptr<RDD18Meta> CreateRDD18Meta() override { return std::make_shared<XavcRDD18Meta>(); }
};

} // namespace kuvo
