// Reading the index of an hour of edit units (90,000 entries): partitions
// located, index table segments parsed and reported. The file is made once
// under build/bench/.
#include "ZarkitReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

const char *hourFile()
{
    static const std::string path = [] {
        const std::string p = "hour.mxf";
        if (access(p.c_str(), R_OK) != 0)
            std::system("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=64x64:rate=25 -t 3600 "
                        "-c:v mpeg2video -g 1 -q:v 31 hour.mxf");
        return p;
    }();
    return path.c_str();
}

struct Count : zarkit::MXFIndexHandler {
    size_t entries = 0;
    void indexTableSegment(const zarkit::IndexTableSegment &s) override { entries += s.indexEntries.size(); }
};

void BM_HourIndex(benchmark::State &state)
{
    const char *path = hourFile();
    size_t entries = 0;
    for (auto _ : state) {
        auto r = zarkit::createZarkitRandomReader(std::make_shared<std::ifstream>(path, std::ios::binary),
                                                  zarkit::ZarkitValidationStrict);
        auto count = std::make_shared<Count>();
        r->setIndexHandler(count);
        r->parse(-1);
        r->readIndex(0, true);
        entries = count->entries;
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_HourIndex)->Unit(benchmark::kMillisecond);

void BM_HourEssenceWalk(benchmark::State &state)
{
    const char *path = hourFile();
    for (auto _ : state) {
        auto r = zarkit::createZarkitRandomReader(std::make_shared<std::ifstream>(path, std::ios::binary),
                                                  zarkit::ZarkitValidationStrict);
        r->parse(-1);
        r->readEssence(0, 0);
    }
}
BENCHMARK(BM_HourEssenceWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
