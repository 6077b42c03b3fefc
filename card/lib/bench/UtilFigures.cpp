// Figures of the stream utility on the simulated card: HD frames per second
// through the encode loop (input frame, toy picture reported, read back with
// GetEs) and the latency of GetEs itself (p50, p99). Prints them; not part of
// the test run.  card-util-figures [frames]
#include "CVmx214Ctrl.h"

#include <IVmx214Util.h>
#include <simcard/SimPciBus.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Units
{
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    static void arrived(void* context)
    {
        auto* self = static_cast<Units*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->count;
        self->cv.notify_all();
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    simcard::SimPciBus bus;
    auto card = std::make_shared<simcard::SimCard>(0x90C0);
    auto& firmware = card->startFirmware();
    if (bus.addCard(card) < 0) {
        std::fprintf(stderr, "the simulated card did not come up\n");
        return 1;
    }
    qtx60::IVmx214Util* util = CreateVmx214UtilInstance();
    Units units;
    uint32_t r = util->Initialise(0, nullptr, nullptr, 0, 0);
    if (r == 0)
        r = util->ConfigSystemFormat(0x21, 2, 1);
    if (r == 0)
        r = static_cast<qtx60::CVmx214Ctrl*>(util->GetBoardApi())->EnableInput(0x1001, 0, 0);
    if (r == 0)
        r = util->InitialiseEncoder(Units::arrived, &units, nullptr, nullptr, 0);
    if (r == 0)
        r = util->SetFrame(0, 0, 0, nullptr, 0, 0xFFFFFFFF, 0);
    if (r != 0) {
        std::fprintf(stderr, "set-up failed: %08x\n", r);
        util->Release();
        return 1;
    }
    std::vector<uint8_t> unit(firmware.frameBytes() + 4096);
    std::vector<double> latencies;
    const auto start = Clock::now();
    for (int n = 0; n < frames; ++n) {
        card->advanceFrames(1);
        if (!units.waitFor(n + 1)) {
            std::fprintf(stderr, "picture %d did not arrive\n", n);
            break;
        }
        uint32_t size = 0, end = 0, count = 0;
        const auto before = Clock::now();
        r = util->GetEs(unit.data(), &size, &end, &count, nullptr, 0);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        if (r != 0) {
            std::fprintf(stderr, "GetEs failed: %08x\n", r);
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("encode loop: %zu HD frames in %.3f s = %.1f frames/s (%u-byte toy pictures)\n", latencies.size(),
                seconds, double(latencies.size()) / seconds, static_cast<unsigned>(unit.size() - 4096 + 32));
    std::printf("GetEs latency: p50 %.0f us, p99 %.0f us\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99));
    util->StopEncode(0, 0, 0, 0, -2);
    util->Release();
    return 0;
}
