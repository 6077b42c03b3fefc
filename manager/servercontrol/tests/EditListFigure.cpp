// Prints the time to build the edit list of a 300-clip playlist in both
// layouts (median and 99th percentile over repeated builds).
// Run: build/bench/ServerControlEditListFigure [builds]

#include "FigureArgs.h"
#include "VFLObject.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

VFLObject playlist()
{
    VFLObject list;
    list.name = QStringLiteral("PL300");
    list.localServer = 0x11000001;
    for (int i = 0; i < 300; ++i) {
        VFLEntry e;
        e.file.serverSerial = i % 10 == 0 ? 0x22000002u : 0x11000001u;
        e.file.frameRate = 29;
        e.file.length = 3000;
        e.file.fileEntry = QByteArray(432, char(i));
        e.inOffset = 100;
        e.outOffset = 399;
        e.speed = i % 7 == 0 ? 50 : 100;
        e.videoEffectType = i % 3 == 0 ? 1 : 0;
        e.videoEffectDuration = 0x0000000F;
        e.audioEffectType = i % 4 == 0 ? 1 : 0;
        e.audioEffectDuration = 0x00000008;
        if (i % 5 == 0)
            e.swapPoints.append(AudioSwapPoint{200, {2, 1, 4, 3, 6, 5, 8, 7}});
        list.clips.append(e);
    }
    return list;
}

void measure(bool variable, int builds)
{
    std::vector<double> micros;
    micros.reserve(size_t(builds));
    qint64 bytes = 0;
    for (int i = 0; i < builds; ++i) {
        VFLObject list = playlist();
        QByteArray header, file;
        QString error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = list.buildVflFile(&header, &file, &error, variable);
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            std::printf("build failed: %s\n", qPrintable(error));
            return;
        }
        bytes = file.size();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("edit list of 300 clips, %s layout: %lld bytes, p50 %.0f us, p99 %.0f us (%d builds)\n",
                variable ? "variable" : "fixed", static_cast<long long>(bytes), micros[micros.size() / 2],
                micros[std::min(micros.size() - 1, micros.size() * 99 / 100)], builds);
}

} // namespace

int main(int argc, char** argv)
{
    long buildsArg = 200;
    kuvobench::FigureArgs("ServerControlEditListFigure [BUILDS]\n"
                          "  time to build the edit list of a 300-clip playlist in both layouts,\n"
                          "  median and p99 over BUILDS builds (default 200).\n")
        .count(&buildsArg, 1, 1000000)
        .parse(argc, argv);
    const int builds = int(buildsArg);
    measure(false, builds);
    measure(true, builds);
    return 0;
}
