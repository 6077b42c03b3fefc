// capture-figures: 1080p59.94 from two simulated cards through the card
// library, the capture threads and the viewers, on one or eight inputs:
// frame display latency (the firmware's frame to its present, p50 and p99),
// frames dropped and the process's CPU share, per renderer and picture kind.
// The simulated cards run in this process, so the CPU share includes them.
// Qt runs on the offscreen platform; the renderers draw into their windows'
// pictures as on screen.
//
//   capture-figures [--seconds N] [--inputs 1|8]   (both input counts by default)
#include <QApplication>

#include <simcard/SimPciBus.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DirectDrawWidget.h"
#include "FigureArgs.h"
#include "RendererChoice.h"
#include "Zx60Module.h"
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRing = 4096;
constexpr uint32_t kFormat1080p5994 = 32;

// Hands each frame to its input's viewer, as the main controller does, and
// notes when the viewer presented it.
struct Bench : Zx60Delegate {
    std::vector<DirectDrawWidget *> viewers;
    int kind = 1;
    // Tick times by card and frame number (ring), with the frame each slot
    // was last written for: a picture read long after its frame, or the
    // frames of an earlier run, must not meet another frame's time.
    std::array<std::array<std::atomic<int64_t>, kRing>, 2> ticks{};
    std::array<std::array<std::atomic<uint32_t>, kRing>, 2> tickFrames{};
    std::vector<int> cardOf;  // input -> card slot
    std::mutex lock;
    std::vector<double> latenciesMs;
    std::vector<uint32_t> lastFrame;
    std::vector<uint64_t> shown;

    void frameReceived(int index, int width, int height, const unsigned char *pixels, int timecode, int userBits,
                       int k) override
    {
        if (k != kind || index < 0 || index >= int(viewers.size()))
            return;
        CapturedImageDesc d;
        d.width = width;
        d.height = height;
        d.pixels = pixels;
        d.kind = k;
        d.timecode = uint32_t(timecode);
        d.userBits = uint32_t(userBits);
        viewers[size_t(index)]->slotThreadPaint(d);
        const int64_t now = Clock::now().time_since_epoch().count();
        // The simulated card's pictures begin with their frame number.
        uint32_t n = 0;
        std::memcpy(&n, pixels, sizeof n);
        const size_t card = size_t(cardOf[size_t(index)]);
        const int64_t tick = ticks[card][n % kRing].load();
        const bool ofThisFrame = tickFrames[card][n % kRing].load() == n;
        std::lock_guard<std::mutex> g(lock);
        if (ofThisFrame && tick > 0 && now >= tick)
            latenciesMs.push_back(double(now - tick) / 1e6);
        if (n != lastFrame[size_t(index)]) {
            lastFrame[size_t(index)] = n;
            ++shown[size_t(index)];
        }
    }
};

struct Run {
    const char *renderer;
    int rendererCode;
    const char *picture;
    int flags, depth, kind;
};

// Two simulated cards for every run: their frames are stepped by the run's
// own clock.
struct Cards {
    simcard::SimPciBus bus;
    std::shared_ptr<simcard::SimCard> card[2];
    Cards()
    {
        for (int slot = 0; slot < 2; ++slot) {
            card[slot] = std::make_shared<simcard::SimCard>(0x90C0);
            bus.addCard(card[slot]);
            simcard::SimFirmware &fw = card[slot]->startFirmware();
            fw.setBoardId(uint32_t(slot + 1));
            fw.setSecondTimecodePacket(true);
            for (int port = 0; port < 4; ++port)
                fw.setInputFormat(port, kFormat1080p5994);
        }
    }
};

