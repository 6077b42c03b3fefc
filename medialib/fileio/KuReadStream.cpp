#include "fileio/KuReadStream.h"

VideoStreamFormat::VideoStreamFormat()
{
    SetTiming(0.0, 0, 1.0);
}

void VideoStreamFormat::SetTiming(double rate, int32_t interlace, double aspect)
{
    imageAttributes = MakeImageAttributes(0, 0, 0);
    frameRate = rate;
    interlaceType = interlace;
    pixelAspectRatio = aspect;
}

namespace StreamInfoKey {
const char16_t* const VideoStreamFormat = u"kStreamInfo_VideoStreamFormat";
const char16_t* const VideoStreamType = u"kStreamInfo_VideoStreamType";
const char16_t* const VideoColorSampling = u"kStreamInfo_VideoColorSampling";
const char16_t* const VideoBitDepth = u"kStreamInfo_VideoBitDepth";
const char16_t* const VideoAvgBitRate = u"kStreamInfo_VideoAvgBitRate";
const char16_t* const VideoMaxBitRate = u"kStreamInfo_VideoMaxBitRate";
const char16_t* const VideoProfileAndLevel = u"kStreamInfo_VideoProfileAndLevel";
const char16_t* const VideoMaxGOPLength = u"kStreamInfo_VideoMaxGOPLength";
const char16_t* const AudioStreamType = u"kStreamInfo_AudioStreamType";
const char16_t* const AudioBitDepth = u"kStreamInfo_AudioBitDepth";
const char16_t* const AudioBitRate = u"kStreamInfo_AudioBitRate";
const char16_t* const MetadataBitRate = u"kStreamInfo_MetadataBitRate";
const char16_t* const FlipHorizontal = u"kStreamInfo_FlipHorizontal";
const char16_t* const FlipVertical = u"kStreamInfo_FlipVertical";
const char16_t* const StretchAnamorphic = u"kStreamInfo_StretchAnamorphic";
const char16_t* const ColorTemperature = u"kStreamInfo_ColorTemperature";
const char16_t* const ExposureIndex = u"kStreamInfo_ExposureIndex";
const char16_t* const ISOSensitivity = u"kStreamInfo_ISOSensitivity";
const char16_t* const CaptureGammaEquation = u"kStreamInfo_CaptureGammaEquation";
const char16_t* const ASC_CDL = u"kStreamInfo_ASC_CDL";
const char16_t* const GammaForCDL = u"kStreamInfo_GammaForCDL";
const char16_t* const Camera_AE_Mode = u"kStreamInfo_Camera_AE_Mode";
} // namespace StreamInfoKey
