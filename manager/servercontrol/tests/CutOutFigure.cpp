// Prints the time the cut-out conversion takes: the holder's set-up (its two
// zoom-range searches), one key frame, and one 90-second list part.
// Run: build/bench/ServerControlCutOutFigure

#include "CutOutControlData.h"
#include "CutoutCalculator.h"
#include "FigureArgs.h"
#include "ServerFileInfo.h"

#include <chrono>
#include <cstdio>

namespace {

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    kuvobench::FigureArgs("ServerControlCutOutFigure\n"
                          "  time of the cut-out conversion: holder set-up, one key frame, one 90-second\n"
                          "  list part; takes no arguments.\n")
        .parse(argc, argv);
    auto start = std::chrono::steady_clock::now();
    CutoutCalculator calc;
    std::printf("holder set-up with zoom range: %.2f ms\n", millisSince(start));

    start = std::chrono::steady_clock::now();
    setCutOutPictureSizes(calc, 4096, 2160, 1920, 1080);
    std::printf("new source size with zoom range: %.2f ms\n", millisSince(start));

    CutOutKeyFrames frames;
    for (int i = 0; i < 6000; ++i)
        frames.append({float(200 + i % 3600), float(150 + (i * 7) % 1800), float(100 + i % 500)});
    ServerFileInfo file;
    file.frameRate = 29;
    start = std::chrono::steady_clock::now();
    const CutOutListPart part = cutOutListPart(calc, QStringLiteral("FIG"), file, frames);
    const double ms = millisSince(start);
    std::printf("list part of %d key frames (of 6000): %.2f ms, %.2f us per key frame\n", part.keyFrames, ms,
                ms * 1000.0 / part.keyFrames);
    return 0;
}
