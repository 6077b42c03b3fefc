// Figures of the card path on the simulated card: DMA throughput of HD
// frames in both directions and both transfer modes, and the round trip of a
// firmware command to its result. Prints them; not part of the test run.
#include "CCmdPkt.h"
#include "CVmx214Base.h"
#include "FigureArgs.h"

#include <platform/WaitScale.h>
#include <simcard/SimPciBus.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Results
{
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t count = 0;
    qtx60::CVmx214Base* board = nullptr;
    static uint32_t read(void* context)
    {
        auto* self = static_cast<Results*>(context);
        uint8_t buffer[256];
        uint32_t first;
        while (self->board->ReadResult(&first, buffer, sizeof buffer) == 0) {
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->count;
            self->cv.notify_all();
        }
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    long framesArg = 200, commandsArg = 2000;
    kuvobench::FigureArgs("card-figures [FRAMES [COMMANDS]]\n"
                          "  DMA throughput of HD frames (FRAMES per run, default 200) and the round trip\n"
                          "  of a firmware command (COMMANDS, default 2000) on the simulated card.\n")
        .count(&framesArg, 1, 1000000)
        .count(&commandsArg, 1, 100000000)
        .parse(argc, argv);
    int frames = int(framesArg);
    int commands = int(commandsArg);
    simcard::SimPciBus bus;
    auto card = std::make_shared<simcard::SimCard>(0x90C0);
    if (bus.addCard(card) < 0) {
        std::fprintf(stderr, "the simulated card did not come up\n");
        return 1;
    }
    qtx60::CVmx214Base board;
    if (board.Open(0) != 0) {
        std::fprintf(stderr, "cannot open the card\n");
        return 1;
    }

    const int32_t frameBytes = 1920 * 1080 * 2;   // one HD frame, 4:2:2 8 bit
    std::vector<uint8_t> frame(frameBytes, 0x5A);
    std::printf("HD frame %d bytes, %d frames per run\n", frameBytes, frames);
    for (uint32_t mode : {0u, 1u}) {
        for (bool read : {false, true}) {
            auto start = Clock::now();
            for (int i = 0; i < frames; ++i) {
                int32_t address = (i % 8) * frameBytes / 1024 * 1024;
                uint32_t r = read ? board.DmaRead(frame.data(), address, frameBytes, mode)
                                  : board.DmaWrite(frame.data(), address, frameBytes, mode);
                if (r != 0) {
                    std::fprintf(stderr, "transfer failed: %08x\n", r);
                    return 1;
                }
            }
            double s = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf("DMA %-5s %-11s %8.1f MB/s %8.1f frames/s\n", read ? "read" : "write",
                        mode ? "descriptors" : "bounce", double(frameBytes) * frames / s / 1e6, frames / s);
        }
    }

    Results results;
    results.board = &board;
    board.SetResultCallback(Results::read, &results);
    qtx60::CCmdPkt pkt(&board);
    std::vector<double> micros;
    micros.reserve(commands);
    for (int i = 0; i < commands; ++i) {
        uint64_t before;
        {
            std::lock_guard<std::mutex> lock(results.mutex);
            before = results.count;
        }
        auto start = Clock::now();
        pkt.DecInfo(1);
        std::unique_lock<std::mutex> lock(results.mutex);
        if (!results.cv.wait_for(lock, std::chrono::seconds(2), [&] { return results.count > before; })) {
            std::fprintf(stderr, "no result for command %d\n", i);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("command to result, %d round trips: p50 %.1f us, p99 %.1f us\n", commands,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    board.Close();
    return 0;
}
