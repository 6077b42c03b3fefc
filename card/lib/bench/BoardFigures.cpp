// Figures of the board API on the simulated card: captured HD frames per
// second from the frame tick to the frame read back (stepped as fast as the
// path allows, and free-running at 29.97 frames a second with the CPU time
// it takes), and firmware results decoded per second. Prints them; not part
// of the test run.
#include "CSystemMng.h"
#include "CVmx214Ctrl.h"
#include "FigureArgs.h"

#include <simcard/SimPciBus.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> g_syncs{0};
std::atomic<uint64_t> g_ring{0};

} // namespace

int main(int argc, char** argv)
{
    long framesArg = 100, resultsArg = 20000;
    kuvobench::FigureArgs("card-board-figures [FRAMES [RESULTS]]\n"
                          "  captured HD frames per second (FRAMES, default 100) and firmware results\n"
                          "  decoded per second (RESULTS, default 20000) on the simulated card.\n")
        .count(&framesArg, 1, 1000000)
        .count(&resultsArg, 1, 100000000)
        .parse(argc, argv);
    int frames = int(framesArg);
    int results = int(resultsArg);
    simcard::SimPciBus bus;
    auto card = std::make_shared<simcard::SimCard>(0x90C0);
    card->startFirmware();
    if (bus.addCard(card) < 0) {
        std::fprintf(stderr, "the simulated card did not come up\n");
        return 1;
    }
    auto* ctrl = new qtx60::CVmx214Ctrl();
    uint32_t r = ctrl->Initialise(0, nullptr, nullptr, 0, 0);
    if (r == 0)
        r = ctrl->SetSystemFormat(2, 1, 0, 0, 255);
    if (r == 0)
        r = ctrl->InitSystem(0, 0, 0);
    if (r == 0)
        r = ctrl->EnableInput(0x1001, 0, 0);
    uint32_t syncWords[8] = {};
    if (r == 0)
        r = ctrl->SetBoardCallback([](void*) { ++g_syncs; }, syncWords);
    if (r != 0) {
        std::fprintf(stderr, "board set-up failed: %08x\n", r);
        ctrl->Release();
        return 1;
    }
    std::vector<uint8_t> status(0x2000), frame(4147200);
    auto readFrame = [&]() {
        int32_t last = -1;
        uint32_t width = 0, height = 0;
        uint32_t e = ctrl->ReadStatusArea(status.data(), &last, 1);
        return e ? e : ctrl->ReadInputFrame(frame.data(), &width, &height, status.data() + 0x1000, 0x000);
    };

    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        uint64_t before = g_syncs;
        card->advanceFrames(1);
        while (g_syncs == before)
            std::this_thread::yield();
        if ((r = readFrame()) != 0) {
            std::fprintf(stderr, "capture failed: %08x\n", r);
            break;
        }
    }
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("stepped capture: %d HD frames in %.3f s, %.1f frames/s (tick to frame read)\n", frames, s,
                frames / s);

    // Free-running at the format's rate: the share of one core the capture
    // path takes, simulator included.
    uint64_t captured = 0, seen = g_syncs;
    double cpu0 = kuvobench::CpuSeconds();
    auto wall0 = Clock::now();
    card->runFrames(30000.0 / 1001.0);
    while (Clock::now() - wall0 < std::chrono::seconds(3)) {
        if (g_syncs != seen) {
            seen = g_syncs;
            if (readFrame() == 0)
                ++captured;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    card->runFrames(0);
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf("free-running 29.97: %llu frames in %.2f s, CPU %.1f %% of one core\n",
                static_cast<unsigned long long>(captured), wall, 100.0 * (kuvobench::CpuSeconds() - cpu0) / wall);

    // Results decoded: reports forwarded to the caller's ring.
    std::vector<uint8_t> ring(64 * 256);
    ctrl->SetResultRing([](uint32_t) { ++g_ring; }, 0, ring.data(), static_cast<uint32_t>(ring.size()));
    std::vector<uint32_t> report(32, 0);
    report[0] = 128;
    report[1] = 4 | 0x20 << 8 | 0x31 << 16 | 0xFFu << 24;
    report[31] = 0x5741524E;   // a warning: decoded and forwarded
    uint64_t ring0 = g_ring;
    start = Clock::now();
    for (int i = 0; i < results; ++i) {
        card->injectResult(report);
        // Paced below the driver ring's depth.
        while (g_ring + 8 < ring0 + uint64_t(i) + 1)
            std::this_thread::yield();
    }
    // Until all arrived, or none for a second (a result the driver's ring
    // dropped).
    auto lastArrival = Clock::now();
    for (uint64_t seenResults = g_ring; g_ring < ring0 + uint64_t(results);) {
        if (g_ring != seenResults) {
            seenResults = g_ring;
            lastArrival = Clock::now();
        } else if (Clock::now() - lastArrival > std::chrono::seconds(1)) {
            break;
        }
        std::this_thread::yield();
    }
    s = std::chrono::duration<double>(lastArrival - start).count();
    std::printf("results decoded: %llu in %.3f s, %.0f results/s\n",
                static_cast<unsigned long long>(g_ring - ring0), s, double(g_ring - ring0) / s);
    ctrl->Release();
    return 0;
}
