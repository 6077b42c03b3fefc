// DecodeBench: pictures per second through the library's decoders for
// AVC-Intra 100, long-GOP AVC, MPEG-2 and DNxHD 1080p files, with one
// decoding thread and with eight (each its own decoder over the whole
// file), beside `ffmpeg -threads N -benchmark -i F -f null -` on the same
// file in the same run, and the load average.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FigureArgs.h"
#include "MxfTestSupport.h"
#include "tools/DecodeDriver.h"
#include "FigureStats.h"

namespace {

// Pictures per second of `threads` decoders each decoding the whole file.
double OurRate(const std::string& path, int threads, uint32_t& frames)
{
    frames = 0;
    std::vector<uint32_t> counts(size_t(threads), 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            DecodeDriver driver;
            std::string message;
            if (!driver.Open(path, message))
                return;
            driver.Decode(driver.FrameCount(), [&](const std::shared_ptr<IImage>&) { return ++counts[size_t(t)], true; },
                          message);
        });
    for (auto& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (uint32_t c : counts)
        frames += c;
    return seconds > 0 ? frames / seconds : 0;
}

// ffmpeg's own pictures per second from its -benchmark line.
double FfmpegRate(const std::string& path, int threads, uint32_t frames)
{
    const std::string out = mxftest::run("ffmpeg -nostdin -threads " + std::to_string(threads) + " -benchmark -i '" +
                                         path + "' -map 0:v:0 -f null - 2>&1");
    const size_t at = out.find("rtime=");
    if (at == std::string::npos)
        return 0;
    const double seconds = std::strtod(out.c_str() + at + 6, nullptr);
    return seconds > 0 ? frames / seconds : 0;
}

} // namespace

int main(int argc, char** argv)
{
    kuvobench::FigureArgs("DecodeBench\n"
                          "  pictures per second through the decoders at one and eight threads beside ffmpeg.\n")
        .parse(argc, argv);
    struct File
    {
        const char* name;
        const char* label;
    } files[] = {{"avci100", "AVC-Intra 100"}, {"longgop", "AVC long GOP"}, {"mpeg2", "MPEG-2 422"},
                 {"dnxhd", "DNxHD 120"}};
    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
    std::printf("%-14s %8s %10s %10s %10s %10s\n", "file", "frames", "ours x1", "ffmpeg -1", "ours x8", "ffmpeg -8");
    for (const File& f : files)
    {
        const std::string path = mxftest::fixture(f.name);
        uint32_t frames1 = 0, frames8 = 0;
        const double one = OurRate(path, 1, frames1);
        const double eight = OurRate(path, 8, frames8);
        std::printf("%-14s %8u %10.1f %10.1f %10.1f %10.1f\n", f.label, frames1, one, FfmpegRate(path, 1, frames1),
                    eight, FfmpegRate(path, 8, frames1));
    }
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
