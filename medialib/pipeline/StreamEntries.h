// What the decoding pipeline keeps of a parsed file's streams: one entry
// per video stream and per audio stream (the map and format objects stay
// the media file's), the decode options handed from streams to providers
// to decoders, and the codec codes the pipeline tells apart.
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/VideoDecoder.h"

class CameraMetadata;
class CLumriAudioFormat;
class CLumriFrameMap;
class CLumriSampleMap;
class CLumriVideoFormat;
class CMediaFile;
struct StreamDecodeOptions;

// quality, scale, automatic pixel type, pixel type, a word, hardware
// decode, frame rate.
using FrameDecodeParams = DecoderFormatSettings;

FrameDecodeParams FromStreamOptions(const StreamDecodeOptions& options);
StreamDecodeOptions ToStreamOptions(const FrameDecodeParams& params);

struct VideoStreamEntry
{
    uint16_t streamIndex = 0;
    CLumriFrameMap* frameMap = nullptr;
    CLumriVideoFormat* format = nullptr;
    CameraMetadata* cameraMetadata = nullptr;
    uint32_t frameCount = 0;
    uint32_t firstFrame = 0;
    double frameRate = 0.0;
    // The count and first frame were set from replaced (field-pairing)
    // maps; otherwise the count follows the format (a growing file's).
    bool frameCountFixed = false;
};

struct AudioStreamEntry
{
    uint16_t streamIndex = 0;
    CLumriSampleMap* sampleMap = nullptr;
    CLumriAudioFormat* format = nullptr;
};

// Every video (audio) stream of the file, in stream order.
std::vector<VideoStreamEntry> CollectVideoEntries(const CMediaFile& file);
std::vector<AudioStreamEntry> CollectAudioEntries(const CMediaFile& file);

// Numerator over denominator, both as unsigned 32-bit values; 0 without a
// denominator.
double RateOf(uint32_t numerator, uint32_t denominator);
// floor(frames x 10,000,000 / rate + 0.00001), in 100-ns units; 0 for a
// rate that is not above 0.
int64_t FramesToTime(int64_t frames, double rate);

namespace codec {
// The format's flags masked with 0x7F8.
constexpr uint32_t kUncompressed = 8;
constexpr uint32_t kPlenar30 = 16;
constexpr uint32_t kPlenar40 = 24;
constexpr uint32_t kPlenar50 = 32;
constexpr uint32_t kDv25 = 40;
constexpr uint32_t kMpeg2Lgop = 96;
constexpr uint32_t kMpeg4 = 112;
constexpr uint32_t kAvc = 144;
constexpr uint32_t kStrovaZelt = 152;
constexpr uint32_t kXavc = 160;
constexpr uint32_t kXavcS = 168;
constexpr uint32_t kDnxhd = 176;
constexpr uint32_t kProRes = 184;
constexpr uint32_t kHevc = 240;

// 192, 200, 208, 216 and 224 (not 232).
inline bool IsRaw(uint64_t code)
{
    return code >= 192 && code <= 224 && (code - 192) % 8 == 0;
}
} // namespace codec

// The image attributes' flag for an output pixel type: set unless the
// type is 1024 or 1025 or of the four-channel group.
inline bool OutputAttributesFlag(uint32_t pixelType)
{
    return !(pixelType == 1024 || pixelType == 1025 || (pixelType & 0xF00) == 0x100);
}
