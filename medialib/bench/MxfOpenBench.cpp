// Opening an hour of MXF (90,000 edit units, an index entry each) with the
// library's entry point until its full frame map is there. The file is made
// once beside the program (build/bench/hour.mxf).
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "CLumriFrameMap.h"
#include "CMediaFile.h"

namespace {

const std::string& HourFile()
{
    static const std::string path = [] {
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
        dir.resize(dir.rfind('/'));
        const std::string p = dir + "/hour.mxf";
        if (access(p.c_str(), R_OK) != 0)
            std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=64x64:rate=25 -t 3600 "
                         "-c:v mpeg2video -g 1 -q:v 31 '" + p + "'").c_str());
        return p;
    }();
    return path;
}

constexpr uint32_t kHourFrames = 90000;

void BM_OpenHourToFrameMap(benchmark::State& state)
{
    const std::u16string path(HourFile().begin(), HourFile().end());
    uint32_t frames = 0;
    for (auto _ : state)
    {
        CMediaFile* file = nullptr;
        if (CMediaFile::OpenFile(path, file) != CMediaFile::kOk || !file)
        {
            state.SkipWithError("cannot open hour.mxf");
            break;
        }
        CXMFMetaChannel* video = nullptr;
        if (file->GetChannelById(&video, 0) == CMediaFile::kOk && video->GetFrameMap())
            frames = video->GetFrameMap()->GetFrameCount();
        // Closing waits for the parser thread's end, which is not opening.
        state.PauseTiming();
        const bool whole = frames == kHourFrames && file->GetParseErrorFlags() == 0;
        CMediaFile::CloseFile(file);
        if (!whole)
        {
            // A figure of a parse that stopped short would not be the
            // opening of the hour.
            state.SkipWithError("the frame map does not hold the hour's 90,000 frames");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
// The parse runs on the file's parser thread: the figure is the time the
// caller waits, not this thread's processor time.
BENCHMARK(BM_OpenHourToFrameMap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
