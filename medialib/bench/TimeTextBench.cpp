// Conversions per second of each time format code: a frame count to its
// timecode and text and back (the text as the timecode codes write it),
// with the load average. Codes without a rate of their own are counted as
// plain frame numbers.
//   build/bench/TimeTextBench [conversions per code]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FigureArgs.h"
#include "core/KuTimeFormat.h"
#include "FigureStats.h"

namespace {

} // namespace

int main(int argc, char** argv)
{
    long count = 1000000;
    kuvobench::FigureArgs("TimeTextBench [COUNT]\n"
                          "  COUNT conversions frames -> text -> frames per format code (default 1000000).\n")
        .count(&count, 1, 1000000000)
        .parse(argc, argv);
    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
    std::printf("code  rate        conversions/s  (frames -> text -> frames)\n");
    volatile uint64_t sink = 0;
    for (int32_t code = 0; code < kKuTimeFormatCount; ++code) {
        KuTimeFormat format(kKuTimeSamples);
        format.SetFormat(code);
        if (format.GetRate() <= 0)
            format.dFrameRate = 25;
        const bool timecode = format.HasSubsecondField() && format.NominalRate() > 0;
        char text[64];
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            const int64_t frames = (i * 7919) % 2500000;
            if (timecode) {
                const KuTimecode tc = format.FramesToTimecode(frames, false, false);
                std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", tc.hours, tc.minutes, tc.seconds,
                              format.IsDropFrame() ? ';' : ':', tc.frames);
                KuTimecode back;
                char separator = 0;
                std::sscanf(text, "%u:%u:%u%c%u", &back.hours, &back.minutes, &back.seconds, &separator, &back.frames);
                sink += format.TimecodeToFrames(back);
            } else {
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(frames));
                sink += std::strtoull(text, nullptr, 10);
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%4d  %-10.4f  %13.0f%s\n", code, format.GetRate(), count / seconds, timecode ? "" : "  (count)");
    }
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    return sink == 0 ? 1 : 0;
}
