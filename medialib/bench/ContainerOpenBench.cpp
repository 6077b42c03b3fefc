// Opening an hour of MP4 and an hour of AVI (90,000 frames each) with the
// library's entry point until the full frame map is there, with the load
// average before and after. The files are made once beside the program
// (build/bench/hour.mp4, build/bench/hour.avi).
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "CLumriFrameMap.h"
#include "CMediaFile.h"
#include "FigureStats.h"

namespace {

constexpr uint32_t kHourFrames = 90000;

std::string BesideProgram(const std::string& name, const std::string& codec)
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
    dir.resize(dir.rfind('/'));
    const std::string p = dir + "/" + name;
    if (access(p.c_str(), R_OK) != 0)
        std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=64x64:rate=25 -t 3600 " + codec +
                     " '" + p + "'")
                        .c_str());
    return p;
}

void OpenHour(benchmark::State& state, const std::string& file)
{
    const std::u16string path(file.begin(), file.end());
    uint32_t frames = 0;
    for (auto _ : state) {
        CMediaFile* media = nullptr;
        if (CMediaFile::OpenFile(path, media) != CMediaFile::kOk || !media) {
            state.SkipWithError("cannot open the hour's file");
            break;
        }
        uint16_t stream = 0;
        CLumriFrameMap* map = nullptr;
        if (media->FindNextVideoStream(stream) == 0 && media->GetFrameMap(&map, stream) == CMediaFile::kOk && map)
            frames = map->GetFrameCount();
        // Closing waits for the parser thread's end, which is not opening.
        state.PauseTiming();
        CMediaFile::CloseFile(media);
        if (frames != kHourFrames) {
            state.SkipWithError("the frame map does not hold the hour's 90,000 frames");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}

void BM_OpenHourMp4(benchmark::State& state)
{
    static const std::string file =
        BesideProgram("hour.mp4", "-c:v libx264 -g 1 -preset ultrafast -crf 51 -x264-params log-level=error");
    OpenHour(state, file);
}

void BM_OpenHourAvi(benchmark::State& state)
{
    static const std::string file = BesideProgram("hour.avi", "-c:v mpeg2video -g 1 -q:v 31");
    OpenHour(state, file);
}

// The parse runs on the file's parser thread: the figure is the time the
// caller waits.
BENCHMARK(BM_OpenHourMp4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenHourAvi)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
