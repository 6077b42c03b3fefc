// Figures of the AVC encoder library's frame: one picture's round trip with
// the stand-in task realizer (through the gateway, and through the core
// with a chosen worker count), and the throughput of a synchronised queue.
// With --encode FORMAT: pictures per second of whole encodes of noisy
// test pictures through tvcore-encode on 1 and 8 workers, beside libx264
// (intra only, medium preset, 8 threads) at the bit rate the tvcore stream
// reached, with the load average. Prints its figures; run by hand:
// build/bench/tvcore-bench [--encode FORMAT [--pictures N]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AvcCoreSettings.h"
#include "CAvcEncCore_C.h"
#include "CAvcEncGateway.h"
#include "FigureArgs.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"
#include "XavcProfileTable.h"

using namespace tvcore;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 20000;

// The stand-in realizer answers each picture as uncoded: a full round trip.
bool Answered(uint32_t rc) { return rc == 0 || rc == TVENC_ERR_ENCODING; }

void Report(const char* what, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    std::printf("%-44s p50 %7.2f us  p99 %7.2f us  (%zu pictures)\n", what, us[us.size() / 2],
                us[us.size() * 99 / 100], us.size());
}

void ThroughGateway()
{
    CAvcEncGateway g;
    int size;
    tagTVENC_EX_PARAM direct{};
    direct.id = 1068;
    if (g.CreateInstance(8) || g.Initialize(0, 1) || g.SetExParam(&direct, 1) || g.GetHeapSize(&size) ||
        g.Bootup(nullptr, 0)) {
        std::printf("gateway did not boot\n");
        return;
    }
    std::vector<double> us;
    us.reserve(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        const auto start = Clock::now();
        tagTVENC_INPUT_FRAME f{};
        tagTVENC_PIC_TIMING t{};
        t.ticks0 = uint32_t(i % 29) * 8008;
        t.timeScale0 = 240000;
        tagTVENC_RESULT r{};
        if (g.GetFrameForInput(&f, 1) || g.FrameEncode(&f, &t, nullptr) || !Answered(g.GetResult(&r, 2)))
            return;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    char what[64];
    std::snprintf(what, sizeof what, "gateway + core + runtime, %d workers",
                  g.Parameters().runtimeGroup[2]);
    Report(what, us);
}

void ThroughCore(int workers)
{
    AvcCoreSettings s;
    deriveEncoderSettings(s, 0, 1, workers);
    uint32_t counter = 2048;
    CheckAndCompleteParameters(s, counter, 0);
    s.runtimeGroup[2] = workers;
    CAvcEncCore_C core;
    if (core.Bootup(nullptr, 0, &s)) {
        std::printf("core did not boot\n");
        return;
    }
    std::vector<double> us;
    us.reserve(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        const auto start = Clock::now();
        CMpxP16Frame* frame;
        MpxPictureRecord *first, *second;
        tagTVENC_RESULT r{};
        if (core.GetFrameForInput(&frame, &first, &second, 1) || core.FrameEncode(frame, first, 0) ||
            !Answered(core.GetResult(&r, 2)))
            return;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    char what[64];
    std::snprintf(what, sizeof what, "core + runtime, %d worker%s", workers, workers == 1 ? "" : "s");
    Report(what, us);
}

void QueueThroughput()
{
    constexpr int kMessages = 2000000;
    std::vector<MpxMsgPayload> storage(4);
    TCQueueSync_ExtMem<MpxMsgPayload> q;
    q.SetStorage(storage.data(), 4);
    const auto start = Clock::now();
    std::thread consumer([&] {
        MpxMsgPayload m;
        for (int i = 0; i < kMessages; ++i)
            q.Pop(m);
    });
    MpxMsgPayload m{};
    for (int i = 0; i < kMessages; ++i)
        q.Push(m);
    consumer.join();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-44s %7.2f million 128-byte messages per second\n", "queue of 4, one producer, one consumer",
                kMessages / s / 1e6);
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

// Runs a command and answers its wall time in seconds, or -1 when it failed.
double Timed(const std::string& command)
{
    const auto start = Clock::now();
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int EncodeFigure(const std::string& format, long pictures)
{
    const auto* row = kuvo_xavc_encoder::FindXavcProfile(uint32_t(std::atoi(format.c_str())));
    if (!row || row->libraryKind != 0 || !row->progressive) {
        std::fprintf(stderr, "tvcore-bench: %s is not a progressive format of this encoder\n", format.c_str());
        return 2;
    }
    const bool tenBit = row->formatType != 786 && row->formatType != 787;
    const std::string pixels = !tenBit ? "yuv420p" : row->formatType == 1030 ? "yuv420p10le" : "yuv422p10le";
    const std::string size = std::to_string(row->width) + "x" + std::to_string(row->height);
    const std::string rate = std::to_string(row->rateNumerator) + "/" + std::to_string(row->rateDenominator);
    char pattern[] = "/tmp/tvcore-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    const std::string src = dir + "/src.yuv", out = dir + "/out.h264", x264 = dir + "/x264.h264";
    if (Timed("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + size + ":rate=" + rate +
              ",noise=alls=12:allf=t+u' -frames:v " + std::to_string(pictures) + " -pix_fmt " + pixels +
              " -f rawvideo " + src) < 0) {
        std::fprintf(stderr, "tvcore-bench: ffmpeg could not make the pictures\n");
        return 1;
    }
    double bitRate = 0;
    for (int workers : {1, 8}) {
        const double load = LoadAverage();
        const double s = Timed(std::string(TVCORE_ENCODE_TOOL) + " " + format + " " + src + " " + out +
                               " --threads " + std::to_string(workers));
        if (s < 0) {
            std::printf("tvcore %s, %d workers: the encode failed\n", format.c_str(), workers);
            continue;
        }
        const double bytes = double(std::filesystem::file_size(out));
        bitRate = bytes * 8 * row->rateNumerator / row->rateDenominator / double(pictures);
        std::printf("tvcore %s, %d worker%s  %7.2f pictures/s  %6.1f Mbit/s  (load %.2f)\n", format.c_str(),
                    workers, workers == 1 ? " " : "s", double(pictures) / s, bitRate / 1e6, load);
    }
    if (bitRate > 0) {
        const double load = LoadAverage();
        const std::string kbps = std::to_string(long(bitRate / 1000));
        const double s = Timed("ffmpeg -v error -y -f rawvideo -pix_fmt " + pixels + " -s " + size + " -r " + rate +
                               " -i " + src + " -c:v libx264 -preset medium -x264-params keyint=1 -b:v " + kbps +
                               "k -threads 8 -f h264 " + x264);
        if (s < 0)
            std::printf("libx264: the encode failed\n");
        else
            std::printf("libx264 medium keyint=1, 8 threads  %7.2f pictures/s  at %s kbit/s  (load %.2f)\n",
                        double(pictures) / s, kbps.c_str(), load);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string format;
    long pictures = 600;
    kuvobench::FigureArgs("tvcore-bench [--encode FORMAT [--pictures N]]\n"
                          "  one picture's round trip through the AVC encoder's gateway and core (p50, p99)\n"
                          "  and the throughput of a synchronised queue; with --encode, whole encodes of\n"
                          "  N noisy pictures (600) of an XAVC format on 1 and 8 workers beside libx264.\n")
        .option("--encode", &format)
        .option("--pictures", &pictures, 1, 100000)
        .parse(argc, argv);
    if (!format.empty())
        return EncodeFigure(format, pictures);
    ThroughGateway();
    ThroughCore(1);
    ThroughCore(8);
    QueueThroughput();
    return 0;
}
