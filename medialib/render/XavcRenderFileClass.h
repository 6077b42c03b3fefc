// The XAVC Intra render class: offers one template per XAVC Intra preset
// row and creates the XAVC Intra render file for the row's encoder.
#pragma once

#include "constants/RenderPresets.h"
#include "fileio/BuiltInClasses.h"

class XavcRenderFileClass : public BuiltInRenderFileClass,
                            public std::enable_shared_from_this<XavcRenderFileClass>
{
public:
    using BuiltInRenderFileClass::BuiltInRenderFileClass;

    HRESULT GetTemplates(std::vector<KuRenderTemplate>& templates) override;
    // The preset of the input's video description: an exact match makes the
    // settings the input list itself with the preset's identity; with flags
    // 1 a row of the same raster is taken and written out. 0x8004E1CE when
    // no row fits.
    HRESULT MakeSettings(std::shared_ptr<IParameterList>& settings, const std::shared_ptr<IParameterList>& input,
                         int32_t flags) override;
    // kuvo::XavcRenderFile for the library encoder's pixel types (4098,
    // 8192), XavcRenderFile for the others.
    HRESULT CreateRenderFile(std::shared_ptr<IKuRenderFile>& out, const std::vector<KuRenderTarget>& targets,
                             const std::vector<std::shared_ptr<IKuReadAudioStream>>& audio,
                             const std::vector<std::shared_ptr<IKuReadVideoStream>>& video) override;
};

// " (Kuvo)" for rows of pixel type 4098 or 8192, " (MainConcept)" else.
const char16_t* XavcIntraEncoderSuffix(int32_t pixelType);
// Samples of one frame's audio at 48 kHz, at least 1024, in steps of 32.
int32_t AudioMaxSampleFrameSize(uint32_t rateNumerator, uint32_t rateDenominator);
// A template's settings for a preset row.
HRESULT WriteRenderPresetSettings(const std::shared_ptr<IParameterList>& list, const GUID& classId,
                                  const RenderPresetEntryEx& row, const _KuString& name);
