#include "constants/AvcPresets.h"

#include "params/IParameterList.h"
#include "params/ParamBuilder.h"

namespace {

const std::vector<AvcPresetEntry> g_avcPresets = {
#include "constants/AvcPresetRows.inc"
};

} // namespace

AvcPresetEntry AvcRow(const char16_t* name, int32_t profileId, AvcRaster raster, AvcRate rate, int64_t maxBitRate,
                      int64_t bitRate, int64_t bufferSize, int32_t gopSize, double quality, int32_t referenceFrames)
{
    AvcPresetEntry row;
    row.name = name;
    AvcEncoderSettings& s = row.settings;
    s.width = raster.width;
    s.height = raster.height;
    s.pixelAspectRatio = raster.pixelAspectRatio;
    s.interlaceType = rate.interlaceType;
    s.frameRate = rate.denominator == 0 ? 0.0 : static_cast<double>(rate.numerator) / rate.denominator;
    s.pixelType = 0x2000;
    s.levelId = 0;
    s.variableBitRate = true;
    s.profileId = profileId;
    s.bitRate = bitRate;
    s.maxBitRate = maxBitRate;
    s.bufferSize = bufferSize > 0 ? bufferSize : maxBitRate / 8;
    s.gopSize = gopSize;
    if (quality != -1.0)
        s.quality = quality;
    if (referenceFrames > 0)
        s.referenceFrames = referenceFrames;
    return row;
}

const std::vector<AvcPresetEntry>& AvcPresetTable()
{
    return g_avcPresets;
}

std::vector<AvcPresetEntry> OfferedAvcPresets(bool useHidden)
{
    const std::size_t count = useHidden ? g_avcPresets.size() : kAvcPublicPresets;
    return std::vector<AvcPresetEntry>(g_avcPresets.begin(), g_avcPresets.begin() + count);
}

bool UseHiddenRenderPresets(IParameterList* appSettings)
{
    if (!appSettings)
        return false;
    const ParameterHandle found = appSettings->FindParameter(u"UseHiddenRenderPresets");
    if (!found)
        return false;
    int32_t value = 0;
    appSettings->GetIntValue(found, value);
    return value != 0;
}

HRESULT ParamSetAvcEncoderSettings(const std::shared_ptr<IParameterList>& list, const AvcEncoderSettings& s)
{
    using namespace param_builder;
    if (!list)
        return KU_E_FAIL;
    group_param group(list, u"VideoCodecSettings");
    if (!group.handle())
        return KU_E_FAIL;
    const auto addInt = [&](const char16_t* name, int32_t value) {
        int_param p(list, name);
        if (!p.handle())
            return false;
        group.add(p);
        p.set_value(value);
        return true;
    };
    const auto addInt64 = [&](const char16_t* name, int64_t value) {
        int64_param p(list, name);
        if (!p.handle())
            return false;
        group.add(p);
        p.set_value(value);
        return true;
    };
    const auto addDouble = [&](const char16_t* name, double value) {
        double_param p(list, name);
        if (!p.handle())
            return false;
        group.add(p);
        p.set_value(value);
        return true;
    };
    _KuString pixelText;
    pixelText.Format(u"%d", s.pixelType);
    string_param pixel(list, u"EncoderPixelType");
    const bool written = addInt(u"VideoFrameWidth", s.width) && addInt(u"VideoFrameHeight", s.height) &&
                         addDouble(u"FrameRate", s.frameRate) && addDouble(u"VideoPAR", s.pixelAspectRatio) &&
                         addInt(u"InterlaceType", s.interlaceType) && addInt(u"PixelType", s.pixelType) &&
                         addInt64(u"VideoBitrate", s.bitRate) && addInt64(u"VideoMaxBitrate", s.maxBitRate) &&
                         addInt(u"VideoProfileId", s.profileId) && addInt(u"VideoLevelId", s.levelId) &&
                         addInt64(u"MP4VideoBufferSize", s.bufferSize) &&
                         addInt(u"MP4NumReferenceFrames", s.referenceFrames) && addInt(u"VideoGopSize", s.gopSize) &&
                         addInt(u"VideoIsVBR", s.variableBitRate ? 1 : 0) && addDouble(u"VideoQuality", s.quality) &&
                         pixel.handle();
    if (!written)
        return KU_E_FAIL;
    pixel.set_text(pixelText);
    return KU_S_OK;
}

HRESULT ListAvcPresets(std::vector<std::shared_ptr<IParameterList>>& lists)
{
    for (const AvcPresetEntry& row : g_avcPresets) {
        std::shared_ptr<IParameterList> list = CreateParameterList();
        ParameterHandle name = nullptr;
        if (!list || list->AddParameter(kParameterTypeString, u"FIOTemplateName", &name) < 0)
            continue;
        list->SetStringValue(name, row.name);
        ParamSetAvcEncoderSettings(list, row.settings);
        lists.push_back(std::move(list));
    }
    return KU_S_OK;
}
