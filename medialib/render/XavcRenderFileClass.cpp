#include "render/XavcRenderFileClass.h"

#include <cstdio>
#include <cstring>

#include "core/GuidNames.h"
#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "fileio/RateRationals.h"
#include "fileio/RenderSettings.h"
#include "params/IParameterList.h"
#include "render/KuvoXavcRenderFile.h"
#include "render/XavcRenderFile.h"

namespace {

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

int32_t RowPixelType(const std::shared_ptr<IParameterList>& settings)
{
    int32_t pixelType = 0;
    if (settings)
        GetIntParameter(settings, u"PixelType", &pixelType);
    return pixelType;
}

} // namespace

const char16_t* XavcIntraEncoderSuffix(int32_t pixelType)
{
    return pixelType == 4098 || pixelType == 8192 ? u" (Kuvo)" : u" (MainConcept)";
}

int32_t AudioMaxSampleFrameSize(uint32_t rateNumerator, uint32_t rateDenominator)
{
    const double rate = double(rateNumerator) / double(rateDenominator);
    const int32_t n = static_cast<int32_t>(48000.0 / rate + 0.5);
    if (n < 1024)
        return 1024;
    return (n + 31) / 32 * 32;
}

HRESULT WriteRenderPresetSettings(const std::shared_ptr<IParameterList>& list, const GUID& classId,
                                  const RenderPresetEntryEx& row, const _KuString& name)
{
    HRESULT hr = SetStringParameter(list, u"FIOGuidOwner", GuidToName(classId));
    if (hr >= 0)
        hr = SetStringParameter(list, u"FIOTemplateName", name);
    if (hr >= 0)
        hr = SetStringParameter(list, u"FIOTemplateNameLocalized", name);
    if (hr >= 0)
        hr = SetTemplateGuidParameter(list, GuidToString(row.presetId));
    const int32_t channels = row.audioChannels ? row.audioChannels : 8;
    const int32_t bits = row.audioBitsPerSample ? row.audioBitsPerSample : 24;
    KuAudioStreamDesc audio;
    audio.formatId = kAudioFormatLinearPcm;
    audio.sampleRate = 48000.0;
    audio.channelCount = static_cast<uint32_t>(channels);
    audio.bitsPerSample = static_cast<uint32_t>(bits);
    audio.bytesPerFrame = static_cast<uint32_t>(channels * bits / 8);
    audio.framesPerPacket = 1;
    audio.bytesPerPacket = audio.bytesPerFrame;
    audio.channelFlags = channels == 8 ? 255u : 3u;
    if (hr >= 0)
        hr = WriteAudioInputSettings(list, audio);
    if (hr >= 0)
        hr = SetIntParameterInGroup(list, u"AudioCodecSettings", u"AudioMaxSampleFrameSize",
                                    AudioMaxSampleFrameSize(static_cast<uint32_t>(row.video.frameRateNumerator),
                                                            static_cast<uint32_t>(row.video.frameRateDenominator)));
    VideoStreamFormat video;
    video.imageAttributes = MakeImageAttributes(row.video.width, row.video.height, static_cast<uint32_t>(row.video.pixelType));
    video.rateNumerator = static_cast<uint64_t>(row.video.frameRateNumerator);
    video.rateDenominator = static_cast<uint32_t>(row.video.frameRateDenominator);
    video.frameRate = double(row.video.frameRateNumerator) / double(row.video.frameRateDenominator);
    video.interlaceType = row.video.interlaceType;
    video.pixelAspectRatio = row.video.pixelAspectRatio;
    video.bitRate = row.video.bitRate;
    if (hr >= 0)
        hr = WriteVideoInputSettings(list, video);
    return hr;
}

