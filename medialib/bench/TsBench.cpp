// TsBench: the analysis time of a one-hour M2TS made by the bench (the open
// of the transport-stream reader, which finds duration, rate and start
// time), and frames per second read through the file I/O instance (in the
// decoder's own layout, I420) from a 1080p AVC M2TS beside `ffmpeg
// -benchmark` decoding the same file with one thread and its default
// threads, with the load average. The files are made in a temporary folder and removed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FigureArgs.h"
#include "FigureStats.h"
#include "MxfTestSupport.h"
#include "fileio/CKuFileIo.h"
#include "fileio/KuFileClasses.h"
#include "streams/M2TSReadFileClass.h"

namespace {

bool Make(const std::string& command)
{
    return std::system(("ffmpeg -nostdin -v error -y " + command).c_str()) == 0;
}

// Seconds of a first open of the file through a new reader class (no probe
// cached), and the duration it found.
double AnalysisSeconds(const std::string& path, int64_t& duration)
{
    auto readerClass = std::make_shared<M2TSReadFileClass>();
    // The class keeps the decoder pool without using it to open.
    readerClass->Initialize(std::shared_ptr<IPEVideoDecoderPool>(reinterpret_cast<IPEVideoDecoderPool*>(1),
                                                                 [](IPEVideoDecoderPool*) {}));
    std::shared_ptr<IKuReadFile> file;
    const std::u16string wide(path.begin(), path.end());
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = readerClass->OpenFile(file, wide);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    duration = hr == 0 && file ? file->GetDuration() : -1;
    if (file)
        file->Close();
    return seconds;
}

// The instance's request for the decoder's own layout (I420 here).
constexpr int kNativeLayout = 65537;

// Frames per second reading every frame once through one instance.
double InstanceRate(const std::string& path, int& frames)
{
    CKuFileIo io;
    const std::u16string wide(path.begin(), path.end());
    const auto start = std::chrono::steady_clock::now();
    frames = io.Open(wide.c_str(), kNativeLayout);
    if (frames <= 0)
        return 0;
    int read = 0;
    for (int frame = 0; frame < frames; ++frame)
    {
        ku_fileio::KuFileIoFrameDesc desc{};
        if (io.ReadFrame(frame, frame + 1, &desc, nullptr, nullptr, nullptr) != 0)
            break;
        if (desc.buffer)
            desc.buffer->Release();
        ++read;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames = read;
    return seconds > 0 ? read / seconds : 0;
}

// threads 0: ffmpeg's default.
double FfmpegRate(const std::string& path, int frames, int threads)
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
    kuvobench::FigureArgs("TsBench\n"
                          "  analysis time of a one-hour M2TS; frames per second read through the instance\n"
                          "  from a 1080p AVC M2TS beside ffmpeg -benchmark.\n")
        .parse(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/tsbench-" + std::to_string(getpid());
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0)
        return 1;
    const std::string clip = dir + "/clip.m2ts", hour = dir + "/hour.m2ts", hd = dir + "/hd.m2ts";
    // An hour: a 20-second small clip repeated by stream copy, so the file
    // has an hour of packets and time stamps at a modest size.
    const bool made =
        Make("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 20 -c:v libx264 "
             "-g 12 -bf 2 -pix_fmt yuv420p -b:v 400k -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 '" + clip + "'") &&
        Make("-stream_loop -1 -i '" + clip + "' -t 3600 -map 0 -c copy -f mpegts -mpegts_m2ts_mode 1 '" + hour +
             "'") &&
        Make("-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 10 -c:v libx264 "
             "-preset veryfast -g 12 -bf 2 -pix_fmt yuv420p -b:v 20M -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 '" +
             hd + "'");
    int rc = 0;
    if (!made)
    {
        std::fprintf(stderr, "TsBench: ffmpeg could not make the files\n");
        rc = 1;
    }
    else
    {
        std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
        int64_t duration = 0;
        const double analysis = AnalysisSeconds(hour, duration);
        std::printf("one-hour M2TS analysis: %.3f s (duration found %.3f s)\n", analysis, duration / 1e7);
        int frames = 0;
        const double ours = InstanceRate(hd, frames);
        std::printf("1080p AVC 20 Mb/s M2TS, %d frames: instance (I420) %.1f frames/s; ffmpeg -benchmark "
                    "-threads 1 %.1f frames/s, default threads %.1f frames/s\n",
                    frames, ours, FfmpegRate(hd, frames, 1), FfmpegRate(hd, frames, 0));
        std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return rc;
}
