#include "fileio/RenderSettings.h"

#include "core/GuidNames.h"
#include "core/GuidText.h"
#include "params/ParamBuilder.h"

using namespace param_builder;
namespace K = RenderSettingsKey;

namespace {

template <class Builder, class Value>
void SetChild(const SettingsList& list, group_param& group, const char16_t* name, Value value)
{
    Builder p(list, name);
    p.set_value(value);
    group.add(p);
}

} // namespace

ParameterHandle EnsureParameterGroup(const SettingsList& list, const _KuString& group)
{
    if (!list)
        return nullptr;
    if (ParameterHandle h = list->FindParameter(group))
        return h;
    group_param added(list, group);
    return list->FindParameter(group);
}

HRESULT SetStringParameter(const SettingsList& list, const _KuString& name, const _KuString& text)
{
    if (!list)
        return KU_S_OK;
    if (!list->FindParameter(name))
        string_param added(list, name);
    if (ParameterHandle h = list->FindParameter(name))
        list->SetStringValue(h, text);
    return KU_S_OK;
}

HRESULT SetTemplateGuidParameter(const SettingsList& list, const _KuString& text)
{
    return SetStringParameter(list, K::TemplateGuid, text);
}

HRESULT SetInt64ParameterInGroup(const SettingsList& list, const _KuString& group, const _KuString& name,
                                 uint32_t value)
{
    if (!list)
        return KU_S_OK;
    if (!list->FindParameter(name)) {
        int64_param added(list, name);
        if (ParameterHandle g = EnsureParameterGroup(list, group)) {
            group_param parent(g, list);
            parent.add(added);
        }
    }
    if (ParameterHandle h = list->FindParameter(name))
        list->SetInt64Value(h, int64_t(value));
    return KU_S_OK;
}

HRESULT SetIntParameterInGroup(const SettingsList& list, const _KuString& group, const _KuString& name,
                               int32_t value)
{
    ParameterHandle g = EnsureParameterGroup(list, group);
    if (!g)
        return KU_E_INVALIDARG;
    group_param parent(g, list);
    SetChild<int_param>(list, parent, name.c_str(), value);
    return KU_S_OK;
}

HRESULT WriteAudioInputSettings(const SettingsList& list, const KuAudioStreamDesc& d)
{
    ParameterHandle g = EnsureParameterGroup(list, K::AudioGroup);
    if (!g)
        return KU_E_INVALIDARG;
    group_param group(g, list);
    SetChild<int64_param>(list, group, K::AudioFormatID, int64_t(d.formatId));
    SetChild<int64_param>(list, group, K::AudioFormatFlags, int64_t(d.formatFlags));
    SetChild<double_param>(list, group, K::SampleRate, d.sampleRate);
    SetChild<int_param>(list, group, K::ChannelCount, int32_t(d.channelCount));
    SetChild<int_param>(list, group, K::BitsPerSample, int32_t(d.bitsPerSample));
    SetChild<int_param>(list, group, K::BytesPerFrame, int32_t(d.bytesPerFrame));
    SetChild<int_param>(list, group, K::FramesPerPacket, int32_t(d.framesPerPacket));
    SetChild<int_param>(list, group, K::BytesPerPacket, int32_t(d.bytesPerPacket));
    SetChild<int64_param>(list, group, K::ChannelFlags, int64_t(d.channelFlags));
    return KU_S_OK;
}

HRESULT WriteVideoInputSettings(const SettingsList& list, const VideoStreamFormat& f)
{
    ParameterHandle g = EnsureParameterGroup(list, K::VideoGroup);
    if (!g)
        return KU_E_INVALIDARG;
    group_param group(g, list);
    const IImageAttributes* a = f.imageAttributes.get();
    SetChild<int_param>(list, group, K::VideoFrameWidth, a ? a->GetWidth() : 0);
    SetChild<int_param>(list, group, K::VideoFrameHeight, a ? a->GetHeight() : 0);
    SetChild<int_param>(list, group, K::PixelType, a ? int32_t(a->GetPixelType()) : 0);
    SetChild<int_param>(list, group, K::InterlaceType, f.interlaceType);
    SetChild<double_param>(list, group, K::FrameRate, f.frameRate);
    SetChild<double_param>(list, group, K::VideoPAR, f.pixelAspectRatio);
    if (f.bitRate > 0)
        SetChild<int64_param>(list, group, K::VideoBitrate, f.bitRate);
    return KU_S_OK;
}

