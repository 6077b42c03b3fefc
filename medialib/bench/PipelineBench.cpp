// PipelineBench: frames per second read through the file I/O instance as
// BGRA (the manager's road: reader, frame provider, decoder, conversion)
// for AVC-Intra 100, long-GOP AVC, MPEG-2, DNxHD and DV files. "1" is one
// instance reading every frame in order; "8" is eight instances at once,
// each with its provider's decoder thread, each reading every frame. Beside
// them `ffmpeg -threads N -filter_threads N -benchmark` decoding the same
// file to BGRA (the same passes over the file; its default conversion, not
// the library's full-chroma BT.709 one), and the load average before and
// after. PIPELINE_BENCH_PASSES sets the passes (4), PIPELINE_BENCH_TIMES
// prints when the file opened and each frame came.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "FigureArgs.h"
#include "MxfTestSupport.h"
#include "fileio/CKuFileIo.h"
#include "FigureStats.h"

namespace {

int kPasses = 4;

// Frames read by one instance over `kPasses` passes of the whole file.
uint32_t ReadAll(const std::string& path)
{
    CKuFileIo io;
    const std::u16string wide(path.begin(), path.end());
    const auto opening = std::chrono::steady_clock::now();
    const int frames = io.Open(wide.c_str(), 256);
    if (frames <= 0)
        return 0;
    if (std::getenv("PIPELINE_BENCH_TIMES"))
        std::fprintf(stderr, "open %.1f ms\n",
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count());
    uint32_t read = 0;
    for (int pass = 0; pass < kPasses; ++pass)
        for (int frame = 0; frame < frames; ++frame) {
            ku_fileio::KuFileIoFrameDesc desc{};
            if (io.ReadFrame(frame, frame + 1, &desc, nullptr, nullptr, nullptr) != 0)
                return read;
            if (desc.buffer)
                desc.buffer->Release();
            if (std::getenv("PIPELINE_BENCH_TIMES"))
                std::fprintf(stderr, "frame %d at %.1f ms\n", frame,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening)
                                 .count());
            ++read;
        }
    return read;
}

// Frames per second of `instances` instances reading at once.
double OurRate(const std::string& path, int instances, uint32_t& frames)
{
    std::vector<uint32_t> counts(size_t(instances), 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int i = 0; i < instances; ++i)
        workers.emplace_back([&, i] { counts[size_t(i)] = ReadAll(path); });
    for (auto& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames = 0;
    for (uint32_t c : counts)
        frames += c;
    return seconds > 0 ? frames / seconds : 0;
}

// ffmpeg's frames per second from its -benchmark line, decoding the file
// `kPasses` times to BGRA.
double FfmpegRate(const std::string& path, int threads, uint32_t framesPerRun)
{
    const std::string out = mxftest::run("ffmpeg -nostdin -threads " + std::to_string(threads) +
                                         " -filter_threads " + std::to_string(threads) +
                                         " -benchmark -stream_loop " + std::to_string(kPasses - 1) + " -i '" + path +
                                         "' -map 0:v:0 -vf format=bgra -f null - 2>&1");
    const size_t at = out.find("rtime=");
    if (at == std::string::npos)
        return 0;
    const double seconds = std::strtod(out.c_str() + at + 6, nullptr);
    return seconds > 0 ? framesPerRun / seconds : 0;
}

} // namespace

// With arguments, one file and one instance count: PipelineBench NAME N.
int main(int argc, char** argv)
{
    std::string only;
    long instances = 1;
    kuvobench::FigureArgs("PipelineBench [NAME [INSTANCES]]\n"
                          "  frames per second read as BGRA at one and eight instances beside ffmpeg;\n"
                          "  with NAME (avci100, longgop, mpeg2, dnxhd or dv) only that file at INSTANCES (default 1).\n"
                          "  PIPELINE_BENCH_PASSES passes over each file (4); PIPELINE_BENCH_TIMES the times of each frame.\n")
        .word(&only)
        .count(&instances, 1, 64)
        .parse(argc, argv);
    // Settings files and logs of the library in a folder of the run's own.
    char folder[] = "/tmp/PipelineBench.XXXXXX";
    if (mkdtemp(folder))
        setenv("XDG_DATA_HOME", folder, 1);
    struct File
    {
        const char* name;
        const char* label;
    } files[] = {{"avci100", "AVC-Intra 100"}, {"longgop", "AVC long GOP"}, {"mpeg2", "MPEG-2 422"},
                 {"dnxhd", "DNxHD 120"},       {"dv", "DV 25"}};
    if (const char* passes = std::getenv("PIPELINE_BENCH_PASSES"))
        kPasses = std::max(1, std::atoi(passes));
    if (!only.empty()) {
        if (std::none_of(std::begin(files), std::end(files), [&](const File& f) { return only == f.name; })) {
            std::fprintf(stderr, "%s: no such file (avci100, longgop, mpeg2, dnxhd or dv)\n", only.c_str());
            return 2;
        }
        uint32_t frames = 0;
        const double rate = OurRate(mxftest::fixture(only), int(instances), frames);
        std::printf("%s x%ld: %u frames, %.1f frames/s\n", only.c_str(), instances, frames, rate);
        return 0;
    }
    std::printf("load average before: %s (%u processors)\n", kuvobench::LoadAverage().c_str(),
                std::thread::hardware_concurrency());
    std::printf("%-14s %8s %10s %10s %10s %10s\n", "file", "frames", "ours x1", "ffmpeg -1", "ours x8", "ffmpeg -8");
    for (const File& f : files) {
        const std::string path = mxftest::fixture(f.name);
        uint32_t frames1 = 0, frames8 = 0;
        const double one = OurRate(path, 1, frames1);
        const double eight = OurRate(path, 8, frames8);
        std::printf("%-14s %8u %10.1f %10.1f %10.1f %10.1f\n", f.label, frames1, one, FfmpegRate(path, 1, frames1),
                    eight, FfmpegRate(path, 8, frames1));
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