void measure(Cards &rig, const Run &run, int inputs, long seconds)
{
    std::shared_ptr<simcard::SimCard> *cards = rig.card;
    Zx60Module::setLibFactory({});
    Zx60Module::setDiscoveryPauseMs(0);
    Zx60Module *module = Zx60Module::create();
    Zx60InitStatus status;
    if (!module->init(&status) || status.inputCount < inputs || module->configureSystemFormat(kFormat1080p5994) != 0) {
        std::printf("%-4s %-9s %d inputs: the simulated cards did not start (inputs %d)\n", run.renderer, run.picture,
                    inputs, status.inputCount);
        module->stop();
        return;
    }
    g_renderer = run.rendererCode;
    Bench bench;
    bench.kind = run.kind;
    std::vector<std::unique_ptr<DirectDrawWidget>> viewers;
    for (int i = 0; i < inputs; ++i) {
        auto v = std::make_unique<DirectDrawWidget>();
        {
            QMutexLocker lock(&v->lock());
            v->m_bBigView = true;
            v->setupOverlays();
        }
        v->resize(480, 270);
        v->show();
        bench.viewers.push_back(v.get());
        viewers.push_back(std::move(v));
    }
    QCoreApplication::processEvents();
    bench.lastFrame.assign(size_t(inputs), UINT32_MAX);
    bench.shown.assign(size_t(inputs), 0);
    for (int i = 0; i < inputs; ++i) {
        KvbIf::ResourceRecord r{};
        module->input(i)->sdi()->GetResourceInfo(&r);
        bench.cardOf.push_back(r.slotNumber == 1 ? 1 : 0);
        Zx60Input *in = module->input(i);
        if (!in->configure(int(kFormat1080p5994), 2, run.depth, run.flags)) {
            std::printf("input %d: configure failed\n", i);
            module->stop();
            return;
        }
        in->bufMng().setDelegate(&bench, i);
    }
    for (int i = 0; i < inputs; ++i)
        module->input(i)->start();

    // The frame clock of both cards: 60000/1001 frames a second.
    std::atomic<bool> running{true};
    std::atomic<uint64_t> ticks{0};
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1001.0 / 60000.0));
    const double cpu0 = kuvobench::CpuSeconds();
    const auto start = Clock::now();
    const std::string load0 = kuvobench::LoadAverage();
    std::thread clock([&] {
        auto next = Clock::now();
        while (running) {
            next += period;
            std::this_thread::sleep_until(next);
            for (int slot = 0; slot < 2; ++slot) {
                const uint32_t n = cards[slot]->firmware()->framesGenerated();
                // The frame is made below, so its slot is complete before
                // any picture of it can be read.
                bench.tickFrames[size_t(slot)][n % kRing] = n;
                bench.ticks[size_t(slot)][n % kRing] = Clock::now().time_since_epoch().count();
                cards[slot]->advanceFrames(1);
            }
            ++ticks;
        }
    });
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    running = false;
    clock.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = kuvobench::CpuSeconds() - cpu0;
    for (int i = 0; i < inputs; ++i)
        module->input(i)->bufMng().setDelegate(nullptr, i);
    module->stop();
    std::lock_guard<std::mutex> g(bench.lock);
    uint64_t shown = 0;
    for (uint64_t s : bench.shown)
        shown += s;
    const uint64_t expected = ticks.load() * uint64_t(inputs);
    std::printf("%-4s %-9s %d input%s  latency p50 %6.2f ms p99 %6.2f ms  dropped %6llu of %7llu  CPU %5.1f %% of one "
                "core (%4.1f %% of %u)  load %s -> %s\n",
                run.renderer, run.picture, inputs, inputs == 1 ? " " : "s", kuvobench::Percentile(bench.latenciesMs, 0.5),
                kuvobench::Percentile(bench.latenciesMs, 0.99),
                (unsigned long long)(expected > shown ? expected - shown : 0), (unsigned long long)expected,
                100.0 * cpu / wall, 100.0 * cpu / wall / std::thread::hardware_concurrency(),
                std::thread::hardware_concurrency(), load0.c_str(), kuvobench::LoadAverage().c_str());
    std::fflush(stdout);
    viewers.clear();
}

}  // namespace

int main(int argc, char **argv)
{
    long seconds = 60, inputs = 0;
    kuvobench::FigureArgs("capture-figures [--seconds N] [--inputs 1|8]\n"
                          "  1080p59.94 from two simulated cards to the viewers: display latency, frames\n"
                          "  dropped, CPU share, by renderer (GDI, Direct3D 11 stand-in) and picture kind.\n")
        .option("--seconds", &seconds, 1, 3600)
        .option("--inputs", &inputs, 0, 8)
        .parse(argc, argv);
    if (inputs != 0 && inputs != 1 && inputs != 8) {
        std::fprintf(stderr, "--inputs is 1 or 8\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Resized BGRx pictures (the viewers' usual capture) and baseband 4:2:2
    // (the cut-out's); GDI draws only the four-byte one.
    const Run runs[] = {{"GDI", 1, "resized", 6, 2, 1},
                        {"D3D", 3, "resized", 6, 2, 1},
                        {"D3D", 3, "baseband", 5, 0, 3}};
    std::printf("1080p59.94, %ld s a run, %u cores\n", seconds, std::thread::hardware_concurrency());
    Cards rig;
    for (int n : {1, 8}) {
        if (inputs != 0 && n != inputs)
            continue;
        for (const Run &r : runs)
            measure(rig, r, n, seconds);
    }
    return 0;
}