HRESULT ReadVideoInputSettings(const SettingsList& list, VideoStreamFormat* format)
{
    if (!format)
        return KU_E_POINTER;
    format->imageAttributes.reset();
    format->frameRate = 0.0;
    format->interlaceType = 0;
    format->pixelAspectRatio = 1.0;
    int32_t width = 0, height = 0, pixelType = 0, interlace = 0;
    double rate = 0.0;
    if (GetIntParameter(list, K::VideoFrameWidth, &width) < 0 || GetIntParameter(list, K::VideoFrameHeight, &height) < 0 ||
        GetIntParameter(list, K::PixelType, &pixelType) < 0 || GetDoubleParameter(list, K::FrameRate, &rate) < 0 ||
        GetIntParameter(list, K::InterlaceType, &interlace) < 0)
        return KU_E_INVALIDARG;
    double aspect = 1.0;
    GetDoubleParameter(list, K::VideoPAR, &aspect);
    int64_t bitRate = 0;
    GetInt64Parameter(list, K::VideoBitrate, &bitRate);
    format->bitRate = bitRate;
    format->imageAttributes = MakeImageAttributes(width, height, uint32_t(pixelType));
    format->frameRate = rate;
    format->interlaceType = interlace;
    format->pixelAspectRatio = aspect;
    return KU_S_OK;
}

HRESULT MakeInputSettingsList(SettingsList* list, const VideoStreamFormat& format,
                              const KuAudioStreamDesc& description)
{
    if (!list)
        return KU_E_POINTER;
    *list = CreateParameterList();
    SetTemplateGuidParameter(*list, GuidToString(CreateGuid()));
    HRESULT r = WriteVideoInputSettings(*list, format);
    if (r >= 0)
        r = WriteAudioInputSettings(*list, description);
    return r;
}

HRESULT GetIntParameter(const SettingsList& list, const _KuString& name, int32_t* value)
{
    ParameterHandle h = list ? list->FindParameter(name) : nullptr;
    if (!h || !value)
        return KU_E_INVALIDARG;
    list->GetIntValue(h, *value);
    return KU_S_OK;
}

HRESULT GetInt64Parameter(const SettingsList& list, const _KuString& name, int64_t* value)
{
    ParameterHandle h = list ? list->FindParameter(name) : nullptr;
    if (!h || !value)
        return KU_E_INVALIDARG;
    list->GetInt64Value(h, *value);
    return KU_S_OK;
}

HRESULT GetDoubleParameter(const SettingsList& list, const _KuString& name, double* value)
{
    ParameterHandle h = list ? list->FindParameter(name) : nullptr;
    if (!h || !value)
        return KU_E_INVALIDARG;
    list->GetDoubleValue(h, *value);
    return KU_S_OK;
}

HRESULT ParamGetAudioFormat(const SettingsList& list, KuAudioStreamDesc* description)
{
    if (!description)
        return KU_E_POINTER;
    int64_t id = 0, flags = 0, mask = 0;
    double rate = 0;
    int32_t channels = 0, bits = 0, frameBytes = 0;
    if (GetInt64Parameter(list, K::AudioFormatID, &id) < 0 || GetInt64Parameter(list, K::AudioFormatFlags, &flags) < 0 ||
        GetDoubleParameter(list, K::SampleRate, &rate) < 0 || GetIntParameter(list, K::ChannelCount, &channels) < 0 ||
        GetIntParameter(list, K::BitsPerSample, &bits) < 0 || GetIntParameter(list, K::BytesPerFrame, &frameBytes) < 0)
        return KU_E_INVALIDARG;
    int32_t framesPerPacket = 1, packetBytes = frameBytes;
    GetIntParameter(list, K::FramesPerPacket, &framesPerPacket);
    GetIntParameter(list, K::BytesPerPacket, &packetBytes);
    GetInt64Parameter(list, K::ChannelFlags, &mask);
    KuAudioStreamDesc d;
    d.formatId = uint32_t(id);
    d.formatFlags = uint32_t(flags);
    d.sampleRate = rate;
    d.channelCount = uint32_t(channels);
    d.bitsPerSample = uint32_t(bits);
    d.bytesPerFrame = uint32_t(frameBytes);
    d.framesPerPacket = uint32_t(framesPerPacket);
    d.bytesPerPacket = uint32_t(packetBytes);
    d.channelFlags = uint32_t(mask);
    *description = d;
    return KU_S_OK;
}
