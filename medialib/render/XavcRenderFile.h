// XAVC Intra in MXF over the MainConcept XAVC Intra encoder: the twin of
// kuvo::XavcRenderFile with the same muxers, which also sets the preset's
// encoder pixel type and, for 2K and 4K pictures, its data rate.
#pragma once

#include "render/MxfVideoEncRenderFile.h"

class XavcRenderFile : public MxfVideoEncRenderFile
{
public:
    using MxfVideoEncRenderFile::MxfVideoEncRenderFile;

protected:
    std::shared_ptr<IMuxer> CreateMuxer(int64_t frameCount) override;
    // The MainConcept encoder module is not in the library: none (the render
    // then fails with KU_E_NO_ENCODER).
    std::shared_ptr<IEncodeVideo> CreateVideoEncoder() override;
    HRESULT ChooseEncoderSettings(EncodeOptions* options, EncoderSettings* settings) override;
    std::shared_ptr<RDD18Meta> CreateRDD18Meta() override { return std::make_shared<XavcRDD18Meta>(); }
};

// The XAVC Intra muxer for a picture width: CBG up to 1920, VBR above.
std::shared_ptr<IMuxer> MakeXavcIntraMuxer(uint32_t width, int64_t frameCount, bool seekable);
// The "EncoderDataRate" label a MainConcept XAVC Intra preset takes for a
// picture width: "300 VBR" at 3840 and 4096, "100 VBR" at 2048, else none.
const char16_t* XavcIntraDataRateLabel(uint32_t width);
// Sets "EncoderPixelType" to 1 and selects the data-rate label for the
// width, each only where the preset has that parameter; the label walk
// stops at the first empty label and compares letter case.
void ApplyXavcIntraPresetChoices(const EncoderSettings& preset, uint32_t width);
