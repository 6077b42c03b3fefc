// Render settings lists: what goes into a render ("VideoInputSettings",
// "AudioInputSettings"), which template applies ("FIOGuidTemplate") and the
// video converter's options. Lookups are by parameter name wherever the
// parameter sits in the list.
#pragma once

#include <cstdint>
#include <memory>

#include "fileio/KuReadStream.h"
#include "params/IParameterList.h"

namespace RenderSettingsKey {
constexpr const char16_t* TemplateGuid = u"FIOGuidTemplate";
constexpr const char16_t* VideoGroup = u"VideoInputSettings";
constexpr const char16_t* VideoFrameWidth = u"VideoFrameWidth";
constexpr const char16_t* VideoFrameHeight = u"VideoFrameHeight";
constexpr const char16_t* PixelType = u"PixelType";
constexpr const char16_t* InterlaceType = u"InterlaceType";
constexpr const char16_t* FrameRate = u"FrameRate";
constexpr const char16_t* VideoPAR = u"VideoPAR";
constexpr const char16_t* VideoBitrate = u"VideoBitrate";
constexpr const char16_t* AudioGroup = u"AudioInputSettings";
constexpr const char16_t* AudioFormatID = u"AudioFormatID";
constexpr const char16_t* AudioFormatFlags = u"AudioFormatFlags";
constexpr const char16_t* SampleRate = u"SampleRate";
constexpr const char16_t* ChannelCount = u"ChannelCount";
constexpr const char16_t* BitsPerSample = u"BitsPerSample";
constexpr const char16_t* BytesPerFrame = u"BytesPerFrame";
constexpr const char16_t* FramesPerPacket = u"FramesPerPacket";
constexpr const char16_t* BytesPerPacket = u"BytesPerPacket";
constexpr const char16_t* ChannelFlags = u"ChannelFlags";
// The group's name is spelt as the stored settings have it.
constexpr const char16_t* ConverterGroup = u"VideoSteramConverterSettings";
constexpr const char16_t* ScalingMode = u"ScalingMode";
} // namespace RenderSettingsKey

using SettingsList = std::shared_ptr<IParameterList>;

// The group of that name, added when missing; null when it cannot be had.
ParameterHandle EnsureParameterGroup(const SettingsList& list, const _KuString& group);
HRESULT SetStringParameter(const SettingsList& list, const _KuString& name, const _KuString& text);
HRESULT SetTemplateGuidParameter(const SettingsList& list, const _KuString& text);
// A parameter that exists already keeps its parent.
HRESULT SetInt64ParameterInGroup(const SettingsList& list, const _KuString& group, const _KuString& name,
                                 uint32_t value);
// Found or added int parameter under the group, set to the value.
HRESULT SetIntParameterInGroup(const SettingsList& list, const _KuString& group, const _KuString& name,
                               int32_t value);
HRESULT WriteAudioInputSettings(const SettingsList& list, const KuAudioStreamDesc& description);
HRESULT WriteVideoInputSettings(const SettingsList& list, const VideoStreamFormat& format);
// KU_E_INVALIDARG when the size, pixel type, frame rate or interlace type is missing.
HRESULT ReadVideoInputSettings(const SettingsList& list, VideoStreamFormat* format);
// A fresh list with a new random template GUID and both input groups.
HRESULT MakeInputSettingsList(SettingsList* list, const VideoStreamFormat& format,
                              const KuAudioStreamDesc& description);

// Reads a value by name; KU_E_INVALIDARG (out unchanged) when absent.
HRESULT GetIntParameter(const SettingsList& list, const _KuString& name, int32_t* value);
HRESULT GetInt64Parameter(const SettingsList& list, const _KuString& name, int64_t* value);
HRESULT GetDoubleParameter(const SettingsList& list, const _KuString& name, double* value);

// Reads the audio keys back into a description; KU_E_INVALIDARG when the
// format id, flags, rate, channel count, bits or bytes per frame are missing.
// Frames per packet default to 1, bytes per packet to bytes per frame and
// the channel mask to 0 (every channel).
HRESULT ParamGetAudioFormat(const SettingsList& list, KuAudioStreamDesc* description);
