// kufileio-presets [--hidden] [FRAME [RATE]]
// Lists the presets of every render class with their counts (the hidden
// web and device presets with --hidden), then shows frame FRAME of a stream
// at RATE frames per second (default 29.97) in each of the 23 time formats.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "constants/AudioFileTypes.h"
#include "constants/AvcPresets.h"
#include "constants/ImageSequencePresets.h"
#include "constants/RenderPresets.h"
#include "core/GuidText.h"
#include "core/KuTimeFormat.h"
#include "core/Utf8Text.h"

namespace {

std::string N(const _KuString& text)
{
    return ToUtf8(text);
}

void Header(const char* renderClass, std::size_t count)
{
    std::printf("%s: %zu presets\n", renderClass, count);
}

template <typename Rows>
void VideoRows(const char* renderClass, const Rows& rows)
{
    Header(renderClass, rows.size());
    for (const auto& row : rows)
        std::printf("  %-48s %5dx%-5d %6d/%-5d %c %#07x %12" PRId64 "\n", N(row.displayName).c_str(), row.video.width,
                    row.video.height, row.video.frameRateNumerator, row.video.frameRateDenominator,
                    row.video.interlaceType == 0 ? 'p' : 'i', row.video.pixelType, row.video.bitRate);
}

std::string Timecode(const KuTimecode& tc, double rate, bool drop)
{
    char text[64];
    const char separator = drop ? ';' : ':';
    std::snprintf(text, sizeof text, rate < 100 ? "%02u:%02u:%02u%c%02u%s" : "%02u:%02u:%02u%c%03u%s", tc.hours,
                  tc.minutes, tc.seconds, separator, tc.frames, tc.fieldMark ? "." : "");
    return text;
}

// The position of a point in time in the terms of one format code.
std::string Position(int32_t code, double seconds)
{
    KuTimeFormat format(kKuTimeSamples);
    format.SetFormat(code);
    format.dwSampleRate = 48000;
    const double rate = format.GetRate();
    char text[96];
    const uint64_t whole = static_cast<uint64_t>(seconds);
    switch (code) {
    case kKuTimeClockMilliseconds:
        std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", static_cast<unsigned>(whole / 3600),
                      static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60),
                      static_cast<unsigned>((seconds - whole) * 1000));
        return text;
    case kKuTimeClockSeconds:
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(whole / 3600),
                      static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60));
        return text;
    case kKuTimeClockFrames: {
        format.dFrameRate = 75;
        std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", static_cast<unsigned>(whole / 3600),
                      static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60),
                      static_cast<unsigned>((seconds - whole) * 75));
        return text;
    }
    case kKuTimeSeconds:
    case kKuTimeSecondsAtRate:
    case kKuTimeSeconds14:
        std::snprintf(text, sizeof text, "%.3f", seconds);
        return text;
    case kKuTimeMusical:
    case kKuTimeMusical13: {
        KuMusicalPosition position;
        position.beatsPerBar = 4;
        position.tempo = 120;
        UnitsToBeats(std::llround(seconds * 48000), 48000, position);
        std::snprintf(text, sizeof text, "%u:%u.%u", position.bar + 1, static_cast<unsigned>(position.beat) + 1,
                      static_cast<unsigned>((position.beat - std::floor(position.beat)) * 100));
        return text;
    }
    case kKuTimePair15:
    case kKuTimePair16:
        std::snprintf(text, sizeof text, "%lld+%lld", static_cast<long long>(whole),
                      static_cast<long long>((seconds - whole) * 48000));
        return text;
    case kKuTimePercent:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(seconds / 3600 * 100));
        return text;
    case kKuTimeTimecodeFields:
    case kKuTimeTimecodeFieldsDrop:
        format.dFrameRate = code == kKuTimeTimecodeFields ? 50 : 2 * kKuRate2997;
        return Timecode(format.FramesToTimecode(std::llround(seconds * format.GetRate()), false, true), 25,
                        format.IsDropFrame());
    default:
        break;
    }
    if (rate > 0 && format.HasSubsecondField())
        return Timecode(format.FramesToTimecode(std::llround(seconds * rate), false, false), rate,
                        format.IsDropFrame());
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(seconds * 48000)));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    bool hidden = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hidden") == 0)
            hidden = true;
        else
            args.push_back(argv[i]);
    }
    if (args.size() > 2) {
        std::fprintf(stderr, "usage: kufileio-presets [--hidden] [FRAME [RATE]]\n");
        return 2;
    }
    const int64_t frame = args.empty() ? 17982 : std::atoll(args[0].c_str());
    const double rate = args.size() > 1 ? std::atof(args[1].c_str()) : kKuRate2997;
    if (!(rate > 0) || frame < 0) {
        std::fprintf(stderr, "kufileio-presets: FRAME must not be negative and RATE must be above 0\n");
        return 2;
    }

    VideoRows("DNxHD", DnxhdRenderPresets().rows);
    VideoRows("XAVC Intra", XavcIntraRenderPresets().rows);
    VideoRows("XAVC Long", XavcLongRenderPresets());
    VideoRows("XAVC S", XavcSRenderPresets());
    VideoRows("Zelt", ZeltRenderPresets().rows);
    VideoRows("Borlix", BorlixRenderPresets());
    const std::vector<AvcPresetEntry> avc = OfferedAvcPresets(hidden);
    Header(hidden ? "Web and device AVC (hidden included)" : "Web and device AVC", avc.size());
    for (const AvcPresetEntry& row : avc)
        std::printf("  %-48s %5dx%-5d %8.3f %c %12" PRId64 "\n", N(row.name).c_str(), row.settings.width,
                    row.settings.height, row.settings.frameRate, row.settings.interlaceType == 0 ? 'p' : 'i',
                    row.settings.bitRate);
    Header("WAV and W64", WavRenderPresets().size());
    for (const WavRenderPresetRow& row : WavRenderPresets())
        std::printf("  %6.0f Hz %2d bit %s %2d channels mask %#05x %s\n", row.sampleRate, row.bitsPerSample,
                    row.sampleKind ? "float" : "PCM  ", row.channels, row.channelMask,
                    N(GuidToString(row.presetId)).c_str());
    Header("DPX", DpxRenderPresets().size());
    for (const DpxRenderPresetEntry& row : DpxRenderPresets())
        std::printf("  %s (%d bit)\n", N(row.displayName).c_str(), row.bitDepth);
    Header("OpenEXR", OpenExrRenderPresets().rows.size());
    for (const RenderPresetEntry& row : OpenExrRenderPresets().rows)
        std::printf("  %s\n", N(row.displayName).c_str());

    const double seconds = static_cast<double>(frame) / rate;
    std::printf("frame %lld at %.3f frames per second (time format code %d):\n", static_cast<long long>(frame), rate,
                TimeFormatFromFrameRate(rate, true));
    for (int32_t code = 0; code < kKuTimeFormatCount; ++code)
        std::printf("  %2d %s\n", code, Position(code, seconds).c_str());
    return 0;
}
