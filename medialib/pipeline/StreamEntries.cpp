#include "pipeline/StreamEntries.h"

#include <cmath>

#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "fileio/KuReadStream.h"

FrameDecodeParams FromStreamOptions(const StreamDecodeOptions& options)
{
    FrameDecodeParams params;
    params.quality = options.quality;
    params.scale = options.sizeFactor;
    params.nativeOutput = options.keepNativePixelType;
    params.pixelType = options.outputPixelType;
    params.optionWord = options.reserved[0];
    params.hardware = options.reserved[1] != 0 ? 1 : 0;
    params.frameRate = options.defaultFrameRate;
    return params;
}

StreamDecodeOptions ToStreamOptions(const FrameDecodeParams& params)
{
    StreamDecodeOptions options;
    options.quality = params.quality;
    options.sizeFactor = params.scale;
    options.keepNativePixelType = params.nativeOutput;
    options.outputPixelType = params.pixelType;
    options.reserved[0] = params.optionWord;
    options.reserved[1] = params.hardware;
    options.defaultFrameRate = params.frameRate;
    return options;
}

double RateOf(uint32_t numerator, uint32_t denominator)
{
    return denominator ? static_cast<double>(numerator) / static_cast<double>(denominator) : 0.0;
}

int64_t FramesToTime(int64_t frames, double rate)
{
    if (!(rate > 0.0))
        return 0;
    return static_cast<int64_t>(std::floor(static_cast<double>(frames) * 10000000.0 / rate + 0.00001));
}

std::vector<VideoStreamEntry> CollectVideoEntries(const CMediaFile& file)
{
    std::vector<VideoStreamEntry> entries;
    const uint16_t count = file.GetVideoStreamCount();
    uint16_t index = 0;
    for (uint16_t n = 0; n < count; ++n, ++index) {
        if (file.FindNextVideoStream(index) != 0)
            break;
        VideoStreamEntry entry;
        entry.streamIndex = index;
        file.GetFrameMap(&entry.frameMap, index);
        file.GetVideoFormat(&entry.format, index);
        file.GetCameraMetadata(&entry.cameraMetadata, index);
        if (entry.format) {
            entry.frameCount = entry.format->GetFrameCount();
            entry.firstFrame = static_cast<uint32_t>(entry.format->GetStartOffset());
            entry.frameRate = RateOf(entry.format->GetFPSNumerator(), entry.format->GetFPSDenominator());
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<AudioStreamEntry> CollectAudioEntries(const CMediaFile& file)
{
    std::vector<AudioStreamEntry> entries;
    const uint16_t count = file.GetAudioStreamCount();
    uint16_t index = 0;
    for (uint16_t n = 0; n < count; ++n, ++index) {
        if (file.FindNextAudioStream(index) != 0)
            break;
        AudioStreamEntry entry;
        entry.streamIndex = index;
        file.GetSampleMap(&entry.sampleMap, index);
        file.GetAudioFormat(&entry.format, index);
        entries.push_back(entry);
    }
    return entries;
}