HRESULT XavcRenderFileClass::GetTemplates(std::vector<KuRenderTemplate>& templates)
{
    GUID classId{};
    GetClassID(&classId);
    HRESULT hr = 0;
    for (const RenderPresetEntry& row : XavcIntraRenderPresets().rows) {
        auto list = CreateParameterList();
        const _KuString name = row.displayName + XavcIntraEncoderSuffix(row.video.pixelType);
        hr = WriteRenderPresetSettings(list, classId, RenderPresetEntryEx(row), name);
        if (hr >= 0)
            templates.push_back(KuRenderTemplate{list});
    }
    return hr;
}

HRESULT XavcRenderFileClass::MakeSettings(std::shared_ptr<IParameterList>& settings,
                                          const std::shared_ptr<IParameterList>& input, int32_t flags)
{
    VideoStreamFormat format;
    HRESULT hr = ReadVideoInputSettings(input, &format);
    if (hr < 0)
        return hr;
    KuVideoStreamDesc desc;
    desc.width = format.imageAttributes->GetWidth();
    desc.height = format.imageAttributes->GetHeight();
    desc.pixelAspectRatio = format.pixelAspectRatio;
    uint32_t numerator = 0, denominator = 0;
    FrameRateToRational(&numerator, &denominator, format.frameRate);
    desc.frameRateNumerator = static_cast<int32_t>(numerator);
    desc.frameRateDenominator = static_cast<int32_t>(denominator);
    desc.interlaceType = format.interlaceType;
    desc.pixelType = static_cast<int32_t>(format.imageAttributes->GetPixelType());
    desc.bitRate = format.bitRate;
    RenderPresetEntryEx row;
    PresetMatchKind kind{};
    hr = MatchRenderPreset(XavcIntraRenderPresets(), desc, flags == 1 ? 1 : 0, row, kind);
    if (hr < 0)
        return hr;
    GUID classId{};
    GetClassID(&classId);
    if (kind == PresetMatchKind::Exact) {
        // The settings are the input list itself. Its audio becomes the row's
        // (24-bit integer PCM with the per-frame sample limit) with the
        // input's channel count: the render file writes integer samples and
        // refuses audio without that limit, and an input's audio may be
        // float (the renderer proxy's is).
        settings = input;
        int32_t channels = 0;
        GetIntParameter(input, RenderSettingsKey::ChannelCount, &channels);
        row.audioChannels = channels > 0 ? channels : 0;
        hr = WriteRenderPresetSettings(settings, classId, row, row.displayName);
        return hr < 0 ? hr : 0;
    }
    if (!settings)
        settings = CreateParameterList();
    hr = WriteRenderPresetSettings(settings, classId, row, row.displayName + XavcIntraEncoderSuffix(row.video.pixelType));
    return hr < 0 ? hr : 0;
}

HRESULT XavcRenderFileClass::CreateRenderFile(std::shared_ptr<IKuRenderFile>& out,
                                              const std::vector<KuRenderTarget>& targets,
                                              const std::vector<std::shared_ptr<IKuReadAudioStream>>& audio,
                                              const std::vector<std::shared_ptr<IKuReadVideoStream>>& video)
{
    if (video.empty() || targets.empty())
        return KU_E_POINTER;
    const int32_t pixelType = RowPixelType(targets.front().settings);
    std::shared_ptr<IKuReadAudioStream> sound = audio.empty() ? nullptr : audio.front();
    try {
        if (pixelType == 4098 || pixelType == 8192) {
            std::printf("KuvoXAVC\n");
            out = std::make_shared<kuvo::XavcRenderFile>(shared_from_this(), targets.front(), sound, video.front());
        } else {
            std::printf("mc XAVC\n");
            out = std::make_shared<XavcRenderFile>(shared_from_this(), targets.front(), sound, video.front());
        }
    } catch (const std::bad_alloc&) {
        return KU_E_OUTOFMEMORY;
    }
    return 0;
}

std::shared_ptr<IKuRenderFileClass> MakeRenderFileClass(const BuiltInClassInfo& info)
{
    if (SameGuid(info.classId, CLSID_XavcRenderClass))
        return std::make_shared<XavcRenderFileClass>(info);
    return std::make_shared<BuiltInRenderFileClass>(info);
}
