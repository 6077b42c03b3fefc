// Figures of the stream utility on the simulated card: HD frames per second
// through the encode loop (input frame, toy picture reported, read back with
// GetEs), the latency of GetEs itself (p50, p99), and HD frames per second
// through the decode loop (SetEs, decoded onto output 1, played into input 0,
// captured with GetRxData). Prints them; not part of the test run.
//   card-util-figures [frames]
#include "CVmx214Ctrl.h"
#include "FigureArgs.h"

#include <IVmx214Util.h>
#include <simcard/SimPciBus.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Frames
{
    static std::mutex mutex;
    static std::condition_variable cv;
    static int count;
    static void arrived(uint32_t)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        cv.notify_all();
    }
    static bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
    }
};
std::mutex Frames::mutex;
std::condition_variable Frames::cv;
int Frames::count = 0;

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

} // namespace

int main(int argc, char** argv)
{
    long framesArg = 200;
    kuvobench::FigureArgs("card-util-figures [FRAMES]\n"
                          "  encode and decode loops of the stream utility on the simulated card\n"
                          "  (FRAMES HD frames, default 200) and the latency of GetEs.\n")
        .count(&framesArg, 1, 1000000)
        .parse(argc, argv);
    const int frames = int(framesArg);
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
    std::printf("GetEs latency: p50 %.0f us, p99 %.0f us\n", kuvobench::Percentile(latencies, 0.5),
                kuvobench::Percentile(latencies, 0.99));
    util->StopEncode(0, 0, 0, 0, -2);

    // Decode loop: chip 1 onto SDI output 1, looped into input 0.
    uint8_t path[32] = {};
    const uint32_t mask = 0x2;
    std::memcpy(path + 4, &mask, 4);
    path[9] = 0x21;
    auto* ctrl = static_cast<qtx60::CVmx214Ctrl*>(util->GetBoardApi());
    int32_t rx = -1;
    uint32_t feed[8] = {};
    r = util->SelectPath(path, 0, 0);
    if (r == 0)
        r = ctrl->EnableOutput((1u << 17) | 1, 0, 0, 0, 0);
    firmware.setLoopback(1, true);
    if (r == 0)
        r = util->StartRx(Frames::arrived, 0, &rx, 0, 0, -1, -1, 0, 0);
    if (r == 0)
        r = util->InitialiseDecoder(nullptr, feed, 0, 1, 0);
    if (r == 0)
        r = util->StartDecode(nullptr, 0, nullptr, 1, 0, 0);
    if (r != 0) {
        std::fprintf(stderr, "decoder set-up failed: %08x\n", r);
        util->Release();
        return 1;
    }
    std::vector<uint8_t> source(firmware.frameBytes()), captured(source.size());
    simcard::SimFirmware::patternFrame(12345, source.data(), source.size());
    const auto picture = simcard::SimFirmware::toyEncode(source.data(), source.size(), 0);
    int decoded = 0, wrong = 0;
    const auto decodeStart = Clock::now();
    for (int n = 0; n < frames; ++n) {
        if (util->SetEs(picture.data(), static_cast<uint32_t>(picture.size()), 0, 0, 0, 1, nullptr, nullptr) != 0)
            break;
        card->advanceFrames(1);
        if (!Frames::waitFor(n + 1))
            break;
        qtx60::RxDataRecord record{};
        record.wantBaseband = 1;
        record.baseband = captured.data();
        if (util->GetRxData(rx, &record, nullptr, nullptr) != 0)
            break;
        if (captured != source)
            ++wrong;
        ++decoded;
    }
    const double decodeSeconds = std::chrono::duration<double>(Clock::now() - decodeStart).count();
    std::printf("decode loop: %d HD frames in %.3f s = %.1f frames/s (%d not equal to the source)\n", decoded,
                decodeSeconds, double(decoded) / decodeSeconds, wrong);
    util->StopDecode(1, 0, -2);
    util->StopRx(rx);
    util->Release();
    return 0;
}
