// Figures of the render road: frames per second through the XAVC Intra muxer
// alone (1080p25 AVC-Intra units made by ffmpeg, two 24-bit sound channels)
// and through the converting video stream (1080 I420 scaled to 720), with
// the load average. The encoder's share is not in these figures: the render
// files that drive the encoder are not part of this build yet.
//
//   build/bench/RenderBench [frames]   (default 250)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fileio/ConvertVideoStreams.h"
#include "fileio/tests/TestStreams.h"
#include "imaging/ImageBuffers.h"
#include "mxfwriter/XavcCBGMuxer.h"
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> AccessUnits(const std::string& bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            starts.push_back(i > 0 && bytes[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    std::vector<std::string> units;
    size_t unitStart = 0;
    bool haveSlice = false;
    for (size_t start : starts) {
        size_t h = start;
        while (bytes[h] == 0)
            ++h;
        ++h;
        const int type = bytes[h] & 0x1F;
        const bool slice = type >= 1 && type <= 5;
        if (haveSlice && ((type >= 6 && type <= 9) || (slice && (uint8_t(bytes[h + 1]) & 0x80)))) {
            units.push_back(bytes.substr(unitStart, start - unitStart));
            unitStart = start;
            haveSlice = false;
        }
        haveSlice = haveSlice || slice;
    }
    units.push_back(bytes.substr(unitStart));
    return units;
}

double MuxerFramesPerSecond(const std::vector<std::string>& units, int frames, const std::string& path)
{
    XavcCBGMuxer muxer(frames, true);
    VideoStreamFormat v;
    v.imageAttributes = MakeImageAttributes(1920, 1080, 8192);
    v.frameRate = 25;
    KuAudioStreamDesc a;
    a.formatId = kAudioFormatLinearPcm;
    a.sampleRate = 48000;
    a.channelCount = 2;
    a.bitsPerSample = 24;
    a.bytesPerFrame = 6;
    if (muxer.open(&v, 1, &a, 2, path) != 0)
        return 0;
    std::vector<uint8_t> sound(1920 * 3, 0);
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) {
        muxer.addAudio(0, sound.data(), int32_t(sound.size()));
        muxer.addAudio(1, sound.data(), int32_t(sound.size()));
        const std::string& unit = units[size_t(f) % units.size()];
        muxer.addVideo(false, MuxerFrame{unit.data(), int32_t(unit.size()), nullptr, 0});
    }
    // The queues hold at most four edit units: closing after the last push
    // waits for the worker to drain them.
    for (int i = 0; i < 2000 && muxer.renderSource()->getMetadata().duration >= 0 &&
                    muxer.driver() && muxer.driver()->editUnitCount() < frames;
         ++i)
        usleep(1000);
    const HRESULT r = muxer.close(false);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r == 0 ? frames / seconds : 0;
}

double ConvertFramesPerSecond(int frames)
{
    auto pool = MakeImagePool();
    auto source = std::make_shared<TestVideoStream>(frames, 1920, 1080, 8192);
    ConvertReadVideoStream stream(pool);
    if (stream.Init(source, 1280, 720, 8192, 25, 1.0, 0) != 0)
        return 0;
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) {
        std::shared_ptr<IImage> image;
        if (stream.GetFrame(f, &image) != 0)
            return 0;
    }
    return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 250;
    if (argc > 2 || (argc == 2 && (frames = std::atoi(argv[1])) <= 0)) {
        std::fprintf(stderr, "usage: RenderBench [FRAMES]\n"
                             "  frames per second of the XAVC Intra muxer alone and of a converting video\n"
                             "  stream over FRAMES frames (250), with the load average\n");
        return 2;
    }
    char folder[] = "/tmp/kurenderbenchXXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    const std::string h264 = dir + "/ai.h264";
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 1 -c:v libx264 "
                             "-pix_fmt yuv422p10le -x264-params avcintra-class=100 -f h264 '" + h264 + "'";
    if (std::system(make.c_str()) != 0)
        return 1;
    std::ifstream in(h264, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::vector<std::string> units = AccessUnits(bytes.str());

    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
    std::printf("XAVC Intra 1080p25 muxer alone:     %8.1f frames/s (%d frames)\n",
                MuxerFramesPerSecond(units, frames, dir + "/bench.mxf"), frames);
    std::printf("converting stream 1080 -> 720 I420: %8.1f frames/s\n", ConvertFramesPerSecond(frames));
    std::printf("load average after:  %s\n", kuvobench::LoadAverage().c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
