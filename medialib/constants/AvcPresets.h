// The web and device AVC presets of the AVC/AAC MP4 render class: one
// display name and one complete AVC encoder settings record per row, in a
// fixed order. Rows 0 to 41 are always offered; rows 42 to 125 only when the
// application's boolean setting "UseHiddenRenderPresets" is true.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

class IParameterList;

// The settings record of the AVC encoder front-end and the MP4 renderer;
// each field travels under its key in the group "VideoCodecSettings".
struct AvcEncoderSettings
{
    int32_t width = 0;                // "VideoFrameWidth"
    int32_t height = 0;               // "VideoFrameHeight"
    double frameRate = 0.0;           // "FrameRate"
    double pixelAspectRatio = 1.0;    // "VideoPAR"
    int32_t interlaceType = 0;        // "InterlaceType"
    int32_t pixelType = 0x2000;       // "PixelType"
    int64_t bitRate = 0;              // "VideoBitrate"
    int64_t maxBitRate = 0;           // "VideoMaxBitrate"
    int32_t profileId = 2;            // "VideoProfileId"
    int32_t levelId = 0;              // "VideoLevelId"
    int64_t bufferSize = 0;           // "MP4VideoBufferSize"
    int32_t referenceFrames = 2;      // "MP4NumReferenceFrames"
    int32_t gopSize = 0;              // "VideoGopSize"
    bool variableBitRate = true;      // "VideoIsVBR"
    double quality = 1.0;             // "VideoQuality"
};

struct AvcPresetEntry
{
    _KuString name;
    AvcEncoderSettings settings;
};

struct AvcRaster
{
    int32_t width;
    int32_t height;
    double pixelAspectRatio;
};

struct AvcRate
{
    uint32_t numerator;
    uint32_t denominator;
    int32_t interlaceType;
};

constexpr std::size_t kAvcPublicPresets = 42;
constexpr std::size_t kAvcPresetRows = 126;

// A row from its parts: the buffer defaults to an eighth of the maximum bit
// rate, a quality of exactly -1 keeps 1.0, no reference frames keep 2, and a
// zero denominator gives no frame rate.
AvcPresetEntry AvcRow(const char16_t* name, int32_t profileId, AvcRaster raster, AvcRate rate, int64_t maxBitRate,
                      int64_t bitRate, int64_t bufferSize, int32_t gopSize, double quality, int32_t referenceFrames);

// All 126 rows in table order.
const std::vector<AvcPresetEntry>& AvcPresetTable();
// The rows offered: the first family, and the second when useHidden is set.
std::vector<AvcPresetEntry> OfferedAvcPresets(bool useHidden);
// The application's "UseHiddenRenderPresets"; false without settings or
// without that boolean.
bool UseHiddenRenderPresets(IParameterList* appSettings);

// Writes the record into the list: "VideoCodecSettings" with its keys and
// "EncoderPixelType" as the decimal text of the pixel type. 0 or the first
// failure.
HRESULT ParamSetAvcEncoderSettings(const std::shared_ptr<IParameterList>& list, const AvcEncoderSettings& settings);
// One new list per row in table order, named by "FIOTemplateName". 0.
HRESULT ListAvcPresets(std::vector<std::shared_ptr<IParameterList>>& lists);
