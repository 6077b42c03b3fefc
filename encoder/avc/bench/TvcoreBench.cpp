// Figures of the AVC encoder library's frame: one picture's round trip with
// the stand-in task realizer (through the gateway, and through the core
// with a chosen worker count), and the throughput of a synchronised queue.
// Prints its figures; run by hand: build/bench/tvcore-bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "AvcCoreSettings.h"
#include "CAvcEncCore_C.h"
#include "CAvcEncGateway.h"
#include "FigureArgs.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"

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

} // namespace

int main(int argc, char** argv)
{
    kuvobench::FigureArgs("tvcore-bench\n"
                          "  one picture's round trip through the AVC encoder's gateway and core (p50, p99)\n"
                          "  and the throughput of a synchronised queue; takes no arguments.\n")
        .parse(argc, argv);
    ThroughGateway();
    ThroughCore(1);
    ThroughCore(8);
    QueueThroughput();
    return 0;
}
